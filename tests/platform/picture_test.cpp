/*
 * Checks how pictures turn numbers, strings and dates into text of a fixed width, and how such
 * text is read back. Tables pair a picture and a value with the exact text expected; number rows
 * go through one helper that also checks the width and the unpadded form. Later tests run the
 * other way, and two of them feed printed text straight back in. Three outcomes are kept apart: a
 * malformed picture or a value of the wrong kind throws PictureError when formatting, a value too
 * wide prints as a row of #, and an entry that cannot be read gives an empty optional.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/picture.h"

namespace sa {
namespace {

// Values are held as text and parsed into Decimal, so a row such as 0.005 is exact and its
// rounding does not depend on binary floating point. The printed text includes its leading blanks.
struct NumberCase {
    const char* name;
    const char* picture;
    const char* value;
    const char* printed;
};

void expectNumbers(const std::vector<NumberCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.picture + " " + c.value);
        Picture picture = Picture::parse(c.picture);
        std::string printed = picture.format(Decimal::parse(c.value));
        EXPECT_EQ(printed, c.printed);
        // Width is not the byte count: the row printed as "  -1.50€" takes ten bytes in UTF-8 but
        // must measure 8.
        EXPECT_EQ(textWidth(printed), picture.width());
        // Bare, the same text without the leading blanks that align it.
        std::string bare = "left over";
        picture.formatTo(Decimal::parse(c.value), bare, false);
        // Derives the unpadded text from the padded one: "   $1,234.50" gives "$1,234.50". When
        // the row is all blanks nothing is found, and an empty string is expected.
        std::size_t text = std::string_view(c.printed).find_first_not_of(' ');
        EXPECT_EQ(bare, text == std::string_view::npos ? "" : c.printed + text);
    }
}

// The width covers everything printed: currency, sign, commas and point. Under N$-12.2B,
// 9999999.99 would need the 13 characters of $9,999,999.99, so it prints as 12 # characters. A
// minus takes room only when there is one: $123,456,789 fills N$-12B exactly, but the same number
// of digits with a minus does not fit.
TEST(Picture, QuantitiesAndMoney) {
    // B blanks a zero, and the test for zero comes after rounding: -0.4 without places rounds to
    // zero and goes blank, while -0.005 at two places rounds away from zero to $-0.01 and is
    // shown. Without B a zero prints, as in the 0.00 of n-14.2.
    expectNumbers({
        {"whole quantity", "N-12B", "1234", "       1,234"},
        {"quantity rounds half away", "N-12B", "2.5", "           3"},
        {"negative quantity rounds half away", "N-12B", "-2.5", "          -3"},
        {"zero blank", "N-12B", "0", "            "},
        {"zero after rounding blank", "N-12B", "-0.4", "            "},
        {"widest positive", "N-12B", "999999999", " 999,999,999"},
        {"widest negative", "N-12B", "-99999999", " -99,999,999"},
        {"too wide", "N-12B", "9999999999", "############"},
        {"widest negative grouped", "N-12B", "-999999999", "-999,999,999"},
        {"widest blank fill", "N-_12B", "999999999999", "999999999999"},
        {"minus does not fit", "N-_12B", "-999999999999", "############"},
        {"money", "N$-12.2B", "1234.5", "   $1,234.50"},
        {"money negative", "N$-12.2B", "-1234.5", "  $-1,234.50"},
        {"money cents round", "N$-12.2B", "0.005", "       $0.01"},
        {"money negative cents round", "N$-12.2B", "-0.005", "      $-0.01"},
        {"money below a cent blank", "N$-12.2B", "-0.004", "            "},
        {"money widest", "N$-12.2B", "999999.99", " $999,999.99"},
        {"money one cent too wide", "N$-12.2B", "9999999.99", "############"},
        {"money totals", "N$-12B", "123456789.49", "$123,456,789"},
        {"money totals negative", "N$-12B", "-12345678.5", "$-12,345,679"},
        {"money totals blank", "N$-12B", "0.00", "            "},
        {"money totals too wide", "N$-12B", "-123456789", "############"},
        {"quantity no places", "n-12.0B", "-1234567.5", "  -1,234,568"},
        {"quantity no places blank", "n-12.0B", "0", "            "},
        {"hidden total", "n-14.2", "-12345678.12", "-12,345,678.12"},
        {"hidden total too wide", "n-14.2", "-123456789.12", "##############"},
        {"hidden total zero shown", "n-14.2", "0", "          0.00"},
        {"hidden month total blank", "n-14.2B", "0", "              "},
        {"pick list balance", "@N-11.2", "-123456.784", "-123,456.78"},
        {"pick list balance too wide", "@N-11.2", "1234567.891", "###########"},
    });
}

TEST(Picture, BlankFillAndMinusAfterTheWidth) {
    // A minus written after the width still prints in front of the number.
    expectNumbers({
        {"minus after the width", "n_11.2-B", "-1234.5", "   -1234.50"},
        {"positive", "n_11.2-B", "1234.5", "    1234.50"},
        {"zero blank", "n_11.2-B", "0", "           "},
        {"no grouping", "n_11.2-B", "1234567.89", " 1234567.89"},
        {"widest positive", "n_11.2-B", "12345678.99", "12345678.99"},
        {"widest negative", "n_11.2-B", "-1234567.99", "-1234567.99"},
        {"negative too wide", "n_11.2-B", "-12345678.99", "###########"},
        {"count", "n_12-B", "-42", "         -42"},
        {"count zero blank", "n_12-B", "0", "            "},
        {"count zero shown", "n_12-", "0", "           0"},
        {"amount zero shown", "n_12.2-", "0", "        0.00"},
        {"amount negative", "n_12.2-", "-0.5", "       -0.50"},
        {"whole units negative", "N_11-B", "-1234.49", "      -1234"},
        {"whole units positive", "N_11-B", "1234.5", "       1235"},
        {"currency whole units", "N$_11-B", "-1234.5", "     $-1235"},
        {"currency whole units positive", "N$_11-B", "99999999", "  $99999999"},
        {"currency whole units blank", "N$_11-B", "0", "           "},
        {"leading minus blank fill", "N-_12.2B", "-1234567.5", " -1234567.50"},
        {"leading minus blank fill zero", "N-_12.2B", "0", "            "},
        {"leading minus blank fill 11", "N-_11.2B", "-123.456", "    -123.46"},
        {"lower case blank fill", "n-_11.2B", "42", "      42.00"},
        {"blank fill quantity", "N-_12B", "-1234567", "    -1234567"},
        {"blank fill quantity lower", "n-_12B", "1000000", "     1000000"},
        {"page number", "n_2", "7", " 7"},
        {"page number two digits", "n_2", "42", "42"},
        {"page number too wide", "n_2", "100", "##"},
        {"page number zero", "n_2", "0", " 0"},
        {"page", "N_3", "123", "123"},
        {"record count", "N_5", "12345", "12345"},
        {"record count too wide", "N_5", "123456", "#####"},
        {"no minus in picture still shows it", "N_5", "-12", "  -12"},
    });
}

// A 0 before the width fills with zeros instead of blanks and leaves out commas. The sign is part
// of the width, so -42 under N06 prints as a minus and five digits, -00042. With a currency the
// zeros come after both signs: $-0001.50 is nine characters.
TEST(Picture, ZeroFill) {
    // None of these rows has leading blanks, so the helper's unpadded check expects the full text,
    // zeros included.
    expectNumbers({
        {"customer number", "N06", "42", "000042"},
        {"customer number lower", "n06", "7", "000007"},
        {"customer number with at", "@N06", "123456", "123456"},
        {"customer number zero", "N06", "0", "000000"},
        {"customer number too long", "N06", "1234567", "######"},
        {"negative keeps its sign", "N06", "-42", "-00042"},
        {"zero fill with places", "N09.2", "-1.5", "-00001.50"},
        {"zero fill after currency", "N$-09.2", "-1.5", "$-0001.50"},
    });
}

// Text between tildes is printed as it stands and counts toward the width. -100 under N-10.4~%~B
// is exactly ten characters, -100.0000%, whereas -1000 would need twelve with its comma and sign
// and prints as #. The value is not multiplied by 100 first.
TEST(Picture, Percentages) {
    // A literal in front of the number stays next to it, with the padding to its left, as in "
    // No. 42". When B blanks a zero, the literal disappears as well, so no lone percent sign is
    // left in a column.
    expectNumbers({
        {"share", "N-10.4~%~B", "12.3456", "  12.3456%"},
        {"share rounds", "N-10.4~%~B", "12.34565", "  12.3457%"},
        {"share negative rounds", "N-10.4~%~B", "-12.34565", " -12.3457%"},
        {"share whole", "N-10.4~%~B", "-100", "-100.0000%"},
        {"share of nothing blank", "N-10.4~%~B", "0", "          "},
        {"share too wide", "N-10.4~%~B", "-1000", "##########"},
        {"group share", "N-10.2~%~B", "33.333", "    33.33%"},
        {"group share grouped", "N-10.2~%~B", "-1234.5", "-1,234.50%"},
        {"year share", "N-11.5~%~", "0", "   0.00000%"},
        {"year share value", "N-11.5~%~", "-99.123456", " -99.12346%"},
        {"year share blank", "N-11.5~%~B", "0", "           "},
        {"year share 10", "N-10.5~%~B", "5.5", "  5.50000%"},
        {"year share 12", "N-12.5~%~B", "-5.5", "   -5.50000%"},
        {"customer total share", "N-13.5~%~", "100", "   100.00000%"},
        {"customer total share zero shown", "N-13.5~%~", "0", "     0.00000%"},
        {"customer total share negative", "N-13.5~%~", "-1234.5", "-1,234.50000%"},
        {"product total share blank", "N-13.5~%~B", "0", "             "},
        {"margin too wide for its picture", "N-13.5~%~", "4999900", "#############"},
        {"literal before", "N~No. ~8", "42", "  No. 42"},
        {"multi-byte literal", "N-8.2~€~", "-1.5", "  -1.50€"},
    });
}

// For numbers and strings the figure in the picture is the width. For dates it need not be: d17 is
// ten columns wide.
TEST(Picture, Widths) {
    struct Case {
        const char* picture;
        int width;
        Picture::Kind kind;
    };
    for (const auto& c : std::vector<Case>{{"N-12B", 12, Picture::Kind::Number},
                                           {"N$-12.2B", 12, Picture::Kind::Number},
                                           {"N-10.4~%~B", 10, Picture::Kind::Number},
                                           {"N-13.5~%~", 13, Picture::Kind::Number},
                                           {"n_11.2-B", 11, Picture::Kind::Number},
                                           {"N06", 6, Picture::Kind::Number},
                                           {"@N-11.2", 11, Picture::Kind::Number},
                                           {"n_2", 2, Picture::Kind::Number},
                                           {"s45", 45, Picture::Kind::String},
                                           {"@s5", 5, Picture::Kind::String},
                                           {"d17", 10, Picture::Kind::Date},
                                           {"D18", 18, Picture::Kind::Date}}) {
        SCOPED_TRACE(c.picture);
        Picture picture = Picture::parse(c.picture);
        EXPECT_EQ(picture.width(), c.width);
        EXPECT_EQ(picture.kind(), c.kind);
        // text() gives back the picture exactly as written, with its letter case and any leading
        // @.
        EXPECT_EQ(picture.text(), c.picture);
        // Alignment follows from the kind alone: numbers to the right, strings and dates to the
        // left.
        EXPECT_EQ(picture.align(),
                  c.kind == Picture::Kind::Number ? Picture::Align::Right : Picture::Align::Left);
    }
}

// Strings are padded on the right and cut at the width without any # marks. The cut counts
// characters, not bytes: s2 keeps both letters of "Öl", although they take three bytes in UTF-8,
// and must not split the first.
TEST(Picture, Strings) {
    struct Case {
        const char* name;
        const char* picture;
        const char* value;
        const char* printed;
    };
    for (const auto& c : std::vector<Case>{
             {"padded", "s10", "ABC", "ABC       "},
             {"cut", "s5", "ALPHABET", "ALPHA"},
             {"exact", "s6", "000123", "000123"},
             {"empty", "s8", "", "        "},
             {"multi-byte padded", "s8", "Müller", "Müller  "},
             {"multi-byte cut on a character", "s2", "Ölfeld", "Öl"},
         }) {
        SCOPED_TRACE(c.name);
        Picture picture = Picture::parse(c.picture);
        std::string printed = picture.format(std::string_view(c.value));
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(textWidth(printed), picture.width());
        // Bare, cut but not padded.
        std::string bare = "left over";
        picture.formatTo(std::string_view(c.value), bare, false);
        std::string_view expected(c.printed);
        // Drops the trailing blanks of the padded text. For an all-blank row the search returns
        // npos, and npos + 1 wraps to 0, so the expected text is empty.
        EXPECT_EQ(bare, expected.substr(0, expected.find_last_not_of(' ') + 1));
    }
    // A Decimal is accepted by a string picture too: its own text, with its trailing zero, is
    // padded like any other string.
    EXPECT_EQ(formatPicture(Decimal::parse("-1.50"), "s6"), "-1.50 ");
}

// Text given to a number picture is read as a number first. Surrounding blanks are ignored and
// blank text counts as zero, which B then prints as blanks. Text that is no number throws; it does
// not print as #, which stands for a value that is too wide.
TEST(Picture, NumbersFromText) {
    EXPECT_EQ(formatPicture(std::string_view("-1234.5"), "N$-12.2B"), "  $-1,234.50");
    EXPECT_EQ(formatPicture(std::string_view("  "), "N-12B"), "            ");
    EXPECT_EQ(formatPicture(std::string_view(" 42 "), "N06"), "000042");
    EXPECT_THROW(formatPicture(std::string_view("12a"), "N-12B"), PictureError);
}

// The short form is always ten columns with two-digit months and days. The long form writes the
// month's name and an unpadded day, then fills up to 18 columns, which "September 30, 2024" takes
// exactly.
TEST(Picture, DatesUnderTheCLocale) {
    struct Case {
        const char* name;
        const char* picture;
        YearMonthDay date;
        const char* printed;
    };
    for (const auto& c : std::vector<Case>{
             {"short", "d17", {2024, 12, 31}, "12/31/2024"},
             {"short first day", "d17", {1801, 1, 1}, "01/01/1801"},
             {"short last day", "d17", {9999, 12, 31}, "12/31/9999"},
             {"short leap day", "@d17", {2024, 2, 29}, "02/29/2024"},
             {"long", "D18", {2024, 12, 31}, "December 31, 2024 "},
             {"long widest", "D18", {2024, 9, 30}, "September 30, 2024"},
             {"long short month", "D18", {2025, 5, 1}, "May 1, 2025       "},
             {"long lower case", "d18", {2000, 2, 29}, "February 29, 2000 "},
         }) {
        SCOPED_TRACE(c.name);
        Picture picture = Picture::parse(c.picture);
        EXPECT_EQ(picture.formatDate(dayNumber(c.date)), c.printed);
    }
    // No date prints as blanks of the full width, which keeps it apart from a day number outside
    // the printable range.
    EXPECT_EQ(formatDatePicture(kNoDate, "d17"), "          ");
    EXPECT_EQ(formatDatePicture(kNoDate, "D18"), std::string(18, ' '));
    EXPECT_EQ(formatDatePicture(-5, "d17"), "##########");
    // Counting back from 81818 for 12/31/2024 puts 1 January 1801 at day 4, so 3 is one day before
    // the earliest date in the table above.
    EXPECT_EQ(formatDatePicture(3, "D18"), std::string(18, '#'));
    EXPECT_EQ(formatDatePicture(81818, "d17"), "12/31/2024");
}

// Parsing must account for the whole text, so trailing characters, even a blank, are refused, as
// are repeated parts such as BB or a second minus. An opened literal must be closed. The width
// must leave room for the rest: in N2.2 the point and two places already need three columns, and
// in N~abc~3 the literal uses up all three.
TEST(Picture, BadPicturesAreRefused) {
    for (const char* text :
         {"",      "@",     "X12", "N",      "N-",   "N12.",   "N-12-", "N~%12",   "N12Q",
          "N12BB", "N-+12", "N0",  "N0012x", "N2.2", "N12.37", "N999",  "N~abc~3", "s",
          "s0",    "s12x",  "S-5", "d",      "d16",  "D18x",   "d017x", "n_2 "}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Picture::parse(text), PictureError);
    }
    // The message must quote the offending picture, so that whoever sees the error can tell which
    // one it was.
    try {
        Picture::parse("N-12Q");
        FAIL() << "no error";
    } catch (const PictureError& error) {
        EXPECT_NE(std::string(error.what()).find("\"N-12Q\""), std::string::npos);
    }
}

// Date pictures refuse numbers and strings, and number and string pictures refuse dates. Day 4 is
// a printable date, so the last two can fail only because of the kind. Numbers and strings are not
// kept apart in this way, as the tests above show.
TEST(Picture, KindsDoNotMix) {
    EXPECT_THROW(Picture::parse("d17").format(Decimal(1)), PictureError);
    EXPECT_THROW(Picture::parse("D18").format(std::string_view("x")), PictureError);
    EXPECT_THROW(Picture::parse("N-12B").formatDate(4), PictureError);
    EXPECT_THROW(Picture::parse("s10").formatDate(4), PictureError);
}

TEST(Picture, ValuesBeyondAnyPicture) {
    // The largest mantissa at its own scale cannot even be widened to 2 places.
    Decimal huge = Decimal::parse("170141183460469231731687303715884105727");
    EXPECT_EQ(formatPicture(huge, "N-12.2B"), "############");
    EXPECT_EQ(formatPicture(-huge, "N-12"), "############");
    Decimal tiny = Decimal::parse("-0.000000000000000000000000000000000001");
    EXPECT_EQ(formatPicture(tiny, "N-12.2B"), "            ");
    // Once rounded to zero the value has no sign left, so this prints 0.00 and not -0.00.
    EXPECT_EQ(formatPicture(tiny, "N-12.2"), "        0.00");
}

// Checks parsing and width only, with each width written out by hand. Letter case and a leading @
// make no difference to it: N06, n06 and @N06 are all six wide.
TEST(Picture, EveryReportPictureParses) {
    struct Case {
        const char* picture;
        int width;
    };
    for (const auto& c : std::vector<Case>{
             {"@N-11.2", 11},   {"@N06", 6},        {"N$-12.2B", 12},   {"N$-12B", 12},
             {"N$_11-B", 11},   {"N-10.2~%~B", 10}, {"N-10.4~%~B", 10}, {"N-10.5~%~B", 10},
             {"N-11.5~%~", 11}, {"N-11.5~%~B", 11}, {"N-12.5~%~B", 12}, {"N-12B", 12},
             {"N-13.5~%~", 13}, {"N-13.5~%~B", 13}, {"N-_11.2B", 11},   {"N-_12.2B", 12},
             {"N-_12B", 12},    {"N06", 6},         {"N_11-B", 11},     {"N_3", 3},
             {"N_5", 5},        {"n-12.0B", 12},    {"n-14.2", 14},     {"n-14.2B", 14},
             {"n-_11.2B", 11},  {"n-_12B", 12},     {"n06", 6},         {"n_11.2-B", 11},
             {"n_12-", 12},     {"n_12-B", 12},     {"n_12.2-", 12},    {"n_2", 2},
             {"s10", 10},       {"s20", 20},        {"s30", 30},        {"s40", 40},
             {"s45", 45},       {"s5", 5},          {"s50", 50},        {"s6", 6},
             {"s8", 8},         {"d17", 10},        {"D18", 18}}) {
        SCOPED_TRACE(c.picture);
        EXPECT_EQ(Picture::parse(c.picture).width(), c.width);
    }
}

// Entries may be looser than printed text: leading zeros, commas, currency and percent sign can be
// left out, and the minus may stand on either side of the currency. What is there must still make
// sense, so a second minus, a minus without digits or a comma with no digits after it is refused.
TEST(Picture, EntriesReadBack) {
    struct Case {
        const char* name;
        const char* picture;
        const char* text;
        const char* value;  // nullptr: refused
    };
    for (const auto& c : std::vector<Case>{
             {"customer number", "N06", "000042", "42"},
             {"typed plainly", "N06", "42", "42"},
             {"blank is zero", "N06", "   ", "0"},
             {"rounded to the places", "N06", "12.5", "13"},
             {"as printed", "N$-12.2B", "  $-1,234.50", "-1234.50"},
             {"minus before the currency", "N$-12.2B", "-$1,234.5", "-1234.50"},
             {"minus after the width", "n_11.2-B", "   -1234.50", "-1234.50"},
             {"percentage", "N-10.4~%~B", " -12.5%", "-12.5000"},
             {"percentage without its sign", "N-10.4~%~B", "12.5", "12.5000"},
             {"balance", "@N-11.2", "-123,456.78", "-123456.78"},
             {"letters", "N06", "12a", nullptr},
             {"two minus signs", "N-12B", "--5", nullptr},
             {"minus on both sides", "N-12B", "-5-", nullptr},
             {"a lone minus", "N-12B", "-", nullptr},
             {"misplaced comma", "N-12B", "1,,000", nullptr},
             {"trailing comma", "N-12B", "1000,", nullptr},
         }) {
        SCOPED_TRACE(c.name);
        std::optional<Decimal> value = Picture::parse(c.picture).deformat(c.text);
        // The null check comes first, because a refused row has no text to compare with.
        if (c.value == nullptr) {
            EXPECT_FALSE(value.has_value());
        } else {
            ASSERT_TRUE(value.has_value());
            // Comparing text also checks the scale: 12.5 read through a picture with four places
            // must come back as 12.5000, and through N06, which has none, as 13.
            EXPECT_EQ(value->toString(), c.value);
        }
    }
    // Reading a number through a string picture gives an empty result, whereas formatting with the
    // wrong kind throws.
    EXPECT_FALSE(Picture::parse("s6").deformat("1").has_value());
}

// What a picture printed reads back as the same value, whatever its literals
// hold: a `-` in a literal is never taken for the sign.
TEST(Picture, PrintedNumbersReadBackUnchanged) {
    // These pictures put minus signs before, after and on both sides of the number, some next to a
    // real sign position. Reading back therefore has to match the literals by position and cannot
    // simply search the text for a minus.
    for (const char* picture : {"N-6~-~", "N6~-~", "N~-~6", "N~-~-8", "N-10~ - ~", "N~--~-10.2~-~",
                                "N$-12.2B", "n_11.2-B", "N-10.4~%~B", "N010~-x~", "N-12.2~a-b~"}) {
        Picture p = Picture::parse(picture);
        for (const char* value : {"0", "12", "-12", "1234", "-1234", "0.5", "-0.5"}) {
            SCOPED_TRACE(std::string(picture) + " " + value);
            // Rounded to the picture's own places first, so that printing loses nothing and the
            // comparison is exact: for a picture without places, 0.5 is already 1 here.
            Decimal expected = Decimal::parse(value).rounded(p.places());
            std::string printed = p.format(expected);
            // Such output no longer holds the value, so there is nothing to read back.
            if (printed.find('#') != std::string::npos ||
                printed.find_first_not_of(' ') == std::string::npos)
                continue;  // too wide, or blank when zero
            std::optional<Decimal> back = p.deformat(printed);
            ASSERT_TRUE(back.has_value()) << '"' << printed << '"';
            EXPECT_EQ(*back, expected) << '"' << printed << '"';
        }
    }
    // The minus here is the literal and the value is positive: three blanks, 12 and the literal
    // fill the six columns. Taking that minus for the sign would turn 12 into -12.
    EXPECT_EQ(Picture::parse("N-6~-~").format(Decimal(12)), "   12-");
}

TEST(Picture, DateEntriesReadBack) {
    struct Case {
        const char* name;
        const char* picture;
        const char* text;
        // An empty optional means refused. That differs from kNoDate, which is the accepted result
        // of a blank entry, so the two must not be merged.
        std::optional<DayNumber> day;
    };
    // Both date pictures also accept the year-first form with hyphens, whatever form they print.
    // The day must exist in the calendar: 29 February 2024 is read as 81512, which is 306 days
    // before 81818, but 30 February is refused. Years need four digits, and text left over after
    // the date spoils the entry.
    for (const auto& c : std::vector<Case>{
             {"short", "d17", "12/31/2024", 81818},
             {"short single digits", "d17", "2/29/2024", 81512},
             {"short iso", "d17", "2024-12-31", 81818},
             {"short blank", "d17", "  ", kNoDate},
             {"short impossible", "d17", "02/30/2024", std::nullopt},
             {"short two-digit year", "d17", "12/31/24", std::nullopt},
             {"short wrong separator", "d17", "12.31.2024", std::nullopt},
             {"long", "D18", "December 31, 2024 ", 81818},
             {"long short month", "D18", "May 1, 2025", dayNumber(2025, 5, 1)},
             {"long iso", "D18", "2024-02-29", 81512},
             {"long impossible", "D18", "February 30, 2024", std::nullopt},
             {"long unknown month", "D18", "Smarch 1, 2024", std::nullopt},
             {"long trailing text", "D18", "May 1, 2025x", std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Picture::parse(c.picture).deformatDate(c.text), c.day);
    }
    // What a date picture prints, it reads back.
    Picture shortDate = Picture::parse("d17"), longDate = Picture::parse("D18");
    // Runs over 382 days, from 25 December 2023 to 9 January 2025. That takes in both turns of the
    // year, the leap day and all twelve month names. The long form is printed with trailing
    // blanks, so the reader has to ignore them.
    for (DayNumber day = dayNumber(2023, 12, 25); day < dayNumber(2025, 1, 10); ++day) {
        EXPECT_EQ(shortDate.deformatDate(shortDate.formatDate(day)), day);
        EXPECT_EQ(longDate.deformatDate(longDate.formatDate(day)), day);
    }
    // As with deformat, reading through a picture of another kind gives an empty result and does
    // not throw.
    EXPECT_FALSE(Picture::parse("N06").deformatDate("12/31/2024").has_value());
}

}  // namespace
}  // namespace sa
