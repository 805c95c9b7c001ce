#pragma once
// The frame every report runs on: the output target dialog, a criteria
// window that starts paused ("Proceed" / "Pause" / "Restart" / "Cancel"),
// timer-driven processing of a filtered key-ordered view of ANALYSIS with
// its thermometer, the output, and the e-mail question.
//
// A report unit declares only what is its own:
//
//     class CustomerAnalysis : public ReportUnit {
//         const ReportSpec& spec() const override;     // names, range, key, joins, stem
//         const report::Layout& layout() const override;
//         bool compute(const RunContext& run, report::Record& line) override;
//     };
//     ReportFrame(unit).run();
//
// What the frame does for every report:
// - the range end defaults to the highest customer / supplier number up to
//   999999 (product code up to "zzzzzzzzzz"), with "Last Customer Not
//   Found" (... Supplier ..., ... Product ...) when there is none; the year
//   to the latest ANPERIOD ("No Analysis periods found" when there is none);
// - party range values are numbers: a blank start is 0, a blank end selects
//   nothing; anything but a whole number
//   from 0 to 999999 is refused at "Proceed" with a message naming the field;
// - the view is the ReportSpec's primary file (ANALYSIS unless it says
//   otherwise) in its key order, outer-joined on the number or code alone,
//   filtered on the year (first 6 characters of EOY), the record type (of
//   ANALYSIS) and the range field as its criteria have them, then shaped
//   by the unit (shapeView);
// - the criteria are taken at the first "Proceed" and their controls are
//   disabled from then on, so a "Pause" never mixes two ranges in one run;
// - the "Print to" option (Criteria::PrintTo) decides, for the printer
//   target only, whether the pages go straight to the printer ("Printer")
//   or through the preview first ("Screen"); every other printer run goes
//   through the preview at a desktop. The system's print dialog picks the
//   printer and the copies: from the preview's "Print", or at "Proceed"
//   when the pages go straight to the printer (cancelled: still paused);
// - the output path is built once, when the run starts writing: the --out
//   path when given, else the document folder (setting [Global]
//   PathDocument, default ~/Documents), a separator, the stem, today as
//   YYYY_MM_DD and the format's extension (HTML and PNG write a folder of
//   that name without extension plus "_HTML" / "_PNG");
// - a cancelled run writes nothing (an old file stays) and asks nothing; a
//   finished file run asks "Email this Report?" and attaches what this run
//   wrote (an HTML folder as one zip); the printer asks nothing;
// - an existing output file is replaced only after the user said so, unless
//   the face may replace files; a face that delivers files to a stream is
//   told where the report went, and mails it through SMTP.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/company.h"
#include "data/record.h"
#include "data/view.h"
#include "platform/core/threads.h"
#include "platform/mail/mail.h"
#include "platform/report/engine.h"
#include "platform/report/outputs.h"
#include "platform/window/window.h"

namespace sa::reports {

enum class RangeKind { Customer, Supplier, Product };

// What the criteria window asks besides the progress display.
enum class Criteria {
    YearAndRange,  // the analysis year and a range of the RangeKind
    Range,         // the range alone
    PrintTo,       // no criteria: the "Print to" option ("Screen" / "Printer")
    // "Print to", the analysis year on all its 8 characters (ANALYSISPERIOD),
    // a TextRange and the choice CHOICEQTYAMT (1 "Amt", 2 "Qty", 3 both)
    MonthlyAnalysis,
};

// A drop list filled from a file in key order: its code column is what a
// choice copies into the range variable.
struct ListSource {
    const char* file;  // "PRODUCT"
    const char* key;   // "PRO:PROCODE_KEY"
    const char* code;  // "PRO:PROCODE"
    const char* text;  // "PRO:LONGDESC"; null: the code alone
    const char* codeHeading;
    const char* textHeading;
};

// A range of codes compared as text, with its default end, labels and lists.
struct TextRange {
    const char* start;  // the use variables: "StartPROCODE", "EndPROCODE"
    const char* end;
    const char* alias;       // the default end: the last record of `alias` at or
    const char* aliasField;  // below `high` in `aliasKey` order
    const char* aliasKey;
    const char* high;            // "zzzzzzzzzz", "ZZZZZ"
    const char* missing;         // shown when there is none
    const char* missingCaption;  // empty: a plain message; else with the information icon
    int width;                   // characters of a code
    const char* yearLabel;       // "Pick Year:"
    const char* startLabel;      // "Start:"
    const char* endLabel;
    ListSource startList;
    ListSource endList;
};

struct ReportSpec {
    std::string procedure;     // "RPT_CUSTOMERANALYSIS"
    std::string settingsName;  // "Rpt_CustomerAnalysis": window settings, translation scope
    std::string caption;       // "Customer Analysis Report"
    RangeKind range = RangeKind::Customer;
    Criteria criteria = Criteria::YearAndRange;
    std::string primary = "ANALYSIS";      // the view's primary file
    const TextRange* textRange = nullptr;  // Criteria::MonthlyAnalysis
    std::vector<std::string> reads{};      // files the unit reads besides the view's
    // The product code at or below which the range end defaults (empty:
    // "zzzzzzzzzz").
    std::string rangeHigh{};
    std::string order;                 // "ANS:SUPCUS_KEY"
    std::vector<std::string> joins{};  // "CUS:CUSNO", "PRO:PROCODE"
    std::string rangeField{};          // "CUS:CUSNO": what STARTCUSTOMER..ENDCUSTOMER bound
    // The analysis records a report on ANALYSIS reads: "C" (sales) or "S"
    // (purchases); the view selects them, so the other side is never read.
    std::string type{};
    std::string
        onlyFlagged{};  // a joined Byte field that must be 1 ("PRO:PURCH_ANALYSIS"); or none
    std::string stem;   // "SA_CustomerAnalysis"
    std::string title;  // the e-mail subject
    report::DocumentInfo pdfInfo{};  // the document information of the output
    bool salesChart = false;         // the preview offers the company's sales chart
};

// Use variables and control ids of the frame's windows, for scripts and presets.
namespace ids {
inline constexpr const char* kTarget = "REPORT:Target";      // "Printer", "XML", "Text", "PDF", ...
inline constexpr const char* kFile = "REPORT:File";          // blank: the default path
inline constexpr const char* kQueue = "REPORT:Queue";        // blank: the default printer
inline constexpr const char* kBrowseFile = "?BrowseFile";    // the system's file dialog
inline constexpr const char* kFileDefault = "?FileDefault";  // where a blank File goes
inline constexpr const char* kPeriod = "LOC:Period";
inline constexpr const char* kPause = "?Pause";
inline constexpr const char* kCancel = "?Cancel";
inline constexpr const char* kLookupStart = "?LookupStart";
inline constexpr const char* kLookupEnd = "?LookupEnd";
inline constexpr const char* kProgress = "?Progress";
inline constexpr const char* kPercent = "?PctText";
inline constexpr const char* kUserText = "?UserString";
inline constexpr const char* kDevice = "RPT:SELDEVICE";  // "Screen" / "Printer"; starts "S"
inline constexpr const char* kAnalysisPeriod = "ANALYSISPERIOD";  // the year, all 8 characters
inline constexpr const char* kChoice = "CHOICEQTYAMT";  // "1" amount, "2" quantity, "3" both
inline constexpr const char* kPrint = "?Print";         // the preview's buttons
inline constexpr const char* kPreviewCancel = "?PreviewCancel";
inline constexpr const char* kPreviewChart = "?PreviewChart";
inline constexpr const char* kPages = "?Pages";  // the preview's pages
}  // namespace ids

// The question that offers a finished file for mailing.
inline constexpr const char* kMailQuestion = "Email this Report?";

// The range use variables of a kind: STARTCUSTOMER / ENDCUSTOMER, ...
const char* rangeStartName(RangeKind kind);
const char* rangeEndName(RangeKind kind);

// What a compute step may read besides the thread's buffers (ANALYSIS and
// its joined files hold the record; CONTROL holds the control record).
struct RunContext {
    int period = 0;          // CTL:PERIOD
    std::string year;        // LOC:Period
    std::string rangeStart;  // as entered
    std::string rangeEnd;
    int choice = 0;  // CHOICEQTYAMT
    // The view being read: its sums of the row (ViewSpec::sums).
    const data::View* view = nullptr;
};

class ReportUnit {
  public:
    virtual ~ReportUnit() = default;
    // The very first step of a run, before the frame opens anything (a
    // selection window of the unit's own).
    virtual void beforeStart() {}
    // Asked last in the start-up, after the target dialog: true ends the run
    // without processing (the selection was cancelled).
    virtual bool startRefused() const { return false; }
    // The unit's own order, filter and reads over the frame's view, at
    // "Proceed" (the control record read: `run` has the period).
    virtual void shapeView(const RunContext& /*run*/, data::ViewSpec& /*view*/) const {}
    virtual const ReportSpec& spec() const = 0;
    virtual const report::Layout& layout() const = 0;
    // Once before the first record, after the control record was read:
    // what stays the same for the whole run goes into `line` here, so that
    // it prints even when no record is read.
    virtual void start(const RunContext& /*run*/, report::Record& /*line*/) {}
    // Per record of the view: fills `line` (the frame has set CTL:CONAME,
    // CTL:EOMDATE and CTL:YEAREND); true when the detail band prints.
    virtual bool compute(const RunContext& run, report::Record& line) = 0;
    // Once the engine exists, before the first record: hides what the
    // criteria leave out for the whole run.
    virtual void configure(const RunContext& /*run*/, report::Engine& /*engine*/) {}
    // Per record of the view: prints its lines, returns how many, or -1
    // once the run is cancelled. The default prints `compute`'s line when
    // it says so; a unit with a nested read prints several.
    virtual long print(const RunContext& run, report::Record& line, report::Engine& engine);
    // Once the run ends, before the frame closes its files: a read of the
    // unit's own (a view) lets go of the thread's connection, which could
    // not close under its kept statements.
    virtual void finish() {}
};

// The format a target text names (a name or caption of report::formats(),
// any case); std::nullopt when none.
std::optional<report::Format> parseTarget(const std::string& text);

// The document folder: [Global] PathDocument of the current settings, else
// the user's documents folder (documentsFolder()).
std::string documentFolder();
// folder + separator (when missing) + stem + YYYY_MM_DD + extension.
std::string defaultOutputPath(const std::string& folder, const std::string& stem, DayNumber day,
                              report::Format format);

// A party range value: blank is 0; std::nullopt unless a whole number 0..999999.
std::optional<std::int64_t> parseRangeNumber(const std::string& text);

struct FrameOptions {
    int recordsPerTick = 200;
    // Who sends the e-mail; null: SMTP from the [Email] settings on a face
    // that delivers files to a stream, the user's mail program on every other.
    std::function<std::unique_ptr<mail::MailSender>()> mailSender{};
};

// What a run did, for the caller and tests.
struct RunSummary {
    bool started = false;  // "Proceed" was pressed and the output opened
    report::Outcome outcome = report::Outcome::Cancelled;
    std::string output;  // the path written (empty: none)
    long read = 0;       // records read from the view
    long printed = 0;    // detail lines printed
    bool mailed = false;
    bool refused = false;     // a range value or the output was refused at least once
    bool failed = false;      // the run broke off on an error (a read, the output's write)
    bool mailFailed = false;  // asked to mail, it could not
};

class ReportFrame : public window::WindowProcedure {
  public:
    explicit ReportFrame(ReportUnit& unit, FrameOptions options = {});
    ~ReportFrame() override;

    const RunSummary& summary() const { return summary_; }

  protected:
    bool init() override;
    Flow takeEvent(const window::Event& event) override;
    Step takeRecord() override;
    Flow takeCloseEvent() override;
    void kill() override;

  private:
    bool chooseTarget();
    void openCriteria();
    void disableCriteria();
    void makeGenerator(const std::string& path);
    bool preview();
    // The printer's pages are shown before they print.
    bool previewFirst();
    // The print dialog for pages that go straight to the printer; false
    // when it was cancelled.
    bool choosePrinterNow();
    // Where a file run writes; false when it may not write there (a folder
    // of other files, a file the user keeps).
    bool outputPath(std::string& path);
    void defaultRange();
    void defaultTextRange();
    void defaultYear();
    void openMonthlyCriteria(window::WindowDesc& desc);
    void togglePause();
    bool startRun();
    bool checkRange(std::string& start, std::string& end);
    // A range whose start is after its end, refused.
    bool checkOrder(const std::string& start, const std::string& end);
    // The year must be an analysis period's (its first six characters when
    // `byYearAndMonth`); with no period at all the run has nothing to report.
    bool checkYear(const std::string& year, bool byYearAndMonth);
    void lookup(bool start, bool onEnter);
    void showProgress();
    void finishRun();
    void offerMail();
    void fail(const std::string& text);

    ReportUnit& unit_;
    FrameOptions options_;
    data::FileUse files_;
    report::Format format_ = report::Format::Printer;
    std::string fileChoice_;
    std::string queue_;
    int copies_ = 1;
    std::string previewFolder_;  // pages shown before printing; empty: none
    int pages_ = 0;              // of the finished run
    bool paused_ = true;
    RunContext run_;
    report::Layout layout_;  // translated copy
    std::unique_ptr<report::Generator> generator_;
    std::unique_ptr<report::Engine> engine_;
    std::optional<data::View> view_;
    // Held from the first record read to the last.
    std::optional<data::ReadSnapshot> snapshot_;
    // Rows the view holds, counted only for a face that shows progress.
    std::optional<std::int64_t> total_;
    int lastPercent_ = -1;
    RunSummary summary_;
};

// One run of a report unit through the frame, as every report procedure
// starts it.
template <class Unit>
RunSummary runReportUnit(FrameOptions options) {
    Unit unit;
    ReportFrame frame(unit, std::move(options));
    frame.run();
    return frame.summary();
}

}  // namespace sa::reports
