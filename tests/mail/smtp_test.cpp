#include "platform/mail/smtp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>

#include "mail/helpers.h"
#include "mail/smtp_stand_in.h"

namespace sa::mail {
namespace {

using test::binaryBytes;
using test::decodeBase64;
using test::multipartParts;
using test::readFile;
using test::SmtpMessage;
using test::SmtpStandIn;
using test::splitHeaders;
using test::TempFolder;
using test::writeFile;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Error texts are searched for this value, so it must stay a string that ordinary wording could
// not contain by chance.
const std::string kPassword = "s3cret-Pa55word";

// Answers for SA_SMTP_PASSWORD alone. An empty optional means the variable is unset, while ""
// means it is set but empty, and the password tests use both. The lambda holds its own copy of the
// password, so it may outlive this call.
EnvironmentLookup environmentWith(std::optional<std::string> password) {
    return [password](const std::string& name) -> std::optional<std::string> {
        if (name == "SA_SMTP_PASSWORD") {
            return password;
        }
        return std::nullopt;
    };
}

std::map<std::string, std::string> plainSettings(const SmtpStandIn& server) {
    return {{"Server", server.url()},
            {"From", "reports@example.com"},
            {"To", "owner@example.com, clerk@example.com"},
            {"AllowPlain", "1"},
            {"ConnectTimeout", "5"},
            {"Timeout", "20"}};
}

TEST(SmtpMailSender, DeliversTheReportWithItsAttachment) {
    TempFolder folder;
    // The space and the parentheses cannot stand bare in a MIME parameter, so this name shows that
    // the sender quotes it.
    std::string pdf = folder / "SA_CustomerAnalysis2024_03_07 (copy).pdf";
    // Binary content of this size grows to 93336 base64 characters (23334 groups of 4) before line
    // breaks, so the comparison below covers an encoding that spans many lines.
    std::string bytes = binaryBytes(70000);
    writeFile(pdf, bytes);
    std::string csv = folder / "lines.csv";
    // A line holding a single dot ends the data phase in SMTP. Both this file and the body below
    // contain one, and the message must still arrive in full.
    writeFile(csv, "CUSNO,NAME\r\n1,Acme\r\n.\r\n");

    SmtpStandIn server;
    // The {} becomes an empty optional, so no password is set; with no User either, the mail goes
    // out without a log-in.
    SmtpMailSender sender(SmtpSettings::fromValues(plainSettings(server)), environmentWith({}));
    sender.send({"Customer Analysis Report", "The report of today.\r\n.\r\nEnd.", {pdf, csv}});

    auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& message = messages[0];
    // The envelope addresses are recorded with their angle brackets, unlike the From and To
    // headers checked further down.
    EXPECT_EQ(message.mailFrom, "<reports@example.com>");
    // The single To setting is split at the comma into one envelope recipient per address, in the
    // order written.
    EXPECT_EQ(message.recipients,
              (std::vector<std::string>{"<owner@example.com>", "<clerk@example.com>"}));

    auto top = splitHeaders(message.data);
    EXPECT_EQ(top.header("Subject"), "Customer Analysis Report");
    EXPECT_EQ(top.header("From"), "reports@example.com");
    EXPECT_EQ(top.header("To"), "owner@example.com, clerk@example.com");
    EXPECT_THAT(top.header("Content-Type"), HasSubstr("multipart/mixed"));

    auto parts = multipartParts(top);
    // One part for the text and one for each of the two attachments. A message cut short at the
    // lone dot in the body would not give three.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_THAT(parts[0].header("Content-Type"), HasSubstr("text/plain"));
    EXPECT_THAT(parts[0].body, HasSubstr("The report of today."));

    // Compared as a whole, so an additional parameter or a missing quote fails here, whereas the
    // looser HasSubstr checks would let it through.
    EXPECT_EQ(parts[1].header("Content-Type"),
              "application/pdf; name=\"SA_CustomerAnalysis2024_03_07 (copy).pdf\"");
    EXPECT_EQ(parts[1].header("Content-Transfer-Encoding"), "base64");
    EXPECT_THAT(parts[1].header("Content-Disposition"),
                HasSubstr("filename=\"SA_CustomerAnalysis2024_03_07 (copy).pdf\""));
    // Decoding and comparing all the bytes catches loss or newline conversion that a look at the
    // headers would miss.
    EXPECT_EQ(decodeBase64(parts[1].body), bytes);

    EXPECT_THAT(parts[2].header("Content-Type"), HasSubstr("text/csv"));
    EXPECT_EQ(decodeBase64(parts[2].body), readFile(csv));
}

// Mails one small PDF named `fileName` through a fresh stand-in; what it took.
std::vector<SmtpMessage> sendOnePdf(const std::string& subject, const std::string& fileName) {
    TempFolder folder;
    std::string pdf = folder / fileName;
    writeFile(pdf, "%PDF-1.4\n");
    SmtpStandIn server;
    SmtpMailSender sender(SmtpSettings::fromValues(plainSettings(server)), environmentWith({}));
    // The body is empty but still travels as a part of its own, which is why a caller counts two
    // parts for one attachment.
    sender.send({subject, "", {pdf}});
    return server.messages();
}

// The subject mixes UTF-8 letters with a line break followed by what looks like a Bcc header.
// Encoding the whole value as a base64 encoded-word leaves no raw line break, so the text after it
// stays inside Subject.
TEST(SmtpMailSender, EncodesASubjectBeyondAscii) {
    auto messages =
        sendOnePdf("Kundenanalyse f\xc3\xbcr M\xc3\xa4rz\r\nBcc: evil@example.com", "r.pdf");
    ASSERT_EQ(messages.size(), 1u);
    auto top = splitHeaders(messages[0].data);
    std::string subject = top.header("Subject");
    EXPECT_THAT(subject, HasSubstr("=?UTF-8?B?"));
    EXPECT_EQ(top.header("Bcc"), "");
    // The two addresses of plainSettings; a third would mean that the Bcc text had become a
    // recipient.
    EXPECT_EQ(messages[0].recipients.size(), 2u);
}

// A file name can hold anything Linux allows: it reaches the server only
// inside the encoded Content-Disposition, adding no header of its own.
TEST(SmtpMailSender, AFileNameAddsNoHeaderLines) {
    // The expected text is the extended parameter form: a star after the parameter name, the
    // character set, two apostrophes, then the value with special bytes percent-encoded.
    struct Case {
        std::string name;
        std::string encoded;
    };
    // In the first name the newline becomes %0A, the colon %3A, the space %20 and the at sign %40,
    // while letters and dots stay as they are. The second adds the carriage return as %0D and a
    // blank line, which unencoded would end the part's headers early. The third has quotes that
    // would otherwise close a quoted parameter.
    const Case cases[] = {
        {"ca\nBcc: evil@example.com.pdf", "filename*=UTF-8''ca%0ABcc%3A%20evil%40example.com.pdf"},
        {"ca\r\nX-Evil: 1\r\n\r\nbody.pdf",
         "filename*=UTF-8''ca%0D%0AX-Evil%3A%201%0D%0A%0D%0Abody.pdf"},
        {"\"quoted\".pdf", "filename*=UTF-8''%22quoted%22.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto messages = sendOnePdf("Customer Analysis Report", c.name);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].recipients.size(), 2u);
        auto top = splitHeaders(messages[0].data);
        EXPECT_EQ(top.header("Bcc"), "");
        auto parts = multipartParts(top);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[1].header("X-Evil"), "");
        EXPECT_EQ(parts[1].header("Bcc"), "");
        // Besides the encoded form there is a plain quoted name, so two forms of the name stand
        // side by side in the part's headers.
        EXPECT_THAT(parts[1].header("Content-Type"), StartsWith("application/pdf; name=\""));
        EXPECT_THAT(parts[1].headers, HasSubstr(c.encoded));
        // The same encoded value is expected for the name parameter of Content-Type. Replacing
        // "filename" gives " name*=UTF-8''..."; the leading space matters, because "name*=" alone
        // would also match inside "filename*=" and prove nothing.
        std::string named = c.encoded;
        named.replace(0, std::string("filename").size(), " name");
        EXPECT_THAT(parts[1].headers, HasSubstr(named));
        EXPECT_EQ(decodeBase64(parts[1].body), "%PDF-1.4\n");
    }
}

// STARTTLS is required unless plain SMTP is asked for: the stand-in offers
// none, so nothing is sent, and the log-in never happens.
TEST(SmtpMailSender, RequiresTlsByDefaultAndNeverLogsInWithoutIt) {
    TempFolder folder;
    std::string pdf = folder / "r.pdf";
    writeFile(pdf, "%PDF-1.4\n");
    SmtpStandIn server;
    auto values = plainSettings(server);
    // With the key gone the default applies, which demands TLS.
    values.erase("AllowPlain");
    // A user together with a password gives the sender a log-in to attempt, so the missing AUTH
    // command below means something.
    values["User"] = "reports";
    SmtpMailSender sender(SmtpSettings::fromValues(values), environmentWith(kPassword));
    try {
        sender.send({"Customer Analysis Report", "", {pdf}});
        FAIL() << "sent without TLS";
    } catch (const MailError& error) {
        EXPECT_THAT(error.what(), HasSubstr("does not offer TLS"));
        EXPECT_THAT(error.what(), Not(HasSubstr(kPassword)));
    }
    EXPECT_TRUE(server.messages().empty());
    // The recorded commands show what was really said to the server, so a log-in tried before the
    // TLS check would be caught even though no message was delivered.
    for (const auto& command : server.commands()) {
        EXPECT_THAT(command, Not(HasSubstr("AUTH")));
    }
}

TEST(SmtpMailSender, ATlsFailureNamesTheServerButNotThePassword) {
    TempFolder folder;
    std::string pdf = folder / "r.pdf";
    writeFile(pdf, "%PDF-1.4\n");
    SmtpStandIn server;
    auto values = plainSettings(server);
    values.erase("AllowPlain");
    // With the smtps scheme the TLS handshake starts as soon as the connection opens, so this
    // fails at another point than the missing STARTTLS offer in the test above.
    values["Server"] = server.url("smtps");
    values["User"] = kPassword;  // even a password typed as the user name is scrubbed
    SmtpMailSender sender(SmtpSettings::fromValues(values), environmentWith(kPassword));
    try {
        sender.send({"Customer Analysis Report", "", {pdf}});
        FAIL() << "sent over a server that speaks no TLS";
    } catch (const MailError& error) {
        EXPECT_THAT(
            error.what(),
            HasSubstr("through 127.0.0.1: the secure connection (TLS) could not be set up"));
        EXPECT_THAT(error.what(), Not(HasSubstr(kPassword)));
    }
    EXPECT_TRUE(server.messages().empty());
}

// Every refusal happens before a connection is made, and none repeats the
// password.
TEST(SmtpMailSender, Refusals) {
    // Report attaches a file that exists, None attaches nothing, and Missing attaches a path that
    // is never created.
    enum class Files { Report, None, Missing };
    struct Case {
        const char* name;
        std::map<std::string, std::string> changes;  // over plainSettings; "" removes
        std::optional<std::string> environmentPassword;
        int passwordFileMode;  // 0: no password file
        Files files;
        std::string expected;
    };
    // Each row changes the baseline, in which AllowPlain is 1. Rows about the password file or a
    // missing password drop AllowPlain and switch to smtps, since otherwise the rule against
    // passwords over plain SMTP would be the one to answer. The two rows about attachments set a
    // password but no User, and expect the attachment to be the reason given.
    const std::vector<Case> cases = {
        {"password with plain SMTP",
         {{"User", "reports"}},
         kPassword,
         0,
         Files::Report,
         "A password is never sent without TLS"},
        {"password file with plain SMTP",
         {{"User", "reports"}},
         std::nullopt,
         0600,
         Files::Report,
         "A password is never sent without TLS"},
        {"plain SMTP to a non-loopback address",
         {{"Server", "smtp://192.0.2.25:25"}},
         std::nullopt,
         0,
         Files::Report,
         "allowed only to a server on this computer"},
        {"plain SMTP to a host name",
         {{"Server", "smtp://mail.example.com:25"}},
         std::nullopt,
         0,
         Files::Report,
         "not to mail.example.com"},
        {"password in the settings file",
         {{"Password", kPassword}, {"User", "reports"}},
         std::nullopt,
         0,
         Files::Report,
         "holds a password (Password=)"},
        {"password key in another case",
         {{"password", kPassword}},
         std::nullopt,
         0,
         Files::Report,
         "remove that line"},
        {"password in the server address",
         {{"Server", "smtps://reports:" + kPassword + "@127.0.0.1:465"}},
         std::nullopt,
         0,
         Files::Report,
         "holds a user name or password"},
        {"world-readable password file",
         {{"User", "reports"}, {"AllowPlain", ""}, {"Server", "@SMTPS@"}},
         std::nullopt,
         0644,
         Files::Report,
         "other users (mode 0644): allow only its owner with chmod 600"},
        {"group-readable password file",
         {{"User", "reports"}, {"AllowPlain", ""}, {"Server", "@SMTPS@"}},
         std::nullopt,
         0640,
         Files::Report,
         "(mode 0640)"},
        {"user without a password",
         {{"User", "reports"}, {"AllowPlain", ""}, {"Server", "@SMTPS@"}},
         std::nullopt,
         0,
         Files::Report,
         "No password for the mail server's user reports"},
        {"no attachment", {}, kPassword, 0, Files::None, "Nothing to send"},
        {"missing file", {}, kPassword, 0, Files::Missing, "does not exist: "},
        {"not a mail server address",
         {{"Server", "http://127.0.0.1:80"}},
         std::nullopt,
         0,
         Files::Report,
         "must start with smtps:// or smtp://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        SmtpStandIn server;
        auto values = plainSettings(server);
        for (const auto& [key, value] : c.changes) {
            if (value.empty()) {
                values.erase(key);
            } else {
                values[key] = value == "@SMTPS@" ? server.url("smtps") : value;
            }
        }
        if (c.passwordFileMode != 0) {
            std::string file = folder / "smtp password";
            writeFile(file, kPassword + "\n");
            // The mode is set explicitly after writing because the mode of a new file depends on
            // the process's umask, and the cases need exactly 0600, 0640 or 0644.
            ASSERT_EQ(chmod(file.c_str(), static_cast<mode_t>(c.passwordFileMode)), 0);
            values["PasswordFile"] = file;
        }
        MailRequest request{"Customer Analysis Report", "", {}};
        std::string missing = folder / "SA_CustomerAnalysis2024_03_07.pdf";
        if (c.files == Files::Report) {
            request.attachments.push_back(folder / "report.pdf");
            writeFile(request.attachments.back(), "%PDF-1.4\n");
        } else if (c.files == Files::Missing) {
            request.attachments.push_back(missing);
        }
        try {
            // Reading the settings and building the sender stay inside the try, because a refusal
            // may come from either of them as well as from send.
            SmtpMailSender sender(SmtpSettings::fromValues(values),
                                  environmentWith(c.environmentPassword));
            sender.send(request);
            ADD_FAILURE() << "not refused";
        } catch (const MailError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.expected));
            EXPECT_THAT(error.what(), Not(HasSubstr(kPassword)));
            if (c.files == Files::Missing) {
                EXPECT_THAT(error.what(), HasSubstr(missing));
            }
        }
        // Being refused is not enough: a count of zero shows that the sender did not contact the
        // server first.
        EXPECT_EQ(server.connections(), 0);
    }
}

TEST(SmtpSettings, ReadsTheEmailSection) {
    auto settings = SmtpSettings::fromValues({{"server", " smtps://mail.example.com:465 "},
                                              {"FROM", "reports@example.com"},
                                              {"To", "a@example.com,, b@example.com ,"},
                                              {"User", "reports"},
                                              {"PasswordFile", "/home/me/.sa-smtp"},
                                              {"AllowPlain", "0"},
                                              {"Timeout", "60"}});
    EXPECT_EQ(settings.server, "smtps://mail.example.com:465");
    EXPECT_EQ(settings.from, "reports@example.com");
    EXPECT_EQ(settings.to, (std::vector<std::string>{"a@example.com", "b@example.com"}));
    EXPECT_EQ(settings.user, "reports");
    EXPECT_EQ(settings.passwordFile, "/home/me/.sa-smtp");
    EXPECT_FALSE(settings.allowPlain);
    EXPECT_EQ(settings.connectTimeoutSeconds, 20);
    EXPECT_EQ(settings.timeoutSeconds, 60);

    std::map<std::string, std::string> section = {{"Server", "smtp://localhost:2525"},
                                                  {"From", "r@example.com"},
                                                  {"To", "o@example.com"},
                                                  {"AllowPlain", "1"}};
    // The map lookup is case-sensitive, so fromLookup has to ask for the keys exactly as spelled
    // here; a nullopt answer stands for a key that is not set.
    auto looked =
        SmtpSettings::fromLookup([&](const std::string& key) -> std::optional<std::string> {
            auto found = section.find(key);
            return found == section.end() ? std::nullopt : std::optional(found->second);
        });
    EXPECT_TRUE(looked.allowPlain);
    EXPECT_EQ(looked.to, std::vector<std::string>{"o@example.com"});
}

TEST(SmtpSettings, RefusesBadValuesNamingTheKey) {
    const std::map<std::string, std::string> good = {
        {"Server", "smtps://mail.example.com"}, {"From", "r@example.com"}, {"To", "o@example.com"}};
    struct Case {
        const char* name;
        std::string key;
        std::string value;  // "" removes the key
        std::string expected;
    };
    // The recipient " , " consists of blanks and a separator, so it yields no address and gets the
    // same message as an absent To. The other rows check that a value that is present but
    // malformed is reported under its key.
    const std::vector<Case> cases = {
        {"no server", "Server", "", "setting Server is missing"},
        {"server without scheme", "Server", "mail.example.com", "setting Server"},
        {"no sender", "From", "", "setting From is missing"},
        {"sender with a header", "From", "r@example.com\r\nBcc: x@example.com", "setting From"},
        {"no recipient", "To", " , ", "setting To is missing"},
        {"recipient with brackets", "To", "o@example.com, <x@example.com>", "setting To"},
        {"flag not 0 or 1", "AllowPlain", "maybe", "setting AllowPlain must be 0 or 1"},
        {"timeout not a number", "Timeout", "soon", "setting Timeout must be a number"},
        {"timeout zero", "ConnectTimeout", "0", "setting ConnectTimeout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto values = good;
        if (c.value.empty()) {
            values.erase(c.key);
        } else {
            values[c.key] = c.value;
        }
        try {
            // The result is dropped because fromValues itself must throw; no sender is built that
            // could do the checking later.
            SmtpSettings::fromValues(values);
            ADD_FAILURE() << "accepted";
        } catch (const MailError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.expected));
        }
    }
}

TEST(FindPassword, EnvironmentFirstThenAPrivateFile) {
    TempFolder folder;
    std::string file = folder / "password";
    // The password is the first line without its ending, so the carriage return has to go too and
    // the second line must be ignored.
    writeFile(file, kPassword + "\r\nsecond line\n");
    // The mode must keep out group and others, or the file is refused, as the Refusals cases show.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    SmtpSettings settings;
    settings.passwordFile = file;
    EXPECT_EQ(findPassword(settings, environmentWith("from-env")), "from-env");
    // An empty variable counts as unset, so the search moves on to the file instead of returning
    // an empty password.
    EXPECT_EQ(findPassword(settings, environmentWith("")), kPassword);
    EXPECT_EQ(findPassword(settings, environmentWith({})), kPassword);
    settings.passwordFile.clear();
    // Neither source configured is a normal answer, not an error. A file that is named but absent,
    // or whose first line is empty, does throw below.
    EXPECT_EQ(findPassword(settings, environmentWith({})), std::nullopt);

    settings.passwordFile = folder / "absent";
    EXPECT_THROW(findPassword(settings, environmentWith({})), MailError);
    writeFile(file, "\n");
    settings.passwordFile = file;
    EXPECT_THROW(findPassword(settings, environmentWith({})), MailError);
}

TEST(IsLoopbackHost, OnlyThisComputer) {
    struct Case {
        const char* host;
        bool loopback;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", true},
        {"127.255.3.9", true},
        {"localhost", true},
        {"LocalHost", true},
        {"::1", true},
        {"[::1]", true},
        {"::ffff:127.0.0.1", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"0.0.0.0", false},
        {"::", false},
        {"mail.example.com", false},
        {"localhost.example.com", false},
        {"127.0.0.1.example.com", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(isLoopbackHost(c.host), c.loopback);
    }
}

}  // namespace
}  // namespace sa::mail
