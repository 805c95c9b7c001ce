#pragma once
// Unattended mail through an SMTP server (batch `--email`), with libcurl.
//
// Settings come from the settings file's [Email] section, handed over as a
// plain key/value map (keys are matched without regard to case):
//
//   Server=smtps://mail.example.com:465   implicit TLS, or
//   Server=smtp://mail.example.com:587    STARTTLS, required (the default)
//   From=reports@example.com              the sender (envelope and header)
//   To=a@example.com, b@example.com       one or more recipients, comma separated
//   User=reports@example.com              log-in name; empty: no log-in
//   PasswordFile=/home/me/.sa-smtp        file holding the password (first line)
//   AllowPlain=1                          plain SMTP without TLS; loopback only
//   CaFile=/etc/ssl/my-ca.pem             extra CA bundle for the server's certificate
//   ConnectTimeout=20                     seconds to connect (default 20)
//   Timeout=300                           seconds for the whole transfer (default 300)
//
// Rules, each checked before any connection is made:
// - TLS with a verified certificate (peer and host name) is used whenever a
//   password is sent, and by default always: smtps://, or smtp:// with
//   STARTTLS required.
// - Plain SMTP only with AllowPlain=1 AND a loopback server (127.0.0.0/8,
//   ::1, localhost), and never with a log-in. Even then a socket is opened
//   only to a loopback address.
// - The password comes from the environment (SA_SMTP_PASSWORD, which wins)
//   or from PasswordFile, which must be a regular file of the user that no
//   one else may read or write (chmod 600). A Password= key in the settings
//   is refused, as is a password inside the Server address.
// - The password never appears in an error text, and curl prints nothing.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/mail.h"

namespace sa::mail {

struct SmtpSettings {
    std::string server;
    std::string from;
    std::vector<std::string> to;
    std::string user;
    std::string passwordFile;
    std::string caFile;
    bool allowPlain = false;
    long connectTimeoutSeconds = 20;
    long timeoutSeconds = 300;

    // Fills the settings from the [Email] section's keys. Throws MailError
    // naming the key for a missing or malformed value and for Password=.
    static SmtpSettings fromValues(const std::map<std::string, std::string>& values);
    // The same, asking `lookup` for each key (nullopt when it is missing).
    // `keys` lists every key present, so that Password= is found; leave it
    // empty when the source cannot list its keys.
    static SmtpSettings fromLookup(
        const std::function<std::optional<std::string>(const std::string&)>& lookup,
        const std::vector<std::string>& keys = {});
};

// Where the sender finds environment variables (getenv by default).
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvironmentLookup processEnvironment();

// The password for `settings`: SA_SMTP_PASSWORD when set and not empty,
// else the first line of PasswordFile, else nullopt. Throws MailError when
// the password file is unsafe or unreadable (saying why) or empty.
std::optional<std::string> findPassword(const SmtpSettings& settings,
                                        const EnvironmentLookup& environment);

// True for 127.0.0.0/8, ::1 (with or without brackets) and "localhost".
// Names are not resolved.
bool isLoopbackHost(const std::string& host);

class SmtpMailSender : public MailSender {
  public:
    explicit SmtpMailSender(SmtpSettings settings,
                            EnvironmentLookup environment = processEnvironment());

    // Checks the request and every rule above, then sends one message: a
    // text part with the body and each attachment as a base64 part typed by
    // its extension, subject = the request's subject. Throws MailError on a
    // refusal or when the server does not take the message.
    void send(const MailRequest& request) override;

  private:
    SmtpSettings settings_;
    EnvironmentLookup environment_;
};

}  // namespace sa::mail
