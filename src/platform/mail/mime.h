#pragma once
// The text of one mail message with attachments (RFC 5322 and MIME), built
// from values alone: no clock, no file, no network, so that what a server
// receives can be checked byte for byte. The SMTP sender hands it over.
#include <string>
#include <vector>

namespace sa::mail {

struct MimeAttachment {
    std::string fileName;     // as the recipient should see it; any bytes
    std::string contentType;  // "application/pdf", "text/csv; charset=utf-8"
    std::string bytes;
};

struct MimeMessage {
    std::string date;  // the Date header's value, as rfc5322Date writes it
    std::string from;  // bare addresses, checked by the caller
    std::vector<std::string> to;
    std::string subject;                      // any text: line breaks and non-ASCII are encoded
    std::string body;                         // UTF-8 text; sent quoted-printable
    std::vector<MimeAttachment> attachments;  // each sent base64
};

// The whole message, CR/LF line ends, every line within 78 characters
// except the first line of a plain file name's parameters.
std::string composeMessage(const MimeMessage& message);

// "Thu, 24 Dec 2026 06:07:35 +0000" for seconds since 1970, in UTC.
std::string rfc5322Date(long long secondsSince1970);

// The subject as one header value: line breaks become blanks; anything
// beyond printable ASCII goes into UTF-8 encoded words, split between
// characters.
std::string encodeSubject(std::string subject);

// The file name as the parameter `attribute` (filename, name):
// `attribute="..."` for a plain printable ASCII name, else the RFC 2231
// form (UTF-8, percent-encoded, continued over folded lines) after a quoted
// fallback with every other byte as '_'. Never a raw CR, LF or quote.
std::string fileNameParameter(const std::string& attribute, const std::string& fileName);

std::string base64(const std::string& data);

// Quoted-printable (RFC 2045) of a text; its line breaks (LF or CR/LF)
// become CR/LF.
std::string quotedPrintable(const std::string& text);

}  // namespace sa::mail
