// Pictures: a picture (first line) and a value (the rest). Whatever prints
// is exactly the picture's width, and a number printed reads back as the
// value it printed.
#include <optional>
#include <string_view>

#include "harnesses.h"
#include "platform/core/picture.h"

namespace sa::fuzz {

int picture(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t line = text.find('\n');
    // The newline's index is the picture's length, so 40 bytes pass and 41 are skipped, as is
    // input without a newline.
    if (line == std::string_view::npos || line > 40)
        return 0;
    std::optional<Picture> parsed;
    try {
        parsed = Picture::parse(text.substr(0, line));
    } catch (const PictureError&) {
        return 0;
    }
    const Picture& p = *parsed;
    std::string_view value = text.substr(line + 1);
    if (p.kind() == Picture::Kind::Date) {
        if (auto day = parseIsoDate(value)) {
            std::string shown = p.formatDate(*day);
            check(textWidth(shown) == p.width(), "a date fills its width");
            check(p.deformatDate(shown) == *day, "a printed date reads back: " + shown);
        }
        return 0;
    }
    // A text the picture refuses is no failure. The empty handler falls through, so a number
    // picture still gets its numeric checks below.
    try {
        std::string shown = p.format(value);
        check(textWidth(shown) == p.width(), "a text fills its width");
    } catch (const PictureError&) {
    }
    if (p.kind() != Picture::Kind::Number)
        return 0;
    std::optional<Decimal> number = Decimal::tryParse(value);
    if (!number)
        return 0;
    // This call stands outside any try: a PictureError here would leave the harness, unlike one
    // from the text form above.
    std::string shown = p.format(*number);
    check(textWidth(shown) == p.width(), "a number fills its width: \"" + shown + "\"");
    // Output holding a # or nothing but blanks has its width checked only, with no reading back.
    if (shown.find('#') != std::string::npos || shown.find_first_not_of(' ') == std::string::npos)
        return 0;
    // The picture shows only its own decimal places, so the rounded value is expected back: with 2
    // places, 1.239 must read back as 1.24.
    Decimal expected = number->rounded(p.places());
    std::optional<Decimal> back = p.deformat(shown);
    check(back.has_value() && *back == expected,
          "\"" + shown + "\" printed by " + p.text() + " reads back as " +
              (back ? back->toString() : std::string("nothing")) + ", not " + expected.toString());
    return 0;
}

}  // namespace sa::fuzz

SA_FUZZ_ENTRY(picture)
