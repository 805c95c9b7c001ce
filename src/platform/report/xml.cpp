// XML: one element per printed band with labelled controls, written as the
// pages come. The form is the one libxml2's text writer gives (its escapes,
// a start tag closed only when content follows, a line end after the
// document), written directly: the writer's bookkeeping of open elements
// cost more than the report's own work on every line.
#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/report/output_file.h"
#include "platform/report/outputs.h"

namespace sa::report {
namespace {

constexpr const char* kRoot = "Tessera_60_XML_Document";

// A name keeps its first colon; a later one (a repeated field of a file,
// "CUS:YTDQTY:2") is written as '_', as no namespace-aware reader would
// open the document otherwise.
// The tag itself when it is a name already, else the name written into `spare`.
const std::string& elementName(const std::string& tag, std::string& spare) {
    const auto first = tag.find(':');
    if (first == std::string::npos || tag.find(':', first + 1) == std::string::npos)
        return tag;
    spare = tag;
    std::replace(spare.begin() + static_cast<std::ptrdiff_t>(first) + 1, spare.end(), ':', '_');
    return spare;
}

// Text as element content: the five characters libxml2 escapes, every line
// end as CR/LF.
void appendText(std::string& out, const std::string& text) {
    // Most texts are figures and names with nothing to escape.
    if (std::none_of(text.begin(), text.end(), [](char c) {
            return c == '<' || c == '>' || c == '&' || c == '"' || c == '\r' || c == '\n';
        })) {
        out += text;
        return;
    }
    std::size_t plain = 0;  // the start of the run not yet appended
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* escaped = nullptr;
        switch (text[i]) {
            case '<':
                escaped = "&lt;";
                break;
            case '>':
                escaped = "&gt;";
                break;
            case '&':
                escaped = "&amp;";
                break;
            case '"':
                escaped = "&quot;";
                break;
            case '\r':
                escaped = "&#13;";
                break;
            case '\n':
                escaped = "\r\n";
                break;
            default:
                continue;
        }
        out.append(text, plain, i - plain);
        out += escaped;
        plain = i + 1;
    }
    out.append(text, plain);
}

class XmlGenerator : public Generator {
  public:
    explicit XmlGenerator(std::string path) : path_(std::move(path)) {}
    ~XmlGenerator() override { abort(); }

    void begin(const Layout&, const DocumentInfo&) override {
        file_ = std::make_unique<OutputFile>(path_);
        out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<";
        out_ += kRoot;
        rootOpen_ = true;
        flush();
    }

    // One line per band: its controls' elements side by side.
    void page(const Page& page) override {
        for (const PrintedBand& band : page.bands) {
            if (band.role == Role::PageForm)
                continue;
            bool any = false;
            for (const PrintedItem& item : band.items)
                any = any || item.exported;
            if (!any)
                continue;
            closeRoot();
            out_ += "\r\n  <";
            out_ += band.element;
            out_ += '>';
            for (const PrintedItem& item : band.items) {
                if (!item.exported)
                    continue;
                appendElement(band, item);
            }
            out_ += "</";
            out_ += band.element;
            out_ += '>';
        }
        file_->writeBatch(out_);
    }

    void finish() override {
        closeRoot();
        out_ += "\r\n</";
        out_ += kRoot;
        out_ += ">\r\n";
        flush();
        file_->commit();
        file_.reset();
    }

    void abort() noexcept override { file_.reset(); }

  private:
    // The start and end tags of each control of a band, by its place among
    // the band's controls, made the first time the band prints: a page
    // writes the same few dozen tags on every line.
    struct Tags {
        std::vector<std::string> start, end;
    };

    const Tags& tagsOf(const Band& band) {
        if (&band == lastBand_)
            return *lastTags_;
        auto [at, made] = tags_.try_emplace(&band);
        if (made) {
            for (const Control& control : band.controls) {
                const std::string& name = elementName(control.tag, spare_);
                at->second.start.push_back("<" + name + ">");
                at->second.end.push_back("</" + name + ">");
            }
        }
        lastBand_ = &band;
        lastTags_ = &at->second;
        return at->second;
    }

    void appendElement(const PrintedBand& band, const PrintedItem& item) {
        if (band.band != nullptr) {
            const std::vector<Control>& controls = band.band->controls;
            const std::less<const Control*> before;
            if (!controls.empty() && !before(item.control, controls.data()) &&
                before(item.control, controls.data() + controls.size())) {
                const Tags& tags = tagsOf(*band.band);
                const auto at = static_cast<std::size_t>(item.control - controls.data());
                out_ += tags.start[at];
                appendText(out_, item.text);
                out_ += tags.end[at];
                return;
            }
        }
        // An item of a control from elsewhere.
        const std::string& name = elementName(item.control->tag, spare_);
        out_ += '<';
        out_ += name;
        out_ += '>';
        appendText(out_, item.text);
        out_ += "</";
        out_ += name;
        out_ += '>';
    }

    void closeRoot() {
        if (rootOpen_)
            out_ += '>';
        rootOpen_ = false;
    }

    void flush() {
        file_->write(out_);
        out_.clear();
    }

    std::string path_;
    std::string spare_;  // an element name that differs from its tag
    std::unordered_map<const Band*, Tags> tags_;
    const Band* lastBand_ = nullptr;
    const Tags* lastTags_ = nullptr;
    std::string out_;  // the pages not yet written
    std::unique_ptr<OutputFile> file_;
    bool rootOpen_ = false;  // its start tag still waits for its '>'
};

}  // namespace

std::unique_ptr<Generator> makeXml(std::string path) {
    return std::make_unique<XmlGenerator>(std::move(path));
}

}  // namespace sa::report
