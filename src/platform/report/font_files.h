#pragma once
// Font files, read once for the process.
#include <string>

namespace sa::report {

// The bytes of the font file `path`, kept to the process's end: the PDF's
// faces and the preview's on every thread read the one copy (harfbuzz and
// FreeType only read it). Null when it cannot be read. Thread-safe.
const std::string* fontFileBytes(const std::string& path);

}  // namespace sa::report
