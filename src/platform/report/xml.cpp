// XML: one element per printed band with labelled controls, written as the
// pages come, through libxml2's writer.
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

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

class XmlGenerator : public Generator {
  public:
    explicit XmlGenerator(std::string path) : path_(std::move(path)) {}
    ~XmlGenerator() override { abort(); }

    void begin(const Layout&, const DocumentInfo&) override {
        file_ = std::make_unique<OutputFile>(path_);
        xmlOutputBufferPtr out =
            xmlOutputBufferCreateIO(&XmlGenerator::write, nullptr, this, nullptr);
        writer_ = xmlNewTextWriter(out);
        if (writer_ == nullptr)
            throw ReportError("Cannot write " + path_ + ": the XML writer failed to start");
        check(xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", nullptr));
        check(xmlTextWriterStartElement(writer_, BAD_CAST kRoot));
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
            check(xmlTextWriterWriteRaw(writer_, BAD_CAST "\n  "));
            check(xmlTextWriterStartElement(writer_, BAD_CAST band.element.c_str()));
            for (const PrintedItem& item : band.items) {
                if (!item.exported)
                    continue;
                check(xmlTextWriterWriteElement(writer_,
                                                BAD_CAST elementName(item.control->tag, spare_),
                                                BAD_CAST item.text.c_str()));
            }
            check(xmlTextWriterEndElement(writer_));
        }
        check(xmlTextWriterFlush(writer_));
    }

    void finish() override {
        check(xmlTextWriterWriteRaw(writer_, BAD_CAST "\n"));
        check(xmlTextWriterEndElement(writer_));
        check(xmlTextWriterEndDocument(writer_));
        check(xmlTextWriterFlush(writer_));
        xmlFreeTextWriter(writer_);
        writer_ = nullptr;
        if (error_ != 0)
            OutputFile::fail(path_, error_);
        file_->commit();
        file_.reset();
    }

    void abort() noexcept override {
        discarding_ = true;
        if (writer_ != nullptr)
            xmlFreeTextWriter(writer_);
        writer_ = nullptr;
        file_.reset();
    }

  private:
    // Every line end goes out as CR/LF.
    static int write(void* context, const char* buffer, int length) {
        auto* self = static_cast<XmlGenerator*>(context);
        if (self->discarding_)
            return length;
        if (self->error_ != 0)
            return -1;
        std::FILE* f = self->file_->stream();
        const char* p = buffer;
        const char* end = buffer + length;
        while (p < end) {
            auto* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
            const char* stop = nl ? nl : end;
            bool ok = std::fwrite(p, 1, stop - p, f) == static_cast<std::size_t>(stop - p);
            if (ok && nl)
                ok = std::fwrite("\r\n", 1, 2, f) == 2;
            if (!ok) {
                self->error_ = errno ? errno : EIO;
                return -1;
            }
            p = nl ? nl + 1 : end;
        }
        return length;
    }

    void check(int rc) {
        if (error_ != 0)
            OutputFile::fail(path_, error_);
        if (rc < 0)
            throw ReportError("Cannot write " + path_ + ": the XML writer failed");
    }

    std::string path_;
    std::string spare_;  // an element name that differs from its tag
    std::unique_ptr<OutputFile> file_;
    xmlTextWriterPtr writer_ = nullptr;
    int error_ = 0;
    bool discarding_ = false;
};

}  // namespace

std::unique_ptr<Generator> makeXml(std::string path) {
    return std::make_unique<XmlGenerator>(std::move(path));
}

}  // namespace sa::report
