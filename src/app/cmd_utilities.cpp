// `sa reset-totals [--yes]` and `sa reindex [--yes]`: the housekeeping
// utilities on the batch face. Without --yes the command shows the window's
// texts and asks on the terminal before it presses "OK", and asks each
// question there; an answer other than y or yes is No, and no answer (the
// input ended) fails the run.
#include <cctype>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>

#include "app/command.h"
#include "app/module_host.h"
#include "platform/window/batch.h"

namespace sa::app {
namespace {

class UtilityFace : public window::BatchBackend {
  public:
    UtilityFace(bool yes, std::set<std::string> failureTexts)
        : BatchBackend(options(yes)), yes_(yes), failureTexts_(std::move(failureTexts)) {}

    window::WindowHandle open(const window::WindowDesc& shown, const window::WindowState& state,
                              window::WindowHandle parent,
                              const std::optional<WindowGeometry>& restored) override {
        window::WindowHandle handle = BatchBackend::open(shown, state, parent, restored);
        std::lock_guard lock(mutex_);
        windows_[handle] = shown;
        return handle;
    }

    void close(window::WindowHandle handle) override {
        {
            std::lock_guard lock(mutex_);
            windows_.erase(handle);
        }
        BatchBackend::close(handle);
    }

    window::Event waitEvent(window::WindowHandle handle, window::WindowState& state) override {
        window::Event event = BatchBackend::waitEvent(handle, state);
        if (yes_ || event.kind != window::EventKind::Accepted)
            return event;
        window::WindowDesc shown;
        {
            std::lock_guard lock(mutex_);
            auto found = windows_.find(handle);
            if (found == windows_.end())
                return event;
            shown = found->second;
        }
        const window::Control* ok = shown.okControl();
        if (!ok || event.control != ok->id)
            return event;
        std::fprintf(stderr, "%s\n", shown.caption.c_str());
        for (const auto& control : shown.controls) {
            if (control.kind == window::ControlKind::Text && !control.text.empty())
                std::fprintf(stderr, "  %s\n", control.text.c_str());
        }
        if (askTerminal("Press " + plain(ok->text) + "?"))
            return event;
        if (const window::Control* exit = shown.exitControl())
            event.control = exit->id;
        else
            event.kind = window::EventKind::CloseWindow;
        return event;
    }

    window::Button message(const window::MessageDesc& message,
                           window::WindowHandle parent) override {
        if (message.question() && !yes_ && message.buttons & unsigned(window::Button::Yes)) {
            std::fprintf(stderr, "%s: %s\n", plain(message.caption).c_str(),
                         plain(message.text).c_str());
            return askTerminal("Yes or No?") ? window::Button::Yes : window::Button::No;
        }
        if (!message.question() && failureTexts_.count(message.sourceText)) {
            std::lock_guard lock(mutex_);
            failed_ = true;
        }
        return BatchBackend::message(message, parent);
    }

    bool failedRun() const {
        std::lock_guard lock(mutex_);
        return failed_ || failed();
    }

  private:
    static window::BatchOptions options(bool yes) {
        window::BatchOptions batch;
        batch.yesToAll = yes;
        return batch;
    }

    static std::string plain(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c != '&')
                out += c;
        }
        return out;
    }

    // No answer at all (standard input ended) is a No that fails the run,
    // as an unanswered question does on the batch face.
    bool askTerminal(const std::string& prompt) {
        std::fprintf(stderr, "%s [y/N] ", prompt.c_str());
        std::fflush(stderr);
        std::string line;
        if (!std::getline(std::cin, line)) {
            std::fprintf(stderr, "no answer (give --yes to answer without a terminal)\n");
            std::lock_guard lock(mutex_);
            failed_ = true;
            return false;
        }
        for (auto& c : line)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return line == "y" || line == "yes";
    }

    bool yes_;
    std::set<std::string> failureTexts_;
    mutable std::mutex mutex_;
    std::map<window::WindowHandle, window::WindowDesc> windows_;
    bool failed_ = false;
};

// Runs one utility through the module; 1 when it reported an error or did
// not run.
int runUtility(const GlobalOptions& global, const std::string& procedure, bool yes,
               std::set<std::string> failureTexts) {
    UtilityFace face(yes, std::move(failureTexts));
    try {
        ModuleHost host;
        host.runToEnd(global, face, procedure);
    } catch (const HostError& error) {
        std::fprintf(stderr, "Error: %s\n", error.what());
        return kExitError;
    }
    return face.failedRun() ? kExitError : kExitOk;
}

void setupResetTotals(CLI::App& root, Invocation& invocation) {
    static bool yes = false;
    auto* cmd = root.add_subcommand(
        "reset-totals", "Reset ALL Totals: rewrite every invoice header (only for testing)");
    cmd->add_flag("--yes", yes, "Press OK without asking");
    cmd->callback([&invocation] {
        invocation.run = [&invocation] {
            // Information messages that still mean nothing was done: the reset's
            // text for a rolled-back run, until the host link reports outcomes.
            return runUtility(invocation.global, "WIN_RESETTOTALS", yes,
                              {"Rolling Back Lock: User"});
        };
    });
}

void setupReindex(CLI::App& root, Invocation& invocation) {
    static bool yes = false;
    auto* cmd = root.add_subcommand("reindex", "Rebuild the data files' keys and compress them");
    cmd->add_flag("--yes", yes, "Press OK and answer Yes to both questions without asking");
    cmd->callback([&invocation] {
        invocation.run = [&invocation] {
            return runUtility(invocation.global, "WIN_REINDEX", yes, {});
        };
    });
}

}  // namespace

SA_COMMAND(420, setupResetTotals);
SA_COMMAND(430, setupReindex);

}  // namespace sa::app
