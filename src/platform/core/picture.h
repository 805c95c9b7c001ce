#pragma once
// Pictures: how the suite prints numbers, strings and dates.
//
// Numbers ("N-12B", "n_11.2-B", "N$-12.2B", "N-10.4~%~B", "N06", "n-14.2"):
// `$` a currency sign, `-` a leading (or `-` after the width: trailing) minus
// for negatives, fill `0` zeros or `_` blanks (no grouping), otherwise comma
// grouping, the width, `.k` places, `~text~` a literal, `B` blank when zero.
// A negative never loses its sign; a number wider than its picture prints
// as `#`s. Strings: "s40" (40 characters). Dates: "d17" short, "D18" long.
// A leading '@' is accepted and ignored.
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/date.h"
#include "platform/core/decimal.h"

namespace sa {

class PictureError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A picture parsed once, to format many values (report columns).
class Picture {
public:
    enum class Kind { Number, String, Date };

    // Throws PictureError naming the text when it is not a picture.
    static Picture parse(std::string_view text);

    Kind kind() const { return kind_; }
    // Characters the picture prints (its field width).
    int width() const { return width_; }
    const std::string& text() const { return text_; }

    std::string format(const Decimal& value) const;    // Number pictures
    std::string format(std::string_view value) const;  // String pictures
    std::string formatDate(DayNumber day) const;       // Date pictures; kNoDate prints blank

private:
    Kind kind_ = Kind::String;
    int width_ = 0;
    std::string text_;
    // Number pictures
    bool currency_ = false;
    bool leadingMinus_ = false;
    bool trailingMinus_ = false;
    char fill_ = ' ';  // ' ' with grouping, '0' zeros, '_' blanks without grouping
    bool grouping_ = true;
    int places_ = 0;
    bool blankWhenZero_ = false;
    std::string prefix_, suffix_;
    // Date pictures
    int dateStyle_ = 0;
};

// One-off formatting; parses the picture each call.
std::string formatPicture(const Decimal& value, std::string_view picture);
std::string formatPicture(std::string_view value, std::string_view picture);
std::string formatDatePicture(DayNumber day, std::string_view picture);

}  // namespace sa
