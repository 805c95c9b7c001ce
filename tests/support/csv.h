#pragma once
// Reading our own CSV files back: quoted fields may hold commas, doubled
// quotes and line breaks; a carriage return outside quotes is dropped.
#include <string>
#include <string_view>
#include <vector>

namespace sa::test {

// Every row as written, a blank line as one empty field; the last row needs
// no line end.
std::vector<std::vector<std::string>> readCsv(std::string_view text);

}  // namespace sa::test
