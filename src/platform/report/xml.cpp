// XML: one element per printed band with labelled controls, written as the
// pages come.
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/report/output_file.h"
#include "platform/report/outputs.h"

namespace sa::report {
namespace {

constexpr const char* kRoot = "Tessera_60_XML_Document";

// A name keeps its first colon; a later one (a repeated field of a file,
// "CUS:YTDQTY:2") is written as '_', as no namespace-aware reader would
// open the document otherwise.
// The tag itself when it is a name already, else the name written into `spare`.
const char* elementName(const std::string& tag, std::string& spare) {
    const auto first = tag.find(':');
    if (first == std::string::npos || tag.find(':', first + 1) == std::string::npos)
        return tag.c_str();
    spare = tag;
    std::replace(spare.begin() + static_cast<std::ptrdiff_t>(first) + 1, spare.end(), ':', '_');
    return spare.c_str();
}

// Text content with <, >, &, " and CR as entities; a line end goes out as
// CR/LF, like every line end of the document.
void appendEscaped(std::string& out, std::string_view text) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '&':
                entity = "&amp;";
                break;
            case '"':
                entity = "&quot;";
                break;
            case '\r':
                entity = "&#13;";
                break;
            case '\n':
                entity = "\r\n";
                break;
            default:
                continue;
        }
        out.append(text, plain, i - plain);
        out += entity;
        plain = i + 1;
    }
    out.append(text, plain, std::string_view::npos);
}

// Written straight into a buffer that goes out once per page (or when it
// grows large): a general XML writer's per-call work cost more than the
// rest of the report.
class XmlGenerator : public Generator {
  public:
    explicit XmlGenerator(std::string path) : path_(std::move(path)) {}
    ~XmlGenerator() override { abort(); }

    void begin(const Layout&, const DocumentInfo&) override {
        file_ = std::make_unique<OutputFile>(path_);
        out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<";
        out_ += kRoot;
        out_ += '>';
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
            out_ += "\r\n  <";
            out_ += band.element;
            out_ += '>';
            for (const PrintedItem& item : band.items) {
                if (!item.exported)
                    continue;
                const char* name = elementName(item.control->tag, spare_);
                out_ += '<';
                out_ += name;
                out_ += '>';
                appendEscaped(out_, item.text);
                out_ += "</";
                out_ += name;
                out_ += '>';
            }
            out_ += "</";
            out_ += band.element;
            out_ += '>';
            if (out_.size() >= kFlushAt)
                flush();
        }
        flush();
    }

    void finish() override {
        out_ += "\r\n</";
        out_ += kRoot;
        out_ += ">\r\n";
        flush();
        file_->commit();
        file_.reset();
    }

    void abort() noexcept override { file_.reset(); }

  private:
    static constexpr std::size_t kFlushAt = 1 << 16;

    void flush() {
        file_->write(out_);
        out_.clear();
    }

    std::string path_;
    std::string spare_;  // an element name that differs from its tag
    std::string out_;    // written, not yet in the file
    std::unique_ptr<OutputFile> file_;
};

}  // namespace

std::unique_ptr<Generator> makeXml(std::string path) {
    return std::make_unique<XmlGenerator>(std::move(path));
}

}  // namespace sa::report
