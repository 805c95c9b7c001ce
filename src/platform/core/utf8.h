#pragma once
// Text as SA holds it: UTF-8 without NUL or control characters (tab and
// line ends aside).
// Text from outside is checked against this on the way in; what got in
// anyway (older companies) is shown with U+FFFD in place of each fault.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sa {

// Why `text` is not clean, naming the character (counted from 1): "not
// valid UTF-8 at character 3", "a control character (U+0001) at character
// 2"; std::nullopt when it is clean.
std::optional<std::string> textFault(std::string_view text);

// The character at `at` of UTF-8 `text`, `length` its bytes; U+FFFD for a
// broken sequence (its first byte).
char32_t decodeAt(std::string_view text, std::size_t at, std::size_t& length);

// `text` with every invalid byte sequence and every control character but
// tab and line ends as U+FFFD; clean text comes back unchanged.
std::string cleanText(std::string_view text);

// `text` without its leading and trailing spaces, as fixed-width fields and
// pictures pad it.
std::string trimmedBlanks(std::string_view text);

// A value as an error message quotes it: in double quotes, cleaned, at most
// `limit` characters, "..." after it when cut.
std::string quotedValue(std::string_view value, std::size_t limit = 60);

}  // namespace sa
