/*
 * Runs the update window from the start-up checks to the posting of sales and purchases. init()
 * opens the files, validates the financial year of the control record and tries to add a missing
 * analysis period; takeEvent() sends OK to runUpdate(). There the lock comes first, then a second
 * read of the control record and the product check, and only then do the two postings run, each in
 * its own progress window. Each way out after the lock is taken drops it, because the window may
 * stay open afterwards.
 */
#include "update/analysis_update.h"

#include "data/company.h"
#include "update/texts.h"

namespace sa::update {
namespace {

using window::Button;
using window::Icon;
using window::MessageBox;

std::string s(std::string_view text) {
    return std::string(text);
}

// Tries the reset lock only to learn whether a reset holds it; a lock gained here ends with the
// local variable at return. A CompanyError counts as no reset, so the caller falls back to the
// already-running message.
bool resetRunning() {
    try {
        data::RunLock reset(data::kResetRun);
        return !reset.held();
    } catch (const data::CompanyError&) {
        return false;
    }
}

window::WindowDesc mainWindow() {
    window::WindowDesc desc(s(text::kWindowCaption), s(text::kSettingsName));
    desc.withHelp(s(text::kHelpTopic));
    desc.background = s(text::kBackgroundPicture);
    desc.font = s(text::kWindowFont);
    desc.text(s(text::kWarningLine1), "?String1")
        .text(s(text::kWarningLine2), "?String2")
        .text(s(text::kImportant), "?String3")
        .text(s(text::kBeforeProceeding), "?String4")
        .text(s(text::kEnsureNoOtherUsers), "?String5")
        .text(s(text::kBackupDataFiles), "?String6");
    desc.okButton(s(text::kOkButton)).last().icon = s(text::kOkIcon);
    desc.button(s(text::kHelpButton)).last().icon = s(text::kHelpIcon);
    desc.exitButton(s(text::kExitButton)).last().icon = s(text::kExitIcon);
    return desc;
}

constexpr const char* kProgressText = "?ProgressText";

window::WindowDesc progressWindow() {
    window::WindowDesc desc(s(text::kProgressCaption), s(text::kSettingsName));
    desc.text(s(text::kProgressStart), kProgressText);
    return desc;
}

// Shows the progress and messages of postKind() to the user. It keeps only a reference to the
// progress window, which therefore has to outlive it.
class WindowFace : public PostingFace {
  public:
    explicit WindowFace(window::Window& progress) : progress_(progress) {}
    void progress(const std::string& text) override {
        if (text != last_) {
            progress_.setText(kProgressText, text);
            last_ = text;
        }
    }
    void message(std::string_view text, std::string_view caption, bool,
                 const std::string& detail) override {
        MessageBox::show(s(text), s(caption), caption.empty() ? Icon::None : Icon::Information,
                         detail);
    }
    void advanced(std::int64_t done, std::int64_t total) override {
        // Reports multiples of 64 and the end: for 130 invoices counted one by one, at 64, 128 and
        // 130.
        if (done % 64 == 0 || done >= total)
            progress_.reportProgress(done, total, "invoices");
    }

  private:
    window::Window& progress_;
    std::string last_;
};

struct ControlFields {
    data::FileId file = data::file("CONTROL");
    data::FieldId PERIOD = data::field("CTL:PERIOD"), YEARSTART = data::field("CTL:YEARSTART"),
                  YEAREND = data::field("CTL:YEAREND");
};

// The ids are looked up on the first call, not during static initialisation of the program, and
// then reused.
const ControlFields& ctl() {
    static const ControlFields fields;
    return fields;
}

// The first control record into its buffer; false when the file has none.
bool readControl() {
    data::Buffer& control = data::buffer(ctl().file);
    control.clear();
    return control.next() == data::Result::Ok;
}

bool isEmpty(const char* file) {
    data::Buffer& records = data::buffer(data::file(file));
    records.clear();
    return records.next() != data::Result::Ok;
}

// A ready header not yet posted, read through its posted key (READY, posted
// mark, DATE): the first record from (1, 0) on is one when there is any.
bool hasUnposted(const char* key, const char* ready, const char* posted) {
    const data::KeyId byPosted = data::key(key);
    const data::FieldId READY = data::field(ready), POSTED = data::field(posted);
    data::Buffer& head = data::buffer(byPosted.file);
    head.clear();
    head.setByte(READY, 1);
    head.setByte(POSTED, 0);
    head.position(byPosted);
    // The record found may lie past the wanted group, for example an already posted one, so both
    // values are tested again.
    return head.next() == data::Result::Ok && head.byteValue(READY) == 1 &&
           head.byteValue(POSTED) == 0;
}

// Every line of such a company would be skipped as "Product NOT found" and
// its invoice marked posted: the year lost to a file not imported yet.
bool unpostedLinesWithoutProducts() {
    if (!isEmpty("PRODUCT"))
        return false;
    // Each side needs both lines and an unposted header, so a company with nothing left to post
    // may run with an empty product file.
    return (!isEmpty("INLINE") && hasUnposted("INH:SAUPDATED_KEY", "INH:READY", "INH:SAUPDATED")) ||
           (!isEmpty("SUPPLINE") && hasUnposted("SHD:PAUPDATED_KEY", "SHD:READY", "SHD:PAUPDATED"));
}

// An answer other than Yes counts as No.
bool isQuestionYes(std::string_view question) {
    return MessageBox::ask(s(question), s(text::kQuestionCaption), Icon::Information,
                           Button::Yes | Button::No, Button::Yes) == Button::Yes;
}

}  // namespace

AnalysisUpdate::AnalysisUpdate(PostingOptions options)
    : WindowProcedure(s(text::kSettingsName)), options_(std::move(options)) {}

bool AnalysisUpdate::init() {
    if (!WindowProcedure::init())
        return false;
    for (const char* name : {"ANALYSIS", "CONTROL", "CUSGROUP"})
        files_.open(data::file(name));
    for (const char* name : {"SUPGROUP", "SUPPLIER", "SUPPLINE", "SUPPHEAD", "ANPERIOD", "CUSTOMER",
                             "PRODUCT", "INHEAD", "INLINE"})
        files_.use(data::file(name));
    open(mainWindow());

    if (!readControl()) {
        couldNotRun_ = true;
        MessageBox::show(s(text::kControlFileProblem), s(text::kWarningCaption), Icon::Exclamation);
        return false;
    }
    data::Buffer& control = data::buffer(ctl().file);
    const DayNumber start = control.date(ctl().YEARSTART), end = control.date(ctl().YEAREND);
    // A year that cannot be posted would place every posting in a year no
    // report shows; nothing is made or posted for it.
    if (!FinancialYear::fromControl(start, end)) {
        couldNotRun_ = true;
        MessageBox::show(s(text::kFinancialYearNotValid), s(text::kWarningCaption),
                         Icon::Exclamation);
        return false;
    }
    analysisYear_ = analysisYearText(end);

    static const data::KeyId byEoy = data::key("ANP:EOY_KEY");
    static const data::FieldId EOY = data::field("ANP:EOY");
    data::Buffer& period = data::buffer(byEoy.file);
    period.clear();
    period.setText(EOY, analysisYear_);
    if (period.tryFetch(byEoy) != data::Result::Ok) {
        // The buffer is set up afresh after the failed fetch, so the new period record starts from
        // a cleared buffer with just the year set.
        period.clear();
        period.setText(EOY, analysisYear_);
        if (period.insert() != data::Result::Ok) {
            // This does not end start-up: the failure is kept for periodAddFailed() and the window
            // still opens for a run.
            periodAddFailed_ = true;
            MessageBox::show(s(text::kAnalysisPeriodAddFailed));
        }
    }
    flags_ = update::startMonthFlags(start);
    return true;
}

window::WindowProcedure::Flow AnalysisUpdate::takeEvent(const window::Event& event) {
    if (event.accepted(window::buttonId(s(text::kOkButton))))
        return runUpdate();
    return WindowProcedure::takeEvent(event);
}

// Returns only when postKind() is done. The face refers to the progress window, so the window is
// declared first and closed after the posting has ended.
std::optional<KindRun> AnalysisUpdate::postInProgressWindow(Kind kind, const FinancialYear& year,
                                                            int period) {
    window::Window progress(progressWindow());
    progress.nextEvent();  // shown
    WindowFace face(progress);
    KindRun run = postKind(kind, year, period, face, options_);
    progress.close();
    return run;
}

window::WindowProcedure::Flow AnalysisUpdate::runUpdate() {
    if (!isQuestionYes(text::kSalesQuestion))
        return Flow::Continue;
    // From here on each return has to release the lock: after Flow::Continue the window stays open
    // and would go on keeping other runs out.
    lock_ = std::make_unique<UpdateLock>();
    if (!lock_->held()) {
        lock_.reset();
        couldNotRun_ = true;
        MessageBox::show(s(resetRunning() ? text::kResetRunning : text::kAlreadyRunning),
                         s(text::kWarningCaption), Icon::Exclamation);
        return Flow::Continue;
    }
    // Read again under the lock: another run or module may have changed it
    // since the window opened.
    std::optional<FinancialYear> year;
    // Stays 0 if the control record cannot be read, but then year is empty too and the run ends
    // below.
    int period = 0;
    if (readControl()) {
        data::Buffer& control = data::buffer(ctl().file);
        year =
            FinancialYear::fromControl(control.date(ctl().YEARSTART), control.date(ctl().YEAREND));
        period = control.byteValue(ctl().PERIOD);
    }
    if (!year) {
        lock_.reset();
        couldNotRun_ = true;
        MessageBox::show(s(text::kFinancialYearNotValid), s(text::kWarningCaption),
                         Icon::Exclamation);
        return Flow::Continue;
    }
    if (unpostedLinesWithoutProducts()) {
        lock_.reset();
        couldNotRun_ = true;
        MessageBox::show(s(text::kProductFileEmpty), s(text::kPostErrorCaption), Icon::Exclamation);
        return Flow::Continue;
    }
    sales_ = postInProgressWindow(Kind::Sales, *year, period);
    // A stopped sales run skips the purchases question and closes the window without setting the
    // completed response.
    if (sales_->end == RunEnd::Stopped) {
        lock_.reset();
        return Flow::Close;
    }
    // No leaves the sales posting in place and goes back to the window, where OK starts again at
    // the sales question.
    if (!isQuestionYes(text::kPurchasesQuestion)) {
        lock_.reset();
        return Flow::Continue;
    }
    purchases_ = postInProgressWindow(Kind::Purchases, *year, period);
    lock_.reset();
    // Set only here, once the purchases posting has returned as well.
    setResponse(Response::RequestCompleted);
    return Flow::Close;
}

// The lock goes first, then the window, then the files. Resetting an empty lock_ does nothing, so
// this also suits a run that has already released it.
void AnalysisUpdate::kill() {
    lock_.reset();
    WindowProcedure::kill();
    files_.closeAll();
}

}  // namespace sa::update
