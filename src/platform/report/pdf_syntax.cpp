/*
 * Writes the building blocks of PDF syntax: numbers, hexadecimal codes, text strings and
 * compressed stream bodies. The append functions add to a string the caller owns and build on each
 * other: appendNumber goes through appendMilli, and textString, for text beyond ASCII, through
 * appendUtf16 and appendHex4. A Deflater fills a string with compressed bytes, which streamBody
 * then wraps in a dictionary.
 */
#include "platform/report/pdf_syntax.h"

#include <libdeflate.h>

#include <charconv>
#include <new>

#include "platform/core/utf8.h"

namespace sa::report::pdf {
namespace {

// Level 6 makes page streams a quarter smaller than level 1 for three
// times the time: the file a little larger, the report a good deal faster.
constexpr int kLevel = 1;

}  // namespace

void appendMilli(std::string& out, std::int64_t milli) {
    char buffer[32];
    char* p = buffer;
    if (milli < 0) {
        *p++ = '-';
        milli = -milli;
    }
    std::int64_t whole = milli / 1000;
    int part = static_cast<int>(milli % 1000);
    p = std::to_chars(p, buffer + sizeof buffer, whole).ptr;
    // A digit is written while something is left to show, so 1050 gives 1.05 and 12500 gives 12.5.
    if (part != 0) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + part / 100);
        part %= 100;
        if (part != 0) {
            *p++ = static_cast<char>('0' + part / 10);
            part %= 10;
            if (part != 0)
                *p++ = static_cast<char>('0' + part);
        }
    }
    out.append(buffer, p);
}

void appendNumber(std::string& out, double value) {
    appendMilli(out, toMilli(value));
}

void appendHex4(std::string& out, unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char digits[4] = {kDigits[(value >> 12) & 15], kDigits[(value >> 8) & 15],
                      kDigits[(value >> 4) & 15], kDigits[value & 15]};
    out.append(digits, 4);
}

void appendUtf16(std::string& out, std::string_view text) {
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
        char32_t c = decodeAt(text, at, length);
        // Characters from 0x10000 up take a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
        // gives D83D and DE00.
        if (c >= 0x10000) {
            appendHex4(out, 0xD800 + static_cast<unsigned>((c - 0x10000) >> 10));
            appendHex4(out, 0xDC00 + static_cast<unsigned>((c - 0x10000) & 0x3FF));
        } else {
            appendHex4(out, static_cast<unsigned>(c));
        }
    }
}

std::string textString(std::string_view utf8) {
    bool ascii = true;
    for (char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    std::string out;
    if (ascii) {
        out += '(';
        for (char c : utf8) {
            // A parenthesis or backslash left bare could end the string early or start an escape.
            if (c == '(' || c == ')' || c == '\\')
                out += '\\';
            out += c;
        }
        out += ')';
        return out;
    }
    out = "<FEFF";
    appendUtf16(out, utf8);
    out += '>';
    return out;
}

Deflater::Deflater() : compressor_(libdeflate_alloc_compressor(kLevel)) {
    if (compressor_ == nullptr)
        throw std::bad_alloc();
}
Deflater::~Deflater() {
    libdeflate_free_compressor(compressor_);
}

void Deflater::compress(std::string_view data, std::string& out) {
    // The bound covers the worst case for this size, so the call cannot run out of room; the
    // second resize cuts the string to what was written.
    out.resize(libdeflate_zlib_compress_bound(compressor_, data.size()));
    std::size_t size =
        libdeflate_zlib_compress(compressor_, data.data(), data.size(), out.data(), out.size());
    out.resize(size);
}

std::string streamBody(std::string_view compressed, std::string_view entries) {
    // /Length counts the data alone, not the line feeds put around it below.
    std::string body = "<< /Length " + std::to_string(compressed.size()) + " /Filter /FlateDecode";
    if (!entries.empty()) {
        body += ' ';
        body += entries;
    }
    body += " >>\nstream\n";
    body += compressed;
    body += "\nendstream\n";
    return body;
}

}  // namespace sa::report::pdf
