/*
 * Looks up output formats by linear search over one constant table. The lookups differ in how
 * strict they are: findFormat forgives case and outer blanks, while parseFormat wants the exact
 * name.
 */
#include "platform/report/formats.h"

#include <cctype>

namespace sa::report {
namespace {

// The row order is what formats() exposes, and the first row doubles as formatInfo's fallback, so
// reordering changes both.
constexpr FormatInfo kFormats[] = {
    {Format::Printer, "print", "Printer", "", "", OutputKind::Printer},
    {Format::Xml, "xml", "XML", ".xml", ".xml", OutputKind::File},
    {Format::Text, "text", "Text", ".txt", ".txt", OutputKind::File},
    {Format::Pdf, "pdf", "PDF", ".pdf", ".pdf", OutputKind::File},
    {Format::Html, "html", "HTML", ".html", "_HTML", OutputKind::Folder},
    {Format::Xlsx, "xlsx", "XLSX", ".xlsx", ".xlsx", OutputKind::File},
    {Format::Csv, "csv", "CSV", ".csv", ".csv", OutputKind::File},
    {Format::Png, "png", "PNG", ".png", "_PNG", OutputKind::Preview},
};

// The casts matter: tolower is undefined for a negative char, which bytes above 127 can be.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

std::span<const FormatInfo> formats() {
    return kFormats;
}

const FormatInfo& formatInfo(Format format) {
    for (const auto& info : kFormats) {
        if (info.format == format)
            return info;
    }
    return kFormats[0];
}

const FormatInfo* findFormat(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return nullptr;
    // For "  pdf " first is 2 and the last non-blank is 4, so 3 characters remain. Tabs are not
    // cut.
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    for (const auto& info : kFormats) {
        if (sameLetters(text, info.name) || sameLetters(text, info.caption))
            return &info;
    }
    return nullptr;
}

// Case and blanks count here, and captions are not tried: "pdf" matches, "PDF" does not.
std::optional<Format> parseFormat(std::string_view name) {
    for (const auto& info : kFormats) {
        if (name == info.name)
            return info.format;
    }
    return std::nullopt;
}

}  // namespace sa::report
