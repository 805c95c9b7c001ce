/*
 * Opens a message in the user's mail program by running an external command and judging how it
 * ends. send() checks the request, builds the argument list with arguments(), spawns the program
 * and polls it until it exits or the waiting time is up. An exit in time is turned into success or
 * a MailError with the reason; a program still running at the deadline counts as success, and a
 * background thread collects it later.
 */
#include "platform/mail/desktop.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

// Passed to the spawn calls so that the child inherits this process's environment, including what
// it needs to reach the desktop session.
extern char** environ;

namespace sa::mail {

namespace {

// xdg-email's documented exit codes.
std::string exitReason(int code) {
    switch (code) {
        case 1:
            return "it did not accept its arguments";
        case 2:
            return "it did not find a file to attach";
        case 3:
            return "it found no mail program to open (install or set up a mail program)";
        case 4:
            return "the mail program could not be started";
        case 5:
            return "it may not read a file to attach";
        default:
            return "it ended with exit code " + std::to_string(code);
    }
}

}  // namespace

DesktopMailSender::DesktopMailSender(std::string program, int waitSeconds)
    : program_(std::move(program)), waitSeconds_(waitSeconds) {}

std::vector<std::string> DesktopMailSender::arguments(const MailRequest& request) {
    std::vector<std::string> args = {"--subject", request.subject};
    if (!request.body.empty()) {
        args.push_back("--body");
        args.push_back(request.body);
    }
    for (const auto& path : request.attachments) {
        // Absolute, so that neither the mail program's working folder nor a
        // name starting with '-' can change which file is meant.
        std::error_code error;
        auto absolute = std::filesystem::absolute(path, error);
        args.push_back("--attach");
        // If no absolute path can be formed, the path goes out as it was given.
        args.push_back(error ? path : absolute.lexically_normal().string());
    }
    return args;
}

void DesktopMailSender::send(const MailRequest& request) {
    checkRequest(request);
    std::vector<std::string> args = arguments(request);
    // Holds bare pointers into program_ and args, so neither may change or go away before the
    // spawn call. The closing null pointer marks the end of the list.
    std::vector<char*> argv;
    argv.push_back(program_.data());
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    // The spawn functions return the error number instead of setting errno, so `rc` is what gets
    // tested and explained below.
    int rc = program_.find('/') == std::string::npos
                 ? posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ)
                 : posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc == ENOENT) {
        throw MailError("The mail program could not be opened: " + program_ +
                        " was not found (install the xdg-utils package).");
    }
    if (rc != 0) {
        throw MailError("The mail program could not be opened: " + program_ + ": " +
                        std::strerror(rc));
    }

    // The steady clock keeps the wait unaffected by changes to the system time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds_);
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 at once while the child runs, which leads on to the deadline test and
        // a 20 ms pause. The exit is tested first, so even a waiting time of 0 polls once.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            throw MailError("The mail program could not be opened: lost track of " + program_ +
                            ": " + std::strerror(errno));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Some mail programs stay in the foreground until the user closes
            // the message: it is open, which is all we asked for.
            std::thread([pid] {
                int ignored = 0;
                while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
                }
            }).detach();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return;
    }
    // Status 127 is how a spawn may report that the program could not be executed after the child
    // was already created, so it is handled before the program's own exit codes.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        throw MailError("The mail program could not be opened: " + program_ +
                        " could not be run (install the xdg-utils package).");
    }
    if (WIFEXITED(status)) {
        throw MailError("The mail program could not be opened: " + program_ + " failed, " +
                        exitReason(WEXITSTATUS(status)) + ".");
    }
    // Reached only when the child did not exit by itself; without WUNTRACED, waitpid reports ended
    // children only, so a signal ended it.
    throw MailError("The mail program could not be opened: " + program_ +
                    " was stopped by signal " + std::to_string(WTERMSIG(status)) + ".");
}

}  // namespace sa::mail
