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

class WindowFace : public PostingFace {
  public:
    explicit WindowFace(window::Window& progress) : progress_(progress) {}
    void progress(const std::string& text) override {
        if (text != last_) {
            progress_.setText(kProgressText, text);
            last_ = text;
        }
    }
    void message(std::string_view text, std::string_view caption, bool) override {
        MessageBox::show(s(text), s(caption), caption.empty() ? Icon::None : Icon::Information);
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
        MessageBox::show(s(text::kControlFileProblem), s(text::kWarningCaption), Icon::Exclamation);
        return false;
    }
    data::Buffer& control = data::buffer(ctl().file);
    const DayNumber start = control.date(ctl().YEARSTART), end = control.date(ctl().YEAREND);
    // A year that cannot be posted would place every posting in a year no
    // report shows; nothing is made or posted for it.
    if (!FinancialYear::fromControl(start, end)) {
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
        period.clear();
        period.setText(EOY, analysisYear_);
        if (period.insert() != data::Result::Ok)
            MessageBox::show(s(text::kAnalysisPeriodAddFailed));
    }
    flags_ = update::startMonthFlags(start);
    return true;
}

window::WindowProcedure::Flow AnalysisUpdate::takeEvent(const window::Event& event) {
    if (event.accepted(window::buttonId(s(text::kOkButton))))
        return runUpdate();
    return WindowProcedure::takeEvent(event);
}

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
    lock_ = std::make_unique<UpdateLock>();
    if (!lock_->held()) {
        lock_.reset();
        MessageBox::show(s(resetRunning() ? text::kResetRunning : text::kAlreadyRunning),
                         s(text::kWarningCaption), Icon::Exclamation);
        return Flow::Continue;
    }
    // Read again under the lock: another run or module may have changed it
    // since the window opened.
    std::optional<FinancialYear> year;
    int period = 0;
    if (readControl()) {
        data::Buffer& control = data::buffer(ctl().file);
        year =
            FinancialYear::fromControl(control.date(ctl().YEARSTART), control.date(ctl().YEAREND));
        period = control.byteValue(ctl().PERIOD);
    }
    if (!year) {
        lock_.reset();
        MessageBox::show(s(text::kFinancialYearNotValid), s(text::kWarningCaption),
                         Icon::Exclamation);
        return Flow::Continue;
    }
    sales_ = postInProgressWindow(Kind::Sales, *year, period);
    if (sales_->end == RunEnd::Stopped) {
        lock_.reset();
        return Flow::Close;
    }
    if (!isQuestionYes(text::kPurchasesQuestion)) {
        lock_.reset();
        return Flow::Continue;
    }
    purchases_ = postInProgressWindow(Kind::Purchases, *year, period);
    lock_.reset();
    setResponse(Response::RequestCompleted);
    return Flow::Close;
}

void AnalysisUpdate::kill() {
    lock_.reset();
    WindowProcedure::kill();
    files_.closeAll();
}

void runAnalysisUpdate() {
    AnalysisUpdate().run();
}

}  // namespace sa::update
