/*
 * Turns numbers, text and dates into fixed-width text, and typed text back into values, as a short
 * picture string such as "N$10.2B", "S20" or "D17" directs. Picture::parse compiles the string
 * once into a Picture; the format methods then print with it, and the deformat methods read by the
 * same literals, places and date order. Widths count UTF-8 code points, not bytes, and a number
 * too wide for its picture prints as a row of "#". A date picture copies the layout of the locale
 * in force when it is parsed, so the locale must be set before that. A malformed picture, or
 * printing a value of the wrong kind, throws PictureError, while typed text that cannot be read
 * gives std::nullopt.
 */
#include "platform/core/picture.h"

#include <langinfo.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace sa {
namespace {

// Upper bounds handed to readNumber, which answers -1 above them just as it does for no digits:
// "N256" is refused with "needs a width".
constexpr int kMaxWidth = 255;
constexpr int kMaxStringWidth = 65535;

[[noreturn]] void badPicture(std::string_view text, const char* why) {
    throw PictureError("not a picture: \"" + std::string(text) + "\" (" + why + ")");
}

// ASCII digits only, whatever the locale, and valid for negative char values such as the bytes of
// UTF-8 text.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of digits at `i`; -1 when there is none or it is too large.
int readNumber(std::string_view text, std::size_t& i, int limit) {
    if (i >= text.size() || !isDigit(text[i]))
        return -1;
    long value = 0;
    while (i < text.size() && isDigit(text[i])) {
        value = value * 10 + (text[i++] - '0');
        // Checked after each digit, so a long run of digits stops before `value` can overflow. `i`
        // is then left inside the run, so a caller must treat -1 as an error and not read on.
        if (value > limit)
            return -1;
    }
    return static_cast<int>(value);
}

// Reads `$` and `~text~` items into `out`; false on an unclosed literal.
bool readLiterals(std::string_view text, std::size_t& i, std::string& out) {
    // Items may follow one another and are joined: "$~US ~" gives "$US ". Anything else ends the
    // run without an error, since the width or the end of the picture comes next.
    while (i < text.size()) {
        if (text[i] == '$') {
            out += '$';
            ++i;
        } else if (text[i] == '~') {
            std::size_t close = text.find('~', i + 1);
            if (close == std::string_view::npos)
                return false;
            out.append(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            break;
        }
    }
    return true;
}

std::string hashes(int width) {
    return std::string(static_cast<std::size_t>(width), '#');
}
std::string blanks(int width) {
    return std::string(static_cast<std::size_t>(width), ' ');
}

// Pads `text` with blanks on the right, or cuts it, to `width` code points,
// into `out`; a bare text is only cut.
void leftAlignedTo(std::string_view text, int width, std::string& out, bool padded = true) {
    std::size_t bytes = 0;
    int chars = 0;
    while (bytes < text.size()) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character; any other byte begins one. The
        // cut is made only at a beginning, so no character is split: "Zoë" at width 3 keeps all
        // four bytes.
        if ((static_cast<unsigned char>(text[bytes]) & 0xC0) != 0x80) {
            if (chars == width)
                break;
            ++chars;
        }
        ++bytes;
    }
    out.assign(text.substr(0, bytes));
    if (padded)
        out.append(static_cast<std::size_t>(width - chars), ' ');
}

std::string leftAligned(std::string_view text, int width) {
    std::string out;
    leftAlignedTo(text, width, out);
    return out;
}

// --- Date layouts --------------------------------------------------------

const std::array<std::string, 12> kEnglishMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// The defaults are the fallback layout, MM/DD/YYYY with English names. `months` is borrowed, so it
// must point at a table of twelve names that outlives every Picture made from the layout.
struct DateLayout {
    char order[3] = {'M', 'D', 'Y'};
    std::string separator = "/";
    const std::string* months = kEnglishMonths.data();
};

// The locale's month names, kept for the life of the process so that
// pictures may point at them.
const std::string* localeMonths() {
    static std::mutex mutex;
    // Keyed by locale name and never erased from. Map nodes do not move when others are added, so
    // pointers handed out earlier stay valid after the locale changes.
    static std::map<std::string, std::array<std::string, 12>> tables;
    const char* codeset = nl_langinfo(CODESET);
    // Names in another encoding would break the UTF-8 counting that widths and cuts rely on, so
    // English ones are used instead.
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0)
        return kEnglishMonths.data();
    const char* name = std::setlocale(LC_TIME, nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    auto [it, added] = tables.try_emplace(name ? name : "");
    // The names are copied because a later setlocale or nl_langinfo call may overwrite the text
    // returned here. A name the locale lacks falls back to its English one.
    if (added) {
        static constexpr nl_item kItems[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                               MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
        for (int m = 0; m < 12; ++m) {
            const char* month = nl_langinfo(kItems[m]);
            it->second[static_cast<std::size_t>(m)] =
                month && *month ? month : kEnglishMonths[static_cast<std::size_t>(m)];
        }
    }
    return it->second.data();
}

// Derives the field order and separator from the locale's short date format. Whatever it cannot
// interpret yields the default layout as a whole, never a mixture: `layout` is changed only after
// all checks have passed. For "%d.%m.%Y" the order becomes D, M, Y and the separator ".".
DateLayout currentDateLayout() {
    DateLayout layout;
    const char* name = std::setlocale(LC_TIME, nullptr);
    if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) {
        return layout;
    }
    const char* format = nl_langinfo(D_FMT);
    if (format == nullptr)
        return layout;
    std::string_view f(format);
    // These two are shorthands for a whole date; the loop below knows single fields only, so they
    // are spelled out first.
    if (f == "%D")
        f = "%m/%d/%y";
    if (f == "%F")
        f = "%Y-%m-%d";
    char order[3];
    int found = 0;
    std::string separator;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            // Only the text between the first and second field is kept, and it serves for both
            // gaps. Text before the first field or after the last is dropped: "%Y. %m. %d." gives
            // ". ".
            if (found == 1)
                separator += f[i];
            continue;
        }
        if (++i >= f.size())
            return layout;
        char c = f[i];
        if (c == 'E' || c == 'O') {  // alternative era or digits: same field
            if (++i >= f.size())
                return layout;
            c = f[i];
        }
        // Two-digit and four-digit years count as the same field, because formatDate prints the
        // year in full either way.
        char field = c == 'd' || c == 'e' ? 'D' : c == 'm' ? 'M' : c == 'y' || c == 'Y' ? 'Y' : 0;
        if (field == 0 || found == 3)
            return layout;
        order[found++] = field;
    }
    // Each of day, month and year must occur exactly once; two different fields with one repeated
    // would leave the third unprinted.
    if (found != 3 || separator.empty() || order[0] == order[1] || order[1] == order[2] ||
        order[0] == order[2]) {
        return layout;
    }
    std::memcpy(layout.order, order, 3);
    layout.separator = separator;
    layout.months = localeMonths();
    return layout;
}

// `value` must be 0 to 99; 7 gives "07".
void appendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

// `value` must not be negative. The digits come out last first and are copied back in reverse; the
// do loop makes 0 print as "0".
void appendNumber(std::string& out, int value) {
    char buffer[12];
    int pos = 0;
    do {
        buffer[pos++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (pos > 0)
        out += buffer[--pos];
}

// --- Number digits -------------------------------------------------------

// Decimal digits of `m`, least significant first; returns their count.
int reversedDigits(UInt128 m, char* out) {
    int count = 0;
    // 64-bit division is much cheaper than 128-bit: peel off 19 digits at a time.
    constexpr std::uint64_t kChunk = 10000000000000000000ULL;  // 10^19
    // Each pass writes exactly 19 digits, zeros included, since more digits follow above them. A
    // value over UINT64_MAX is also over 10^19, so something nonzero is left for the final loop
    // and no leading zero appears. The largest 128-bit value takes two passes and one more digit,
    // 39 in all.
    while (m > UINT64_MAX) {
        std::uint64_t low = static_cast<std::uint64_t>(m % kChunk);
        m /= kChunk;
        for (int i = 0; i < 19; ++i) {
            out[count++] = static_cast<char>('0' + low % 10);
            low /= 10;
        }
    }
    std::uint64_t rest = static_cast<std::uint64_t>(m);
    do {
        out[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    return count;
}

}  // namespace

// Counts the bytes that begin a UTF-8 character. This is the number of code points, not of screen
// columns: a combining accent counts as one.
int textWidth(std::string_view text) {
    int chars = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++chars;
    }
    return chars;
}

Picture Picture::parse(std::string_view text) {
    Picture p;
    p.text_ = std::string(text);
    std::size_t i = 0;
    if (i < text.size() && text[i] == '@')
        ++i;
    if (i >= text.size())
        badPicture(text, "empty");
    char kind = text[i++];
    switch (kind) {
        case 's':
        case 'S': {
            p.kind_ = Kind::String;
            p.width_ = readNumber(text, i, kMaxStringWidth);
            // Covers a missing width, one over the limit (both -1) and a width of 0.
            if (p.width_ < 1)
                badPicture(text, "needs a width");
            if (i != text.size())
                badPicture(text, "unexpected characters after the width");
            return p;
        }
        case 'd':
        case 'D': {
            p.kind_ = Kind::Date;
            p.dateStyle_ = readNumber(text, i, 99);
            if (i < text.size() && (text[i] == 'B' || text[i] == 'b'))
                ++i;  // dates are blank at 0
            if (i != text.size())
                badPicture(text, "unexpected characters after the style");
            // The layout is copied into the picture, so a later change of locale affects only
            // pictures parsed afterwards.
            DateLayout layout = currentDateLayout();
            std::memcpy(p.dateOrder_, layout.order, 3);
            p.dateSeparator_ = layout.separator;
            p.monthNames_ = layout.months;
            int separator = textWidth(layout.separator);
            if (p.dateStyle_ == 17) {
                // Two digits each for day and month and four for the year, plus both separators:
                // "12/31/2024" takes 8 + 2 = 10.
                p.width_ = 8 + 2 * separator;
            } else if (p.dateStyle_ == 18) {
                // The width must hold the longest month name so that dates line up. With English
                // names and the month first it is 9 + 9 = 18, as in "September 30, 2024".
                int longest = 0;
                for (int m = 0; m < 12; ++m) {
                    int w = textWidth(p.monthNames_[m]);
                    if (w > longest)
                        longest = w;
                }
                // "Month DD, YYYY", "DD Month YYYY" or "YYYY Month DD"; a dot
                // after a leading day when the short date uses dots.
                p.width_ = longest + (p.dateOrder_[0] == 'M' ? 9 : 8) +
                           (p.dateOrder_[0] == 'D' && layout.separator == "." ? 1 : 0);
            } else {
                badPicture(text, "dates are d17 or D18");
            }
            return p;
        }
        case 'n':
        case 'N':
            break;
        default:
            badPicture(text, "unknown kind");
    }

    p.kind_ = Kind::Number;
    // From here the parts are read in a fixed order: literals, minus, fill, width, places, minus,
    // literals, B. Each step takes its part if present and leaves `i` at the next; what remains at
    // the end is an error.
    if (!readLiterals(text, i, p.prefix_))
        badPicture(text, "unclosed ~literal~");
    if (i < text.size() && text[i] == '-') {
        p.leadingMinus_ = true;
        ++i;
    }
    // Must come before the width is read, or the 0 would pass for its first digit. "N05" is width
    // 5 filled with zeros, so 42 prints as "00042"; "N_5" fills with blanks. Both leave out the
    // thousands commas.
    if (i < text.size() && (text[i] == '0' || text[i] == '_')) {
        p.fill_ = text[i] == '0' ? '0' : ' ';
        p.grouping_ = false;
        ++i;
    }
    p.width_ = readNumber(text, i, kMaxWidth);
    if (p.width_ < 1)
        badPicture(text, "needs a width");
    if (i < text.size() && text[i] == '.') {
        ++i;
        p.places_ = readNumber(text, i, Decimal::kMaxScale);
        // "N8.0" is accepted and prints no point; only a point without a usable number after it is
        // refused.
        if (p.places_ < 0)
            badPicture(text, "needs places after '.'");
    }
    if (i < text.size() && text[i] == '-') {
        if (p.leadingMinus_)
            badPicture(text, "two minus signs");
        // Written after the width ("N_11-B") it still prints in front:
        // the reports read it as a leading minus.
        p.leadingMinus_ = true;
        ++i;
    }
    if (!readLiterals(text, i, p.suffix_))
        badPicture(text, "unclosed ~literal~");
    if (i < text.size() && (text[i] == 'B' || text[i] == 'b')) {
        p.blankWhenZero_ = true;
        ++i;
    }
    if (i != text.size())
        badPicture(text, "unexpected characters");
    p.currency_ =
        p.prefix_.find('$') != std::string::npos || p.suffix_.find('$') != std::string::npos;
    p.prefixWidth_ = textWidth(p.prefix_);
    p.suffixWidth_ = textWidth(p.suffix_);
    // The places, their point and one digit before it must fit.
    if (p.places_ + (p.places_ > 0 ? 2 : 1) + p.prefixWidth_ + p.suffixWidth_ > p.width_) {
        badPicture(text, "the width does not hold the places and literals");
    }
    return p;
}

std::string Picture::format(const Decimal& value) const {
    std::string out;
    formatTo(value, out);
    return out;
}

// Replaces the contents of `out`, so one string can be reused for many values. With `padded` false
// the filling blanks are left out, but zero fill stays because it belongs to the number.
void Picture::formatTo(const Decimal& value, std::string& out, bool padded) const {
    if (kind_ == Kind::String) {
        leftAlignedTo(value.toString(), width_, out, padded);
        return;
    }
    if (kind_ != Kind::Number) {
        throw PictureError("picture \"" + text_ + "\" does not print numbers");
    }
    Decimal shown;
    try {
        // Rounding comes before the zero test, so with B a value that rounds to zero prints blank
        // as well.
        shown = value.scale() == places_ ? value : value.rounded(places_);
    } catch (const DecimalOverflow&) {
        // Too many digits to even hold at these places.
        out.assign(static_cast<std::size_t>(width_), '#');
        return;
    }
    if (shown.isZero() && blankWhenZero_) {
        out.assign(padded ? static_cast<std::size_t>(width_) : 0, ' ');
        return;
    }
    const bool negative = shown.isNegative();
    // Negated as an unsigned number, because the lowest signed value has no positive counterpart.
    UInt128 m = negative ? UInt128(0) - static_cast<UInt128>(shown.mantissa())
                         : static_cast<UInt128>(shown.mantissa());

    char digits[48];
    int count = reversedDigits(m, digits);
    // Digits are stored lowest first, so appending zeros puts them in front. For 0.05 at two
    // places the mantissa is 5: one digit grows to three, "0.05" once the point is in.
    while (count <= places_)
        digits[count++] = '0';  // "0.05": a digit before the point
    const int integerDigits = count - places_;
    // One comma per full group of three below the leading digit. 1234567.89 has 9 digits, 7 of
    // them before the point, so 2 commas and the point make it 12 wide.
    const int groups = grouping_ ? (integerDigits - 1) / 3 : 0;
    const int numberWidth = count + groups + (places_ > 0 ? 1 : 0);

    const bool leadSign = negative;
    const int used = prefixWidth_ + (leadSign ? 1 : 0) + numberWidth + suffixWidth_;
    // A figure is never cut, since a shortened number would read as a different one. In "N$5.2"
    // 0.05 fits as "$0.05", but -0.05 needs six characters and prints "#####".
    if (used > width_) {
        out.assign(static_cast<std::size_t>(width_), '#');
        return;
    }
    const int pad = width_ - used;

    // Sized once and written in place: this runs for every printed figure.
    const std::size_t leading = fill_ != '0' && padded ? static_cast<std::size_t>(pad) : 0;
    const std::size_t zeros = fill_ == '0' ? static_cast<std::size_t>(pad) : 0;
    out.resize(leading + prefix_.size() + (leadSign ? 1 : 0) + zeros +
               static_cast<std::size_t>(numberWidth) + suffix_.size());
    // The order is blanks, prefix, minus, zeros, number, suffix: -5 in "N$10.2" is four blanks and
    // "$-5.00". The pieces must add up to the size set above, as nothing here checks the end of
    // the buffer.
    char* p = out.data();
    p = std::fill_n(p, leading, ' ');
    p = std::copy(prefix_.begin(), prefix_.end(), p);
    if (leadSign)
        *p++ = '-';
    p = std::fill_n(p, zeros, '0');
    // `i` is also the count of digits still to come. In 1234567.89 commas follow the digits at 8
    // and 5, where `i` less the places is 6 and 3, and the point follows the one at 2. Without
    // places the last digit gets neither.
    for (int i = count - 1; i >= 0; --i) {
        *p++ = digits[i];
        if (i == places_ && places_ > 0) {
            *p++ = '.';
        } else if (groups > 0 && i > places_ && (i - places_) % 3 == 0) {
            *p++ = ',';
        }
    }
    std::copy(suffix_.begin(), suffix_.end(), p);
}

std::string Picture::format(std::string_view value) const {
    std::string out;
    formatTo(value, out);
    return out;
}

void Picture::formatTo(std::string_view value, std::string& out, bool padded) const {
    if (kind_ == Kind::String) {
        leftAlignedTo(value, width_, out, padded);
        return;
    }
    if (kind_ != Kind::Number) {
        throw PictureError("picture \"" + text_ + "\" does not print text");
    }
    std::size_t first = value.find_first_not_of(' ');
    // Blank text prints as zero does, which with B means blank again.
    if (first == std::string_view::npos) {
        formatTo(Decimal{}, out, padded);
        return;
    }
    std::size_t last = value.find_last_not_of(' ');
    std::string_view trimmed = value.substr(first, last - first + 1);
    if (auto number = Decimal::tryParse(trimmed)) {
        formatTo(*number, out, padded);
        return;
    }
    throw PictureError("picture \"" + text_ + "\": not a number: \"" + std::string(value) + "\"");
}

std::string Picture::formatDate(DayNumber day) const {
    if (kind_ != Kind::Date) {
        throw PictureError("picture \"" + text_ + "\" does not print dates");
    }
    // No date is an ordinary value and prints blank; a day number that civilDate refuses prints as
    // "#" instead, so the two can be told apart.
    if (day == kNoDate)
        return blanks(width_);
    YearMonthDay ymd;
    try {
        ymd = civilDate(day);
    } catch (const DateError&) {
        return hashes(width_);
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(width_) + 8);
    if (dateStyle_ == 17) {
        for (int part = 0; part < 3; ++part) {
            if (part > 0)
                out += dateSeparator_;
            switch (dateOrder_[part]) {
                case 'D':
                    appendTwoDigits(out, ymd.day);
                    break;
                case 'M':
                    appendTwoDigits(out, ymd.month);
                    break;
                default:
                    appendNumber(out, ymd.year);
                    break;
            }
        }
        return out;
    }
    // Months are numbered from 1, the table from 0.
    const std::string& month = monthNames_[ymd.month - 1];
    switch (dateOrder_[0]) {
        case 'D':
            appendNumber(out, ymd.day);
            if (dateSeparator_ == ".")
                out += '.';
            out += ' ';
            out += month;
            out += ' ';
            appendNumber(out, ymd.year);
            break;
        case 'Y':
            appendNumber(out, ymd.year);
            out += ' ';
            out += month;
            out += ' ';
            appendNumber(out, ymd.day);
            break;
        default:
            out += month;
            out += ' ';
            appendNumber(out, ymd.day);
            out += ", ";
            appendNumber(out, ymd.year);
            break;
    }
    // Shorter month names leave room at the end: "May 5, 2024" is 11 characters, padded to 18 with
    // English names.
    return leftAligned(out, width_);
}

// Reads back what formatTo prints and also looser typing: literals, commas and blanks may be
// missing. Blank text is zero, while std::nullopt means the text is not a number or the picture is
// not a numeric one.
std::optional<Decimal> Picture::deformat(std::string_view text) const {
    if (kind_ != Kind::Number)
        return std::nullopt;
    auto trim = [](std::string_view t) {
        std::size_t first = t.find_first_not_of(' ');
        if (first == std::string_view::npos)
            return std::string_view();
        return t.substr(first, t.find_last_not_of(' ') - first + 1);
    };
    std::string_view rest = trim(text);
    // Printed as [blanks][prefix][-][zeros]digits[suffix]: the literals come
    // off first, so a `-` inside one is never read as the sign.
    auto strip = [&](const std::string& text, bool front) {
        std::string_view literal = trim(text);  // its outer blanks went with the trim
        // A literal that is absent is no error; the text is simply left as it was. The result
        // matters only for the prefix, which may be looked for twice.
        if (literal.empty() || rest.size() < literal.size())
            return false;
        std::string_view part =
            front ? rest.substr(0, literal.size()) : rest.substr(rest.size() - literal.size());
        if (part != literal)
            return false;
        rest = trim(front ? rest.substr(literal.size())
                          : rest.substr(0, rest.size() - literal.size()));
        return true;
    };
    strip(suffix_, false);
    bool hadPrefix = strip(prefix_, true);
    bool negative = false;
    if (!rest.empty() && rest.front() == '-') {
        negative = true;
        rest = trim(rest.substr(1));
    }
    // Tried again only if the prefix was not found before the sign, so it is never removed twice.
    if (!hadPrefix)
        strip(prefix_, true);  // typed "-$5" for "$-5"
    // A trailing minus as typed ("12-"), unless the picture prints one itself.
    if (!negative && !rest.empty() && rest.back() == '-' &&
        suffix_.find('-') == std::string::npos) {
        negative = true;
        rest = trim(rest.substr(0, rest.size() - 1));
    }
    // Nothing left means zero, even if a literal such as "$" was there, but a minus alone is not a
    // number.
    if (rest.empty())
        return negative ? std::nullopt : std::optional<Decimal>(Decimal{});
    // Zero fill may make a wide picture's text long: no fixed buffer.
    std::string plain;
    plain.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == ',') {
            // Grouping only between digits.
            if (i == 0 || i + 1 == rest.size() || !isDigit(rest[i - 1]) || !isDigit(rest[i + 1])) {
                return std::nullopt;
            }
            continue;
        }
        if (c == '-' || c == '+')
            return std::nullopt;
        plain += c;
    }
    std::optional<Decimal> value = Decimal::tryParse(plain);
    if (!value)
        return std::nullopt;
    try {
        // Rounded to the picture's places, so the value read is one the picture can show in full.
        Decimal rounded = value->rounded(places_);
        return negative ? -rounded : rounded;
    } catch (const DecimalOverflow&) {
        return std::nullopt;
    }
}

// Blank text is a valid answer, kNoDate; std::nullopt means the text is not a date this picture
// can read.
std::optional<DayNumber> Picture::deformatDate(std::string_view text) const {
    if (kind_ != Kind::Date)
        return std::nullopt;
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return kNoDate;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // An ISO date is accepted in every layout and is tried before the picture's own order.
    if (auto iso = parseIsoDate(text))
        return iso;
    std::size_t i = 0;
    // Takes at most `maxDigits` digits and gives -1 for none. Leading zeros are optional, so
    // "1/5/2024" reads like "01/05/2024"; a year typed as 24 stays the year 24.
    auto number = [&](int maxDigits) {
        int value = 0, digits = 0;
        while (i < text.size() && isDigit(text[i]) && digits < maxDigits) {
            value = value * 10 + (text[i++] - '0');
            ++digits;
        }
        return digits == 0 ? -1 : value;
    };
    // Moves `i` only on a match, so a failed try can be followed by another at the same place.
    auto literal = [&](std::string_view expected) {
        if (text.substr(i, expected.size()) != expected)
            return false;
        i += expected.size();
        return true;
    };
    auto month = [&] {  // the longest name that matches, should one begin another
        int found = -1;
        std::size_t longest = 0;
        for (int m = 0; m < 12; ++m) {
            const std::string& name = monthNames_[m];
            // Names must match exactly, including case. With no match `i` stays put and the result
            // is -1, which cannot pass as a month.
            if (name.size() > longest && text.substr(i, name.size()) == name) {
                found = m + 1;
                longest = name.size();
            }
        }
        i += longest;
        return found;
    };
    int year = -1, monthNumber = -1, day = -1;
    if (dateStyle_ == 17) {
        for (int part = 0; part < 3; ++part) {
            if (part > 0 && !literal(dateSeparator_))
                return std::nullopt;
            int& field = dateOrder_[part] == 'D'   ? day
                         : dateOrder_[part] == 'M' ? monthNumber
                                                   : year;
            field = number(dateOrder_[part] == 'Y' ? 4 : 2);
        }
    } else if (dateOrder_[0] == 'D') {
        day = number(2);
        // The result is ignored on purpose: with a dotted layout both "5. Mai 2024" and "5 Mai
        // 2024" are read.
        if (dateSeparator_ == ".")
            literal(".");
        if (!literal(" "))
            return std::nullopt;
        monthNumber = month();
        if (!literal(" "))
            return std::nullopt;
        year = number(4);
    } else if (dateOrder_[0] == 'Y') {
        year = number(4);
        if (!literal(" "))
            return std::nullopt;
        monthNumber = month();
        if (!literal(" "))
            return std::nullopt;
        day = number(2);
    } else {
        monthNumber = month();
        if (!literal(" "))
            return std::nullopt;
        day = number(2);
        if (!literal(", "))
            return std::nullopt;
        year = number(4);
    }
    // The whole text must be used up: in "1/5/20245" the year stops after four digits and the 5
    // left over refuses it. Missing fields are still -1 here, and days such as February 30 are
    // caught here too, before dayNumber sees them.
    if (i != text.size() || !isValidDate(year, monthNumber, day))
        return std::nullopt;
    return dayNumber(year, monthNumber, day);
}

// These shortcuts parse the picture on every call and throw PictureError if it is malformed. To
// print many values, parse once and keep the Picture.
std::string formatPicture(const Decimal& value, std::string_view picture) {
    return Picture::parse(picture).format(value);
}

std::string formatPicture(std::string_view value, std::string_view picture) {
    return Picture::parse(picture).format(value);
}

std::string formatDatePicture(DayNumber day, std::string_view picture) {
    return Picture::parse(picture).formatDate(day);
}

}  // namespace sa
