#pragma once
// The one table of output formats: the names hosts and the target dialog
// take, the captions the dialog lists, and the file endings. Everything that
// names a format reads it from here.
#include <optional>
#include <span>
#include <string_view>

#include "platform/report/outputs.h"

namespace sa::report {

enum class OutputKind {
    File,
    Folder,   // a folder of pages
    Printer,  // nothing left on disk
    Preview,  // the pages as images (a folder)
};

struct FormatInfo {
    Format format;
    const char* name;     // "pdf", "print", "text": what --format and scripts give
    const char* caption;  // "PDF", "Printer", "Text": as the target dialog lists it
    // Of a file the user names after the format ("report.txt"); "" for the printer.
    const char* extension;
    // What a default output path ends with: ".txt"; a folder's "_HTML".
    const char* defaultSuffix;
    OutputKind output;
};

// In the target dialog's order.
std::span<const FormatInfo> formats();
const FormatInfo& formatInfo(Format format);
// By name or caption, any case, blanks around ignored; null when none.
const FormatInfo* findFormat(std::string_view text);

}  // namespace sa::report
