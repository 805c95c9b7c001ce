// The composed message, byte for byte, and its encodings.
#include "platform/mail/mime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace sa::mail {
namespace {

// The file name a reader following RFC 2231 gets back from the value.
std::string decodedFileName(const std::string& value) {
    // Long values may be split into numbered pieces such as filename*0*= and filename*1*=. They
    // are joined in the order they appear, and a single filename*= goes the same way. The star in
    // the search keeps the quoted filename= out.
    std::string encoded;
    std::size_t at = 0;
    while ((at = value.find("filename*", at)) != std::string::npos) {
        at = value.find('=', at) + 1;
        std::size_t end = value.find(';', at);
        encoded += value.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    if (encoded.empty()) {
        // Without an extended form the quoted text is the whole name; 10 is the length of
        // filename=" with its opening quote.
        at = value.find("filename=\"") + 10;
        return value.substr(at, value.find('"', at) - at);
    }
    // The character set stands once, before the first piece. Its 7 characters are why decoding
    // starts at index 7.
    EXPECT_EQ(encoded.rfind("UTF-8''", 0), 0u) << value;
    std::string name;
    for (std::size_t i = 7; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            // "%0A" becomes the byte 10; the 2 added here and the loop's own step pass all three
            // characters.
            name += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            name += encoded[i];
        }
    }
    return name;
}

TEST(Mime, AFileNameNeverCarriesALineBreakOrAQuoteRaw) {
    struct Case {
        std::string name;
        std::string fallback;  // the quoted filename= text
        std::string decoded;   // what an RFC 2231 reader shows
    };
    // The fallback replaces byte by byte: CR and LF give two underscores, the two bytes of a UTF-8
    // u-umlaut also two, the three of the euro sign three. The lone byte FC is not valid UTF-8, so
    // its decoded form is the replacement character, EF BF BD.
    const Case cases[] = {
        {"SA_CustomerAnalysis2024_03_07 (copy).pdf", "SA_CustomerAnalysis2024_03_07 (copy).pdf",
         "SA_CustomerAnalysis2024_03_07 (copy).pdf"},
        {"a\r\nBcc: evil@example.com\r\n.pdf", "a__Bcc: evil@example.com__.pdf",
         "a\r\nBcc: evil@example.com\r\n.pdf"},
        {"q\"uote\\d.pdf", "q_uote_d.pdf", "q\"uote\\d.pdf"},
        {"M\xc3\xbcller 50%.pdf", "M__ller 50%.pdf", "M\xc3\xbcller 50%.pdf"},
        {"latin\xfc.pdf", "latin_.pdf", "latin\xef\xbf\xbd.pdf"},
        {"tab\there.csv", "tab_here.csv", "tab\there.csv"},
        {std::string(30, 'x') + "\xe2\x82\xac" + std::string(40, 'y') + "\n.xlsx",
         std::string(30, 'x') + "___" + std::string(40, 'y') + "_.xlsx",
         std::string(30, 'x') + "\xe2\x82\xac" + std::string(40, 'y') + "\n.xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string value = fileNameParameter("filename", c.name);
        // rfind with position 0 can match only at the start, so the quoted fallback has to come
        // before any extended form.
        EXPECT_EQ(value.rfind("filename=\"" + c.fallback + "\"", 0), 0u) << value;
        EXPECT_EQ(decodedFileName(value), c.decoded) << value;
        // Line breaks only as short folds, quotes only around the fallback.
        std::istringstream lines(value);
        std::string line;
        for (bool first = true; std::getline(lines, line); first = false) {
            // Stops the test here, because front() and back() below need at least one character.
            ASSERT_FALSE(line.empty());
            if (!first) {
                // A continuation line has to begin with white space, or a mail reader takes it for
                // a new header.
                EXPECT_EQ(line.front(), ' ') << value;
            }
            // getline leaves the CR of a fold on the line. Just one is removed, so a stray second
            // CR is still caught below.
            if (line.back() == '\r')
                line.pop_back();
            EXPECT_EQ(line.find('\r'), std::string::npos) << value;
            // The first line carries the unfolded fallback and may be long; the folded ones keep
            // to the 78 characters that RFC 5322 recommends.
            EXPECT_LE(line.size(), first ? 900u : 78u) << value;
        }
        EXPECT_EQ(std::count(value.begin(), value.end(), '"'), 2) << value;
    }
}

TEST(Mime, QuotedPrintableKeepsTextReadableAndLinesShort) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // A space or tab at a line's end is encoded because transport may strip it, and LF and CR/LF
    // both come out as CR/LF. Lines hold at most 76 characters: 75 x plus the soft break "=" fill
    // one. After 74 x the three characters of "=3D" would reach 77, so the break comes before them
    // and never inside.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"a=b", "a=3Db"},
        {"trailing \nline\t\r\nend ", "trailing=20\r\nline=09\r\nend=20"},
        {"f\xc3\xbcr", "f=C3=BCr"},
        {"bell\x07", "bell=07"},
        {std::string(80, 'x'), std::string(75, 'x') + "=\r\n" + std::string(5, 'x')},
        {std::string(74, 'x') + "=", std::string(74, 'x') + "=\r\n=3D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quotedPrintable(c.text), c.encoded);
    }
}

TEST(Mime, SubjectIsOneHeaderLine) {
    struct Case {
        std::string subject;
        std::string encoded;
    };
    // CR and LF each become a space, so "Bcc:" stays plain text within the subject. Other than
    // ASCII turns the subject into a base64 encoded word: the bytes 66 C3 BC 72 give ZsO8cg==. The
    // invalid byte FF is first replaced by EF BF BD, which gives 77+9.
    const Case cases[] = {
        {"Customer Analysis Report", "Customer Analysis Report"},
        {"Report\r\nBcc: evil@example.com", "Report  Bcc: evil@example.com"},
        {"f\xc3\xbcr", "=?UTF-8?B?ZsO8cg==?="},
        {"\xff", "=?UTF-8?B?77+9?="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        EXPECT_EQ(encodeSubject(c.subject), c.encoded);
    }
}

TEST(Mime, DatesAreUtc) {
    EXPECT_EQ(rfc5322Date(0), "Thu, 01 Jan 1970 00:00:00 +0000");
    // 1798092455 is 20811 whole days and 22055 seconds, and 22055 seconds are 6:07:35. A local
    // time zone would shift the result.
    EXPECT_EQ(rfc5322Date(1798092455), "Thu, 24 Dec 2026 06:07:35 +0000");
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(Mime, ComposesTheWholeMessage) {
    MimeMessage message;
    message.date = "Thu, 07 Mar 2024 10:00:00 +0000";
    message.from = "reports@example.com";
    message.to = {"owner@example.com", "clerk@example.com"};
    message.subject = "Customer Analysis Report";
    // The second line of the body equals the boundary marker. Quoted-printable turns its "=" into
    // "=3D", so a reader can't mistake it for the end of the part.
    message.body = "Attached.\n--=_SA_part_boundary\n";
    // The explicit length of 6 is needed because the text has a NUL inside, where a plain C string
    // would end.
    message.attachments = {{"ca.pdf", "application/pdf", std::string("%PDF\0\xff", 6)},
                           {"ca\n.csv", "text/csv; charset=utf-8", std::string(60, 'a')}};
    // The 60 letters make 80 base64 characters: 19 groups of 4 fill a line of 76 and the last
    // group gets its own. The empty line after the text part arises because the body ends with
    // CR/LF and the next marker brings another.
    EXPECT_EQ(composeMessage(message),
              "Date: Thu, 07 Mar 2024 10:00:00 +0000\r\n"
              "From: reports@example.com\r\n"
              "To: owner@example.com, clerk@example.com\r\n"
              "Subject: Customer Analysis Report\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: multipart/mixed; boundary=\"=_SA_part_boundary\"\r\n"
              "\r\n"
              "--=_SA_part_boundary\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n"
              "\r\n"
              "Attached.\r\n"
              "--=3D_SA_part_boundary\r\n"
              "\r\n"
              "--=_SA_part_boundary\r\n"
              "Content-Type: application/pdf; name=\"ca.pdf\"\r\n"
              "Content-Disposition: attachment; filename=\"ca.pdf\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "\r\n"
              "JVBERgD/\r\n"
              "--=_SA_part_boundary\r\n"
              "Content-Type: text/csv; charset=utf-8; name=\"ca_.csv\";\r\n"
              " name*=UTF-8''ca%0A.csv\r\n"
              "Content-Disposition: attachment; filename=\"ca_.csv\";\r\n"
              " filename*=UTF-8''ca%0A.csv\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "\r\n" +
                  repeated("YWFh", 19) +
                  "\r\n"
                  "YWFh\r\n"
                  "--=_SA_part_boundary--\r\n");
}

}  // namespace
}  // namespace sa::mail
