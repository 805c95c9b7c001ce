/*
 * Rewrites the INHEAD records and then the SUPPHEAD records in one transaction, setting INH:TYPE
 * to "C" in the first file. The window's OK event runs process(), which opens the files, takes the
 * run locks, starts the transaction and makes both passes through rewriteAll(). Either both passes
 * are committed or the changes are rolled back, and outcome_ keeps the result for
 * runResetTotals(). The run locks come before the transaction, so a running update is noticed
 * before any record is touched.
 */
#include "utilities/reset_totals.h"

#include <optional>
#include <string>

#include "data/company.h"
#include "utilities/texts.h"

namespace sa::utilities {
namespace {

namespace t = text::reset;
using window::Icon;
using window::MessageBox;

// Opened with the window (their related files come along).
constexpr const char* kWindowOpens[] = {"ANALYSIS", "CUSTOMER", "CONTROL", "SALESMAN"};
// Together with the four files above these are the same nineteen that kRunOpens lists, so a file
// added to one side probably belongs on the other as well.
constexpr const char* kWindowUses[] = {
    "SUPPREC",  "RECEIPTS", "SUPPJNL",     "JOURNALS", "GLTRAN",   "GLTRF",   "GLMASTER", "INVJNL",
    "SUPPHEAD", "SUPPLIER", "TRANSACTION", "INHEAD",   "PROGROUP", "PRODUCT", "TAX"};
// Opened for the run. SQLite locks the company as a whole, so the
// transaction over CONTROL ... GLTRAN is one write lock on it.
constexpr const char* kRunOpens[] = {"PRODUCT",  "PROGROUP", "CUSTOMER",    "SUPPLIER", "SALESMAN",
                                     "TAX",      "CONTROL",  "INHEAD",      "INVJNL",   "SUPPJNL",
                                     "JOURNALS", "SUPPHEAD", "TRANSACTION", "ANALYSIS", "GLMASTER",
                                     "GLTRF",    "GLTRAN",   "RECEIPTS",    "SUPPREC"};

std::string str(std::string_view text) {
    return std::string(text);
}

// One pass over a file in key order, each record written back after
// `change`. Returns false at the first record that cannot be written, after
// saying which; the caller rolls back (going on would only write records
// that the rollback undoes).
template <class Change>
bool rewriteAll(window::Window& progress, data::KeyId order, data::FieldId number,
                std::string (*progressText)(std::int32_t), std::string_view failedHeadline,
                Change change) {
    // The buffer is the one data::buffer gives for the file, so it is cleared and positioned
    // before the pass rather than trusted to be at the start.
    data::Buffer& buffer = data::buffer(order.file);
    const std::string numberName = buffer.decl().fieldName(number.index);
    buffer.clear();
    buffer.position(order);
    // Counted once before the loop, only to scale the progress display; the loop itself ends when
    // next() stops returning Ok. An empty file makes no pass and counts as success.
    const std::int64_t total = data::countRecords(order.file);
    std::int64_t done = 0;
    while (buffer.next() == data::Result::Ok) {
        change(buffer);
        // Read before the write is tried, so the failure message can name the record whatever
        // update() does.
        const std::int32_t value = buffer.number(number);
        progress.setText("?Progress", progressText(value));
        // Reports at every 64th record and at the last: 150 records give reports at 64, 128 and
        // 150.
        if (++done % 64 == 0 || done == total)
            progress.reportProgress(done, total, "headers");
        std::string reason;
        bool written = false;
        // A write can fail by its result or by throwing. Both end in `written` being false with a
        // reason, so one message below serves the two cases.
        try {
            written = buffer.update() == data::Result::Ok;
            reason = buffer.lastError();
        } catch (const data::DataError& error) {
            reason = error.what();
        }
        if (!written) {
            MessageBox::show(t::updateFailed(failedHeadline, numberName, value, reason));
            return false;
        }
    }
    return true;
}

}  // namespace

ResetTotals::ResetTotals() : WindowProcedure(str(t::kSettingsName)) {}

bool ResetTotals::init() {
    if (!WindowProcedure::init())
        return false;
    // windowFiles_ keeps these files for as long as the window lives; kill() lets them go.
    for (const char* name : kWindowOpens)
        windowFiles_.open(data::file(name));
    for (const char* name : kWindowUses)
        windowFiles_.use(data::file(name));

    window::WindowDesc desc(str(t::kWindowCaption), str(t::kSettingsName));
    desc.helpTopic = t::kHelpTopic;
    desc.background = t::kBackgroundPicture;
    desc.font = text::kWindowFont;
    desc.text(str(t::kZeroesFollowing))
        .text(str(t::kFiles))
        .text(str(text::kImportant), "?Important")
        .text(str(text::kBeforeProceeding))
        .text(str(t::kEnsureNoOtherUsers))
        .text(str(t::kBackupDataFiles))
        .okButton(str(text::kOkButton));
    desc.last().icon = text::kOkIcon;
    desc.button(str(text::kHelpButton));
    desc.last().icon = text::kHelpIcon;
    desc.exitButton(str(t::kExitButton));
    desc.last().icon = text::kCancelIcon;
    desc.text(str(t::kFileList), "?FileList").text(str(t::kDoNotRun), "?DoNotRun");
    // Applies to the control added last, so only the do-not-run text turns red.
    desc.last().colour = window::kRed;
    open(std::move(desc));
    return true;
}

ResetTotals::Flow ResetTotals::takeEvent(const window::Event& event) {
    if (event.accepted("?OK")) {
        // Does the whole job before returning, and the window closes whatever the outcome; the
        // result is kept in outcome_.
        process();
        return Flow::Close;
    }
    return WindowProcedure::takeEvent(event);
}

// The base class finishes with the window first, and only then are the files it was opened with
// closed.
void ResetTotals::kill() {
    WindowProcedure::kill();
    windowFiles_.closeAll();
}

void ResetTotals::process() {
    // Looked up at the first run and kept, since function-local statics are initialised once.
    static const data::KeyId kInheadOrder = data::key("INH:INHNO_KEY");
    static const data::FieldId kInheadNumber = data::field("INH:INHNO");
    static const data::FieldId kInheadType = data::field("INH:TYPE");
    static const data::KeyId kSuppheadOrder = data::key("SHD:INHNO_KEY");
    static const data::FieldId kSuppheadNumber = data::field("SHD:INHNO");

    window::Window progress(
        window::WindowDesc(str(t::kProgressCaption)).text(str(t::kProgressStart), "?Progress"));
    // A separate hold on the files for the run, apart from windowFiles_; it ends when process()
    // returns on any path.
    data::FileUse files;
    for (const char* name : kRunOpens)
        files.open(data::file(name));

    // Out of the update's way, and the update out of ours: both rewrite the
    // headers' posted marks.
    std::optional<data::RunLock> resetRun, updateRun;
    try {
        resetRun.emplace(data::kResetRun);
        updateRun.emplace(data::kUpdateRun);
    } catch (const data::DataError& error) {
        outcome_ = Outcome::Failed;
        MessageBox::show(t::resetFailed(error.what()), str(t::kWindowCaption), Icon::Stop);
        return;
    }
    // Another holder is not an error: the outcome is Locked rather than Failed, and no record has
    // been changed yet.
    if (!updateRun->held()) {
        MessageBox::show(str(t::kUpdateRunning), str(t::kUpdateRunningCaption), Icon::Exclamation);
        outcome_ = Outcome::Locked;
        return;
    }

    // Two ways of not starting are kept apart: an exception means Failed, while a transaction that
    // exists but has not started means the company is in use and gives Locked.
    std::optional<data::Transaction> started;
    try {
        started.emplace(kResetLockWait);
    } catch (const data::DataError& error) {
        outcome_ = Outcome::Failed;
        MessageBox::show(t::resetFailed(error.what()), str(t::kWindowCaption), Icon::Stop);
        return;
    }
    data::Transaction& transaction = *started;
    if (!transaction.started()) {
        MessageBox::show(str(t::kLocked), str(t::kLockedCaption), Icon::Information);
        MessageBox::show(str(t::kRollingBack), str(t::kRollingBackCaption), Icon::Information);
        outcome_ = Outcome::Locked;
        return;
    }

    std::string failure;  // empty while every step went through
    bool written = false;
    try {
        // The && keeps the second pass from starting once the first has failed, as its writes
        // would only be rolled back. The key order decides the sequence of records and the number
        // field names them in messages.
        written = rewriteAll(progress, kInheadOrder, kInheadNumber, &t::updatingInhead,
                             t::kInheadUpdateFailed,
                             [&](data::Buffer& b) { b.setText(kInheadType, "C"); }) &&
                  rewriteAll(progress, kSuppheadOrder, kSuppheadNumber, &t::updatingSupphead,
                             t::kSuppheadUpdateFailed, [](data::Buffer&) {});
    } catch (const data::DataError& error) {
        failure = error.what();  // a read failed part-way
    }
    if (written) {
        try {
            transaction.commit();
            outcome_ = Outcome::Done;
            // The request counts as completed only after the commit has succeeded; the other paths
            // leave the response alone.
            setResponse(Response::RequestCompleted);
            return;
        } catch (const data::DataError& error) {
            failure = error.what();  // the commit rolled back
        }
    }
    // Reached when a record could not be written, a read threw or the commit threw. In the first
    // case rewriteAll() has already named the record, so the user sees its message and then this
    // general one.
    transaction.rollback();
    outcome_ = Outcome::Failed;
    MessageBox::show(t::resetFailed(failure), str(t::kWindowCaption), Icon::Stop);
}

// Runs the window to its end and hands back outcome_, which process() sets; closing the window
// without OK leaves it at its initial value.
ResetTotals::Outcome runResetTotals() {
    ResetTotals reset;
    reset.run();
    return reset.outcome();
}

}  // namespace sa::utilities
