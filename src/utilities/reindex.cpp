/*
 * Runs the reindex window: two confirmations, then a rebuild of the keys of each listed file and
 * one compression of the company. takeEvent starts process(), which gathers an outcome per file in
 * report_; summary() turns that into the closing message and runReindex() decides from `ran`
 * whether the program must end. The exclusive hold gained while working through the files is also
 * what permits the compression. The action that ends the program is shared by the whole process
 * and guarded by a mutex.
 */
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

std::string str(std::string_view text) {
    return std::string(text);
}

// The replaceable program end with the mutex that guards it; both setProgramEnd and programEnd go
// through the lock.
struct EndHolder {
    std::mutex mutex;
    std::function<void()> end;
};
EndHolder& endHolder() {
    // A function-local static is created at first use, so a host may set its program end even
    // during static initialisation.
    static EndHolder holder;
    return holder;
}

// The data library reports a table the company lacks as SQLite does.
// TODO(data): a `holds(FileId)` query would spare reading the message.
bool present(data::FileId file) {
    // The count itself is thrown away; the query serves only to make a lacking table raise its
    // error.
    try {
        data::countRecords(file);
        return true;
    } catch (const data::DataError& error) {
        if (std::string_view(error.what()).find("no such table") != std::string_view::npos)
            return false;
        // Any other error is not an answer about presence, so it goes on to process(), which
        // records the file as failed with this reason.
        throw;
    }
}

bool askYes(std::string_view question) {
    return MessageBox::ask(str(question), str(t::kQuestionCaption), Icon::Information,
                           Button::Yes | Button::No, Button::Yes) == Button::Yes;
}

}  // namespace

// A file that is not present does not count against the run, but a missing compression does.
// Before a run the result is false, as `compressed` starts out false.
bool Reindex::Report::complete() const {
    for (const auto& file : files) {
        if (file.status == Status::Failed)
            return false;
    }
    return compressed;
}

Reindex::Reindex() : Reindex(Hooks{}) {}

Reindex::Reindex(Hooks hooks) : WindowProcedure(str(t::kSettingsName)), hooks_(std::move(hooks)) {}

bool Reindex::init() {
    if (!WindowProcedure::init())
        return false;
    window::WindowDesc desc(str(t::kWindowCaption), str(t::kSettingsName));
    desc.helpTopic = t::kHelpTopic;
    desc.font = text::kWindowFont;
    desc.text(str(t::kEnsureNoOtherUsers))
        .text(str(t::kRestartNeeded))
        .text(str(t::kReindexesAndCompresses))
        .text("")
        .text(str(t::kHowLarge))
        .text(str(text::kImportant), "?Important")
        .text(str(text::kBeforeProceeding))
        .text(str(t::kBackupDataFiles))
        .button(str(text::kHelpButton));
    // last() is the control added just before, so each icon line has to stay directly behind its
    // button.
    desc.last().icon = text::kHelpIcon;
    desc.okButton(str(text::kOkButton));
    desc.last().icon = text::kOkIcon;
    desc.exitButton(str(t::kCancelButton));
    desc.last().icon = text::kCancelIcon;
    open(std::move(desc));
    return true;
}

Reindex::Flow Reindex::takeEvent(const window::Event& event) {
    if (event.accepted("?OK")) {
        // The second question is asked only after a Yes to the first. Any other answer closes the
        // window with `ran` still false, so the program goes on.
        if (!askYes(t::kProceedQuestion) || !askYes(t::kBackupQuestion))
            return Flow::Close;
        // Set before the work starts, so the program is ended afterwards even when files failed.
        report_.ran = true;
        setResponse(Response::RequestCompleted);
        process();
        return Flow::Close;
    }
    return WindowProcedure::takeEvent(event);
}

void Reindex::process() {
    // Empty until the first file is in use; from then on it tells whether the company is held.
    std::optional<data::ExclusiveUse> exclusive;
    data::FileUse files;  // keeps this thread's connection, and so the hold, to the end
    {
        // The inner block ends the progress window before the closing messages are shown.
        window::WindowDesc desc(str(t::kProgressCaption));
        desc.font = t::kProgressFont;
        window::Window progress(std::move(desc.text(str(t::kProgressStart), "?Progress")));

        const auto total = static_cast<std::int64_t>(std::size(t::kFiles));
        std::int64_t done = 0;
        for (const auto& step : t::kFiles) {
            progress.setText("?Progress", str(step.progress));
            // Reports the files finished before this one: with ten files the first shows 0 of 10
            // and the last 9 of 10.
            progress.reportProgress(done++, total, "files");
            // Starts as Failed, so an error at any step below only has to supply the reason.
            FileOutcome outcome{str(step.file), Status::Failed, {}};
            const data::FileId id = data::file(step.file);
            try {
                files.use(id);
                if (data::companyReadOnly()) {
                    outcome.reason = t::kReadOnly;
                    // The outcome is stored here because `continue` skips the push at the end of
                    // the loop.
                    report_.files.push_back(std::move(outcome));
                    continue;
                }
                // A hold that was refused is tried again at the next file, so the first file may
                // fail because of another user while the second is rebuilt. Once held, it is not
                // taken anew.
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

        // Only the hold matters here: the company is compressed even when some rebuild failed.
        if (exclusive && exclusive->held()) {
            progress.setText("?Progress", str(t::kCompressing));
            if (hooks_.beforeCompress)
                hooks_.beforeCompress();
            try {
                data::packCompany();
                report_.compressed = true;
            } catch (const data::DataError& error) {
                report_.compressReason = error.what();
            }
            // Runs after a failed compression too, since the error has been caught by then.
            if (hooks_.afterCompress)
                hooks_.afterCompress();
        } else {
            report_.compressReason =
                data::companyReadOnly() ? str(t::kReadOnly) : str(t::kOtherUser);
        }
    }
    MessageBox::show(summary(), str(t::kDoneCaption),
                     report_.complete() ? Icon::Information : Icon::Exclamation);
    MessageBox::show(str(t::kRestart), str(t::kDoneCaption), Icon::Information);
}

// Rebuilt and absent files become comma-separated lists, as in "CUSTOMER, PRODUCT", while each
// failure gets a line of its own with its reason. The list of absent files is dropped when empty;
// an empty rebuilt list shows the text for none.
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
                failed += "\n" + str(t::kNotRebuilt) + file.file + " (" + file.reason + ")";
                break;
        }
    }
    std::string out = str(report_.complete() ? t::kAllDone : t::kNotAllDone);
    out += "\n" + str(t::kRebuilt) + (rebuilt.empty() ? str(t::kNone) : rebuilt);
    out += failed;
    if (!notPresent.empty())
        out += "\n" + str(t::kNotPresent) + notPresent;
    out += "\n" + (report_.compressed ? str(t::kCompressed)
                                      : str(t::kNotCompressed) + report_.compressReason);
    return out;
}

Reindex::Report runReindex() {
    Reindex reindex;
    reindex.run();
    // The end is requested only once run() has returned, so the window's own work is over by then.
    if (reindex.report().ran)
        programEnd();
    return reindex.report();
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
        // Copied under the lock and called outside it, so the action may itself call setProgramEnd
        // without deadlocking on the mutex.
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
