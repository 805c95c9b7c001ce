#pragma once
// Pictures: how the suite prints numbers, strings and dates.
//
// Numbers ("N-12B", "n_11.2-B", "N$-12.2B", "N-10.4~%~B", "N06", "n-14.2"):
// `$` a currency sign, `-` a leading minus for negatives (written before or after
// the width: "N-12B", "N_11-B"), fill `0` zeros or `_` blanks (no grouping), otherwise comma
// grouping, the width, `.k` places, `~text~` a literal, `B` blank when zero.
// A negative never loses its sign; a number wider than its picture prints
// as `#`s. Strings: "s40" (40 characters). Dates: "d17" short, "D18" long.
// A leading '@' is accepted and ignored; letters may be either case.
//
// Every result is exactly width() characters (UTF-8 code points), so that
// columns line up: numbers right-aligned, strings and dates left-aligned.
//
// Numbers: the width counts everything printed, sign, `$` and literals
// included ("N$-12.2" prints "$-123,456.78" at most). The value is rounded
// half away from zero to the places first; a value that rounds to zero is
// zero (no "-0.00") and blank under `B`. The parts print in the order they
// are written: "N$-12.2" gives "$-1.50", "N-$12.2" gives "-$1.50". Leading
// blanks float the sign and literals next to the digits; `0` fill puts the
// zeros between them and the digits ("$-0001.50"). A negative
// without a minus in its picture gets a leading one too.
//
// Dates: kNoDate prints blank, a day number outside the calendar prints
// `#`s. Under the C (or POSIX) locale "d17" is "MM/DD/YYYY" ("12/31/2024",
// width 10) and "D18" is "Month D, YYYY" ("December 31, 2024", width 18:
// "September 30, 2024" is the longest). Under another locale the order and
// separator come from its date format (always a four-digit year) and the
// month names from the locale.
#include <optional>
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
    enum class Align { Left, Right };

    // Throws PictureError naming the text when it is not a picture.
    static Picture parse(std::string_view text);

    Kind kind() const { return kind_; }
    // Characters the picture prints (its field width).
    int width() const { return width_; }
    const std::string& text() const { return text_; }
    Align align() const { return kind_ == Kind::Number ? Align::Right : Align::Left; }
    int places() const { return places_; }
    bool blankWhenZero() const { return blankWhenZero_; }

    // Number pictures; a String picture prints value.toString(). Throws
    // PictureError for a Date picture.
    std::string format(const Decimal& value) const;
    // String pictures; a Number picture parses the text as a number (blank
    // text is zero). Throws PictureError for text that is not a number, or
    // for a Date picture.
    std::string format(std::string_view value) const;
    // The same two into `out` (replacing what it held), so that a caller
    // printing many values reuses one buffer. Throw as above. Not `padded`:
    // without the blanks that align the text to the width (a number's
    // leading ones, a string's trailing ones), for a caller that trims.
    void formatTo(const Decimal& value, std::string& out, bool padded = true) const;
    void formatTo(std::string_view value, std::string& out, bool padded = true) const;
    // Date pictures; kNoDate prints blank. Throws PictureError for another kind.
    std::string formatDate(DayNumber day) const;

    // Reading an entry back. Numbers: what format printed or plain text
    // (blanks, grouping commas, the literals, the minus),
    // rounded to the places; blank text is zero. Dates: the picture's own
    // form or "YYYY-MM-DD"; blank text is kNoDate. std::nullopt for text
    // that is not one, a date that does not exist, or the wrong kind.
    std::optional<Decimal> deformat(std::string_view text) const;
    std::optional<DayNumber> deformatDate(std::string_view text) const;

  private:
    Kind kind_ = Kind::String;
    int width_ = 0;
    std::string text_;
    // Number pictures
    bool currency_ = false;
    bool leadingMinus_ = false;
    char fill_ = ' ';       // '0': zeros after the sign; ' ': leading blanks
    bool grouping_ = true;  // off when the picture names a fill
    int places_ = 0;
    bool blankWhenZero_ = false;
    std::string prefix_, suffix_;
    int prefixWidth_ = 0, suffixWidth_ = 0;
    // Date pictures
    int dateStyle_ = 0;
    char dateOrder_[3] = {'M', 'D', 'Y'};  // short and long dates
    std::string dateSeparator_ = "/";
    const std::string* monthNames_ = nullptr;  // 12 names, owned by a shared table
};

// Characters (UTF-8 code points) in `text`, the unit of a picture's width.
int textWidth(std::string_view text);

// One-off formatting; parses the picture each call.
std::string formatPicture(const Decimal& value, std::string_view picture);
std::string formatPicture(std::string_view value, std::string_view picture);
std::string formatDatePicture(DayNumber day, std::string_view picture);

}  // namespace sa
