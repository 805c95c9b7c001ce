/*
 * TempFolder gives a test a folder that goes away with its scope, and the MIME functions build on
 * each other: multipartParts reads the boundary through MimePart::header, cuts the body at the
 * markers and passes each piece to splitHeaders. decodeBase64 then turns an encoded body back into
 * bytes. The MIME readers rely on CR/LF line ends and answer missing headers or boundaries with
 * empty results, not errors.
 */
#pragma once
// Small helpers for the mail tests: a private temporary folder, whole-file
// reads and writes, and just enough MIME reading to take a message apart.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <strings.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"

namespace sa::mail::test {

// Owns one folder from construction to destruction. Copying is off because two owners would both
// delete the same folder.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sa-mail-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so pattern holds the real
        // path afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        path_ = pattern;
    }
    ~TempFolder() {
        // The overload with an error code reports failures without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

using ::sa::test::readFile;
using ::sa::test::writeFile;

// Bytes every value 0..255 takes, several times over, in a fixed order.
inline std::string binaryBytes(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
        // 7 is odd, so i * 7 passes through all 256 values in each block of 256, and i / 256
        // shifts the next block by one: i = 0 gives 0, i = 256 gives 1.
        bytes += static_cast<char>((i * 7 + i / 256) & 0xff);
    }
    return bytes;
}

inline std::string decodeBase64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) {
            continue;  // line breaks and padding
        }
        // Each character adds 6 bits, and a byte leaves as soon as 8 are there. For "TW" the
        // values 19 and 22 make 12 bits; the top 8 are 77, 'M', and 4 bits wait for the next
        // character.
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xff);
        }
    }
    return out;
}

struct MimePart {
    std::string headers;  // as received, CR/LF separated
    std::string body;
    // A header's value (the name matched without regard to case), or "".
    std::string header(const std::string& name) const {
        std::istringstream lines(headers);
        std::string line;
        // The colon is part of the match, so asking for "Content" doesn't find "Content-Type".
        std::string wanted = name + ":";
        while (std::getline(lines, line)) {
            if (line.size() >= wanted.size() &&
                strncasecmp(line.c_str(), wanted.c_str(), wanted.size()) == 0) {
                std::string value = line.substr(wanted.size());
                value.erase(0, value.find_first_not_of(' '));
                // getline splits at the LF only, so the CR of the line end is still on the value.
                if (!value.empty() && value.back() == '\r') {
                    value.pop_back();
                }
                return value;
            }
        }
        return "";
    }
};

inline MimePart splitHeaders(const std::string& text) {
    auto end = text.find("\r\n\r\n");
    if (end == std::string::npos) {
        return {text, ""};
    }
    // The +2 keeps the line end of the last header, and the +4 starts the body after the empty
    // line.
    return {text.substr(0, end + 2), text.substr(end + 4)};
}

// The parts of a multipart body whose Content-Type names `boundary`.
inline std::vector<MimePart> multipartParts(const MimePart& message) {
    std::string type = message.header("Content-Type");
    auto at = type.find("boundary=");
    if (at == std::string::npos) {
        return {};
    }
    std::string boundary = type.substr(at + 9);
    if (!boundary.empty() && boundary.front() == '"') {
        // For "ab" in quotes the closing quote is at 3, so 2 characters are taken from position 1.
        boundary = boundary.substr(1, boundary.find('"', 1) - 1);
    }
    boundary = boundary.substr(0, boundary.find(';'));
    std::string marker = "--" + boundary;
    std::vector<MimePart> parts;
    auto start = message.body.find(marker);
    while (start != std::string::npos) {
        start += marker.size();
        if (message.body.compare(start, 2, "--") == 0) {
            break;
        }
        start += 2;  // CR/LF after the marker
        // The CR/LF in front of a marker belongs to the marker, so it stays out of the part's
        // body. A part with no marker after it is dropped.
        auto next = message.body.find("\r\n" + marker, start);
        if (next == std::string::npos) {
            break;
        }
        parts.push_back(splitHeaders(message.body.substr(start, next - start)));
        // Skips that CR/LF, so start is on the marker again, as the top of the loop expects.
        start = next + 2;
    }
    return parts;
}

}  // namespace sa::mail::test
