#pragma once
// The desktop face's mail: opens the user's mail program with a new message
// holding the subject, the body and the attachments, for the user to address
// and send. Runs `xdg-email --subject TITLE [--body TEXT] --attach PATH ...`
// (xdg-utils), found on PATH; each value is its own argument, no shell is
// involved, so a path with blanks or quotes arrives as it is.
#include <string>

#include "platform/mail/mail.h"

namespace sa::mail {

class DesktopMailSender : public MailSender {
  public:
    // `program` is looked up on PATH unless it holds a '/'.
    explicit DesktopMailSender(std::string program = "xdg-email", int waitSeconds = 30);

    // Checks the request, then runs the program with absolute paths and waits
    // for it. Throws MailError when the program is missing, cannot start or
    // reports a failure (its exit code explained). A mail program that is
    // still open after `waitSeconds` counts as opened; it is left running.
    void send(const MailRequest& request) override;

    // The argument vector `send` runs (without the program itself).
    static std::vector<std::string> arguments(const MailRequest& request);

  private:
    std::string program_;
    int waitSeconds_;
};

}  // namespace sa::mail
