/*
 * Checks, repairs, quotes and decodes UTF-8 text. sequenceAt() is the strict judge of a sequence,
 * and textFault(), cleanText() and quotedValue() step through text by the length it returns.
 * textFault() reports the first fault, whereas cleanText() replaces each one and goes on.
 * decodeAt() does its own, simpler bit work and does not call sequenceAt().
 */
#include "platform/core/utf8.h"

#include <cstdio>

namespace sa {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `i` (RFC 3629: no overlongs,
// no surrogates, nothing above U+10FFFF); 0 when there is none.
std::size_t sequenceAt(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    if (b < 0x80)
        return 1;
    std::size_t n;
    // Only the second byte's range depends on the lead byte. E0 needs A0 or more and F0 needs 90
    // or more, which shuts out overlongs; ED stops at 9F to exclude surrogates, and F4 at 8F to
    // stay within U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            low = 0xA0;
        if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            low = 0x90;
        if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its later bytes are read.
    if (i + n > text.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    }
    return n;
}

// Tab and line ends are text (a CSV value may span lines; an address does).
bool isControl(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

}  // namespace

std::optional<std::string> textFault(std::string_view text) {
    // Printable ASCII, most of what a company holds, needs no decoding.
    bool plain = true;
    for (char c : text)
        plain &= static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    if (plain)
        return std::nullopt;
    // Counts characters, not bytes: in "é" followed by a bad byte, the fault is at byte 2 but is
    // reported at character 2 because é took two bytes and one count.
    std::size_t character = 1;
    for (std::size_t i = 0; i < text.size(); ++character) {
        std::size_t n = sequenceAt(text, i);
        if (n == 0)
            return "not valid UTF-8 at character " + std::to_string(character);
        auto c = static_cast<unsigned char>(text[i]);
        if (n == 1 && isControl(c)) {
            // Only codes up to U+007F get here, so six characters and the closing NUL fit.
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", c);
            return std::string(c == 0 ? "a NUL character" : "a control character") + " (" + code +
                   ") at character " + std::to_string(character);
        }
        i += n;
    }
    return std::nullopt;
}

std::string cleanText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = sequenceAt(text, i);
        if (n == 0 || (n == 1 && isControl(static_cast<unsigned char>(text[i])))) {
            out += kReplacement;
            // Moves on by a single byte, so a valid character right after a broken one is kept. A
            // three-byte sequence missing its last byte, E2 82, gives two replacement characters.
            ++i;
            continue;
        }
        out.append(text, i, n);
        i += n;
    }
    return out;
}

// The limit applies to characters of the cleaned text, so the cut never splits a sequence.
// Cleaning first also matters for the loop: sequenceAt() returns 0 for a bad byte, and the cut
// would then stop advancing.
std::string quotedValue(std::string_view value, std::size_t limit) {
    std::string clean = cleanText(value);
    std::size_t cut = 0, characters = 0;
    while (cut < clean.size() && characters < limit) {
        cut += sequenceAt(clean, cut);
        ++characters;
    }
    std::string out = "\"" + clean.substr(0, cut) + "\"";
    if (cut < clean.size())
        out += "...";
    return out;
}

std::string trimmedBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    // For "  ab " the first non-blank is at 2 and the last at 3, so 3 - 2 + 1 = 2 characters are
    // kept.
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Requires `at` to be inside the text. The lead byte gives the number of following bytes and the
// top bits, and each following byte adds six more: E2 82 AC goes 0x2, 0x82, 0x20AC, with length 3.
char32_t decodeAt(std::string_view text, std::size_t at, std::size_t& length) {
    auto lead = static_cast<unsigned char>(text[at]);
    int more = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : 3;
    char32_t c = more == 0   ? lead
                 : more == 1 ? lead & 0x1Fu
                 : more == 2 ? lead & 0x0Fu
                             : lead & 0x07u;
    // Starts at 1, so a caller stepping by `length` moves forward after a broken sequence too.
    length = 1;
    for (int i = 0; i < more; ++i) {
        if (at + length >= text.size() ||
            (static_cast<unsigned char>(text[at + length]) & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (static_cast<unsigned char>(text[at + length]) & 0x3Fu);
        ++length;
    }
    return c;
}

}  // namespace sa
