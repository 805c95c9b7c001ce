/*
 * Pins down how faulty text is detected and made printable. textFault yields a value when it meets
 * a fault, cleanText puts U+FFFD in the place of each faulty byte, and quotedValue puts quotes
 * round the cleaned text and cuts it after sixty characters.
 */
#include "platform/core/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sa {
namespace {

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8, FaultsAreFoundAndShownAsReplacementCharacters) {
    struct Case {
        const char* name;
        std::string text;
        bool clean;
        std::string shown;
    };
    // Tab and line ends pass, while NUL, escape and delete count as faults although they are valid
    // UTF-8. A sequence cut short gives one mark a byte: E2 82 becomes two.
    for (const auto& c : std::vector<Case>{
             {"ascii and tab", "A\tb", true, "A\tb"},
             {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true,
              "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
             {"latin-1", "Caf\xE9!", false, "Caf" + kBad + "!"},
             {"cut short", "A\xE2\x82", false, "A" + kBad + kBad},
             {"overlong", "\xC0\xAF", false, kBad + kBad},
             {"surrogate", "\xED\xA0\x80", false, kBad + kBad + kBad},
             {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, kBad + kBad + kBad + kBad},
             {"NUL", std::string("a\0b", 3), false, "a" + kBad + "b"},
             {"line ends", "a\r\nb", true, "a\r\nb"},
             {"escape", "a\x1B[2J", false, "a" + kBad + "[2J"},
             {"delete", "a\x7F", false, "a" + kBad},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!textFault(c.text).has_value(), c.clean);
        EXPECT_EQ(cleanText(c.text), c.shown);
        // Cleaned text must itself pass the check.
        EXPECT_FALSE(textFault(cleanText(c.text)).has_value());
    }
}

TEST(Utf8, QuotedValuesAreCutAtSixtyCharacters) {
    EXPECT_EQ(quotedValue("abc"), "\"abc\"");
    EXPECT_EQ(quotedValue(std::string(60, 'x')), "\"" + std::string(60, 'x') + "\"");
    EXPECT_EQ(quotedValue(std::string(61, 'x')), "\"" + std::string(60, 'x') + "\"...");
    // Characters, not bytes: a two-byte letter is never cut in half.
    std::string e = "\xC3\xA9";
    std::string sixty;
    for (int i = 0; i < 60; ++i)
        sixty += e;
    // Sixty-one letters of two bytes each: the cut falls after 120 bytes, not after 60.
    EXPECT_EQ(quotedValue(sixty + e), "\"" + sixty + "\"...");
    EXPECT_EQ(quotedValue("a\x01"), "\"a" + kBad + "\"");
}

}  // namespace
}  // namespace sa
