#include "utilities/reindex.h"

#include <mutex>
#include <optional>

#include "data/company.h"
#include "data/record.h"
#include "platform/core/threads.h"
#include "utilities/texts.h"

namespace sa::utilities {
namespace {

namespace t = text::reindex;
using window::Button;
using window::Icon;
using window::MessageBox;
using Status = Reindex::FileOutcome::Status;

std::string std_(std::string_view text) {
    return std::string(text);
}

struct EndHolder {
    std::mutex mutex;
    std::function<void()> end;
};
EndHolder& endHolder() {
    static EndHolder holder;
    return holder;
}

// The data library reports a table the company lacks as SQLite does.
// TODO(data): a `holds(FileId)` query would spare reading the message.
bool present(data::FileId file) {
    try {
        data::countRecords(file);
        return true;
    } catch (const data::DataError& error) {
        if (std::string_view(error.what()).find("no such table") != std::string_view::npos)
            return false;
        throw;
    }
}

bool askYes(std::string_view question) {
    return MessageBox::ask(std_(question), std_(t::kQuestionCaption), Icon::Information,
                           Button::Yes | Button::No, Button::Yes) == Button::Yes;
}

}  // namespace

bool Reindex::Report::complete() const {
    for (const auto& file : files) {
        if (file.status == Status::Failed)
            return false;
    }
    return compressed;
}

Reindex::Reindex() : Reindex(Hooks{}) {}

Reindex::Reindex(Hooks hooks) : WindowProcedure(std_(t::kSettingsName)), hooks_(std::move(hooks)) {}

bool Reindex::init() {
    if (!WindowProcedure::init())
        return false;
    window::WindowDesc desc(std_(t::kWindowCaption), std_(t::kSettingsName));
    desc.helpTopic = t::kHelpTopic;
    desc.font = text::kWindowFont;
    desc.text(std_(t::kEnsureNoOtherUsers))
        .text(std_(t::kRestartNeeded))
        .text(std_(t::kReindexesAndCompresses))
        .text("")
        .text(std_(t::kHowLarge))
        .text(std_(text::kImportant), "?Important")
        .text(std_(text::kBeforeProceeding))
        .text(std_(t::kBackupDataFiles))
        .button(std_(text::kHelpButton));
    desc.last().icon = text::kHelpIcon;
    desc.okButton(std_(text::kOkButton));
    desc.last().icon = text::kOkIcon;
    desc.exitButton(std_(t::kCancelButton));
    desc.last().icon = text::kCancelIcon;
    open(std::move(desc));
    return true;
}

Reindex::Flow Reindex::takeEvent(const window::Event& event) {
    if (event.accepted("?OK")) {
        if (!askYes(t::kProceedQuestion) || !askYes(t::kBackupQuestion))
            return Flow::Close;
        report_.ran = true;
        setResponse(Response::RequestCompleted);
        process();
        return Flow::Close;
    }
    return WindowProcedure::takeEvent(event);
}

void Reindex::process() {
    std::optional<data::ExclusiveUse> exclusive;
    data::FileUse files;  // keeps this thread's connection, and so the hold, to the end
    {
        window::WindowDesc desc(std_(t::kProgressCaption));
        desc.font = t::kProgressFont;
        window::Window progress(std::move(desc.text(std_(t::kProgressStart), "?Progress")));

        for (const auto& step : t::kFiles) {
            progress.setText("?Progress", std_(step.progress));
            FileOutcome outcome{std_(step.file), Status::Failed, {}};
            const data::FileId id = data::file(step.file);
            try {
                files.use(id);
                if (!exclusive || !exclusive->held()) {
                    exclusive.reset();
                    exclusive.emplace();
                }
                if (!exclusive->held()) {
                    outcome.reason = t::kOtherUser;
                } else if (!present(id)) {
                    outcome.status = Status::NotPresent;
                } else {
                    data::rebuildKeys(id);
                    outcome.status = Status::Rebuilt;
                }
            } catch (const data::DataError& error) {
                outcome.reason = error.what();
            }
            report_.files.push_back(std::move(outcome));
        }

        if (exclusive && exclusive->held()) {
            progress.setText("?Progress", std_(t::kCompressing));
            if (hooks_.beforeCompress)
                hooks_.beforeCompress();
            try {
                data::packCompany();
                report_.compressed = true;
            } catch (const data::DataError& error) {
                report_.compressReason = error.what();
            }
            if (hooks_.afterCompress)
                hooks_.afterCompress();
        } else {
            report_.compressReason = t::kOtherUser;
        }
    }
    MessageBox::show(summary(), std_(t::kDoneCaption),
                     report_.complete() ? Icon::Information : Icon::Exclamation);
    MessageBox::show(std_(t::kRestart), std_(t::kDoneCaption), Icon::Information);
}

std::string Reindex::summary() const {
    std::string rebuilt, notPresent, failed;
    for (const auto& file : report_.files) {
        switch (file.status) {
            case Status::Rebuilt:
                rebuilt += (rebuilt.empty() ? "" : ", ") + file.file;
                break;
            case Status::NotPresent:
                notPresent += (notPresent.empty() ? "" : ", ") + file.file;
                break;
            case Status::Failed:
                failed += "\n" + std_(t::kNotRebuilt) + file.file + " (" + file.reason + ")";
                break;
        }
    }
    std::string out = std_(report_.complete() ? t::kAllDone : t::kNotAllDone);
    out += "\n" + std_(t::kRebuilt) + (rebuilt.empty() ? std_(t::kNone) : rebuilt);
    out += failed;
    if (!notPresent.empty())
        out += "\n" + std_(t::kNotPresent) + notPresent;
    out += "\n" + (report_.compressed ? std_(t::kCompressed)
                                      : std_(t::kNotCompressed) + report_.compressReason);
    return out;
}

void runReindex() {
    Reindex reindex;
    reindex.run();
    if (reindex.report().ran)
        programEnd();
}

void setProgramEnd(std::function<void()> end) {
    auto& holder = endHolder();
    std::lock_guard lock(holder.mutex);
    holder.end = std::move(end);
}

void programEnd() {
    std::function<void()> end;
    {
        auto& holder = endHolder();
        std::lock_guard lock(holder.mutex);
        end = holder.end;
    }
    if (end) {
        end();
        return;
    }
    // Every window of the module closes, as at the host's close-down; the
    // host then finds its procedures returned.
    closeDown().requested.store(true);
    window::backend().closeDown();
}

}  // namespace sa::utilities
