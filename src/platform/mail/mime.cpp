/*
 * Builds the complete text of a multipart mail in memory from the values passed in. composeMessage
 * writes the headers, then one text part and one part per attachment, each opened by the same
 * boundary marker. On the way the subject, the file names, the body and the file bytes each pass
 * through the encoder that suits them. Where a subject or file name is not plain ASCII, its
 * encoder first replaces invalid bytes and then walks whole UTF-8 characters, so that no cut falls
 * inside one. Nothing is kept between calls.
 */
#include "platform/mail/mime.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace sa::mail {

namespace {

// Cannot occur in a part: base64 has no '_' and quoted-printable writes '='
// only before two hex digits, and no header line starts with "--".
constexpr const char* kBoundary = "=_SA_part_boundary";

// Longest encoded line without its CR/LF, the limit of RFC 2045 for both encodings. As a multiple
// of 4 it also makes base64 lines break between groups.
constexpr std::size_t kLineLimit = 76;

// Bytes of the UTF-8 sequence starting at `i`, 0 when it is not valid there.
std::size_t utf8Length(const std::string& text, std::size_t i) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    // The first byte announces the length: 0xC3 means 2, 0xE2 means 3. Continuation bytes (0x80 to
    // 0xBF), 0xC0 and 0xC1, which could only start overlong forms, and 0xF5 upward leave it at 0.
    if (c < 0x80)
        length = 1;
    else if (c >= 0xc2 && c < 0xe0)
        length = 2;
    else if (c >= 0xe0 && c < 0xf0)
        length = 3;
    else if (c >= 0xf0 && c < 0xf5)
        length = 4;
    // A sequence cut off by the end of the text is refused here, before the loop below could read
    // past it.
    if (length == 0 || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
            return 0;
    return length;
}

// Invalid bytes become U+FFFD, so that the UTF-8 label holds.
std::string validUtf8(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = utf8Length(text, i);
        if (length == 0) {
            out += "\xef\xbf\xbd";
            // Only one byte is skipped, so the valid characters after a stray byte survive: 'a',
            // 0xFF, 'b' becomes 'a', U+FFFD, 'b'.
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

// Bytes that can stand unchanged between double quotes. The quote and the backslash are excluded
// because fileNameParameter adds no escapes.
bool isPlainNameByte(unsigned char c) {
    return c >= ' ' && c < 0x7f && c != '"' && c != '\\';
}

// RFC 2231 attribute-char, in ASCII whatever the locale: everything else is
// percent-encoded.
bool isAttributeChar(unsigned char c) {
    // The asterisk, the apostrophe and the percent sign are absent on purpose: they are syntax in
    // the RFC 2231 form and must be encoded when a name contains them.
    static const std::string kMarks = "!#$&+-.^_`|~";
    bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return alphanumeric || kMarks.find(static_cast<char>(c)) != std::string::npos;
}

void appendHeader(std::string& out, const std::string& name, const std::string& value) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
}

}  // namespace

// Three bytes form 24 bits that are read as four 6-bit digits: "PDF" is 0x504446, which splits
// into 20, 4, 17, 6 and gives "UERG". The casts to unsigned char keep bytes from 0x80 up from
// being sign-extended into the other digits.
std::string base64(const std::string& data) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        unsigned n = (static_cast<unsigned char>(data[i]) << 16) |
                     (static_cast<unsigned char>(data[i + 1]) << 8) |
                     static_cast<unsigned char>(data[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += digits[(n >> 6) & 63];
        out += digits[n & 63];
    }
    // One byte left over fills two digits and two '=' ("P" gives "UA=="); two bytes fill three
    // digits and one '=' ("PD" gives "UEQ="). With nothing left over, neither branch runs.
    if (i + 1 == data.size()) {
        unsigned n = static_cast<unsigned char>(data[i]) << 16;
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        unsigned n = (static_cast<unsigned char>(data[i]) << 16) |
                     (static_cast<unsigned char>(data[i + 1]) << 8);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += digits[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string quotedPrintable(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    std::size_t column = 0;
    auto put = [&](const std::string& piece) {
        // One column is kept free for the '=' of a soft break, so a line holds 75 characters plus
        // that sign. Since an escape such as "=C3" arrives as one piece, a break never splits it.
        if (column + piece.size() > kLineLimit - 1) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Hard breaks bypass put() and restart the column count. A CR without LF is not a break
        // and ends up encoded as "=0D".
        if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r')
                ++i;
            out += "\r\n";
            column = 0;
            continue;
        }
        // RFC 2045 forbids a bare blank or tab at the end of a line, as transports may strip it:
        // "a " before a break is written "a=20".
        bool atLineEnd = i + 1 == text.size() || text[i + 1] == '\n' || text[i + 1] == '\r';
        bool literal = (c >= ' ' && c < 0x7f && c != '=') || (c == '\t');
        if (literal && !((c == ' ' || c == '\t') && atLineEnd))
            put(std::string(1, static_cast<char>(c)));
        else
            put(std::string{'=', hex[c >> 4], hex[c & 15]});
    }
    return out;
}

std::string encodeSubject(std::string subject) {
    // Must come before the plain check: a line break left in the value would end the header and
    // let the rest of the subject pass as further headers.
    for (char& c : subject) {
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    }
    bool plain = std::all_of(subject.begin(), subject.end(),
                             [](unsigned char c) { return c >= ' ' && c < 0x7f; });
    if (plain)
        return subject;
    subject = validUtf8(subject);
    std::string out;
    std::string chunk;
    auto flush = [&] {
        if (!chunk.empty()) {
            out += (out.empty() ? "" : " ");
            // Decoders drop the blank between two adjacent encoded words, so the chunks join again
            // without a gap.
            out += "=?UTF-8?B?" + base64(chunk) + "?=";
            chunk.clear();
        }
    };
    for (std::size_t i = 0; i < subject.size();) {
        std::size_t length = std::max<std::size_t>(1, utf8Length(subject, i));
        // 45 bytes become 60 base64 digits, and with the 12 characters around them an encoded word
        // has 72, within the 75 that RFC 2047 allows. Flushing before the append keeps a multibyte
        // character in one word.
        if (chunk.size() + length > 45)
            flush();
        chunk.append(subject, i, length);
        i += length;
    }
    flush();
    return out;
}

std::string fileNameParameter(const std::string& attribute, const std::string& fileName) {
    if (!fileName.empty() && std::all_of(fileName.begin(), fileName.end(),
                                         [](unsigned char c) { return isPlainNameByte(c); }))
        return attribute + "=\"" + fileName + "\"";
    // Built from the raw bytes, so a two-byte character leaves two underscores: "é.pdf" gives
    // "__.pdf" here and "%C3%A9.pdf" in the encoded form.
    std::string fallback;
    for (unsigned char c : fileName)
        fallback += isPlainNameByte(c) ? static_cast<char>(c) : '_';
    static const char* hex = "0123456789ABCDEF";
    std::vector<std::string> pieces;  // one character each, encoded
    std::string name = validUtf8(fileName);
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = std::max<std::size_t>(1, utf8Length(name, i));
        std::string piece;
        for (std::size_t k = 0; k < length; ++k) {
            auto c = static_cast<unsigned char>(name[i + k]);
            if (isAttributeChar(c))
                piece += static_cast<char>(c);
            else
                piece += std::string{'%', hex[c >> 4], hex[c & 15]};
        }
        pieces.push_back(std::move(piece));
        i += length;
    }
    // Continuations keep each folded line short; a character is never split.
    std::vector<std::string> segments{"UTF-8''"};
    for (const auto& piece : pieces) {
        // A piece has at most 12 characters (four bytes as %XX), so it fits any fresh segment. The
        // charset prefix takes 7 of the first segment's 48 and appears in that one only.
        if (segments.back().size() + piece.size() > 48)
            segments.emplace_back();
        segments.back() += piece;
    }
    std::string value = attribute + "=\"" + fallback + "\"";
    // A single segment uses the plain "filename*=" form; several are numbered from 0 as
    // "filename*0*=", "filename*1*=", and the reader joins them in that order.
    if (segments.size() == 1) {
        value += ";\r\n " + attribute + "*=" + segments[0];
        return value;
    }
    for (std::size_t k = 0; k < segments.size(); ++k)
        value += ";\r\n " + attribute + "*" + std::to_string(k) + "*=" + segments[k];
    return value;
}

std::string rfc5322Date(long long secondsSince1970) {
    // Fixed English names, as the header requires them whatever the locale; strftime would follow
    // the locale.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t when = static_cast<std::time_t>(secondsSince1970);
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday],
                  utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

std::string composeMessage(const MimeMessage& message) {
    std::string out;
    appendHeader(out, "Date", message.date);
    appendHeader(out, "From", message.from);
    std::string to;
    for (std::size_t i = 0; i < message.to.size(); ++i)
        to += (i ? ", " : "") + message.to[i];
    appendHeader(out, "To", to);
    appendHeader(out, "Subject", encodeSubject(message.subject));
    appendHeader(out, "MIME-Version", "1.0");
    // The boundary contains '=', which a bare parameter value may not hold, hence the quotes.
    appendHeader(out, "Content-Type",
                 std::string("multipart/mixed; boundary=\"") + kBoundary + "\"");
    out += "\r\n";
    const std::string marker = std::string("--") + kBoundary;

    out += marker + "\r\n";
    appendHeader(out, "Content-Type", "text/plain; charset=utf-8");
    appendHeader(out, "Content-Transfer-Encoding", "quoted-printable");
    // The CR/LF after the body belongs to the next marker, which must start on a line of its own
    // even when the body does not end with a break.
    out += "\r\n" + quotedPrintable(message.body) + "\r\n";

    for (const auto& attachment : message.attachments) {
        out += marker + "\r\n";
        appendHeader(
            out, "Content-Type",
            attachment.contentType + "; " + fileNameParameter("name", attachment.fileName));
        appendHeader(out, "Content-Disposition",
                     "attachment; " + fileNameParameter("filename", attachment.fileName));
        appendHeader(out, "Content-Transfer-Encoding", "base64");
        out += "\r\n";
        std::string encoded = base64(attachment.bytes);
        for (std::size_t at = 0; at < encoded.size(); at += kLineLimit)
            out += encoded.substr(at, kLineLimit) + "\r\n";
    }
    // The trailing "--" marks the end of the last part; without it a reader would take the message
    // as cut short.
    out += marker + "--\r\n";
    return out;
}

}  // namespace sa::mail
