#pragma once
// The few pieces of PDF syntax the PDF writer and its fonts share: numbers
// as PDF writes them, strings, and compressed streams.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct libdeflate_compressor;

namespace sa::report::pdf {

// `value` rounded to thousandths, with no trailing zeros ("12.5", "-0.375", "3").
void appendNumber(std::string& out, double value);
// `milli` thousandths.
void appendMilli(std::string& out, std::int64_t milli);
inline std::int64_t toMilli(double value) {
    return static_cast<std::int64_t>(value >= 0 ? value * 1000 + 0.5 : value * 1000 - 0.5);
}
// Four hexadecimal digits.
void appendHex4(std::string& out, unsigned value);

// UTF-16 of UTF-8 `text`, in hexadecimal.
void appendUtf16(std::string& out, std::string_view text);
// A text string: literal when ASCII, else UTF-16 with its byte order mark.
std::string textString(std::string_view utf8);

// One compressor, reused from stream to stream; one a thread.
class Deflater {
  public:
    Deflater();
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // `data` in the zlib format of /FlateDecode, into `out` (replaced).
    void compress(std::string_view data, std::string& out);

  private:
    libdeflate_compressor* compressor_;
};

// A stream object's body: its dictionary (`entries` beside /Length and
// /Filter) and `compressed` data.
std::string streamBody(std::string_view compressed, std::string_view entries = {});

}  // namespace sa::report::pdf
