#pragma once
// Sending a report by e-mail (EmailSendDocument).
//
// A MailRequest names what to send; a MailSender sends it. Two senders:
// - DesktopMailSender (desktop.h) opens the user's mail program with the
//   files attached, for the user to address and send;
// - SmtpMailSender (smtp.h) sends it unattended through an SMTP server, for
//   batch runs.
// A report that wrote a folder (HTML) is attached as one zip (zip.h).
//
// Nothing here shows anything: every failure is a MailError whose what() is
// a sentence a user can act on (which file, which setting, what to do). The
// caller shows it. No message ever holds a password.
#include <stdexcept>
#include <string>
#include <vector>

namespace sa::mail {

class MailError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct MailRequest {
    std::string subject;                   // the report title
    std::string body;                      // may be empty
    std::vector<std::string> attachments;  // files this run wrote; at least one
};

// Throws MailError unless the request has at least one attachment and each
// names an existing regular file ("Nothing to send: ..." or "The file to
// attach does not exist: PATH"). Both senders call it before anything else,
// so a run that wrote nothing sends nothing.
void checkRequest(const MailRequest& request);

// The MIME type for a file by its extension, case-insensitive: pdf, html/htm,
// zip, xml, txt, xlsx, csv, png; "application/octet-stream" for the rest.
// Text types carry "; charset=utf-8", as the reports write UTF-8.
std::string contentTypeFor(const std::string& path);

class MailSender {
  public:
    virtual ~MailSender() = default;
    // Sends (or hands to the mail program) the request; returns once done.
    // Throws MailError with a user-readable text on any failure.
    virtual void send(const MailRequest& request) = 0;
};

}  // namespace sa::mail
