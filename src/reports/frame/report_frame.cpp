/*
 * Runs a report from its criteria window to printed pages, a file or a mail. init opens the files,
 * loads the control record, shows the criteria window paused and asks for the output; the report's
 * records wait until "Proceed" leads togglePause to startRun. startRun checks the criteria, takes
 * a snapshot, builds the view and creates the engine, and takeRecord then feeds it one record per
 * call. finishRun ends the engine, shows the preview where one was made and offers the mail, and
 * kill releases what is left. These steps share the chosen format, file and queue, the run context
 * and the summary, which records how the run ended.
 */
#include "reports/frame/report_frame.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "lookups/pick_list.h"
#include "lookups/sales_chart_link.h"
#include "platform/core/date.h"
#include "platform/core/ini.h"
#include "platform/core/progress_line.h"
#include "platform/core/user_dirs.h"
#include "platform/core/utf8.h"
#include "platform/mail/archive.h"
#include "platform/mail/desktop.h"
#include "platform/mail/smtp.h"
#include "platform/report/formats.h"

namespace sa::reports {
namespace {

constexpr const char* kUpdateRunningCaption = "Warning";
constexpr const char* kUpdateRunning =
    "The analysis update is running: the report was not started. Try again when it has finished.";

using window::Button;
using window::EventKind;
using window::Icon;
using window::MessageBox;

// The names one range kind works with.
struct RangeNames {
    // The variable behind the window's control; with "?" in front, the same name is the control's
    // id, as setRows and takeEvent use it.
    const char* start;
    const char* end;
    const char* alias;        // the file the defaults and look-ups read
    const char* aliasField;   // "CSA:CUSNO"
    const char* aliasKey;     // ordered by number or code
    const char* lastMissing;  // "Last Customer Not Found"
    const char* choose;       // "Choose Customer:"
    const char* noun;         // for the refusal message
};

// Callers ask for the names whatever the criteria are, so each path returns a table; Product is
// what remains after the switch. The tables are static, so the reference stays valid after the
// call.
const RangeNames& rangeNames(RangeKind kind) {
    static const RangeNames customer{"STARTCUSTOMER",    "ENDCUSTOMER",   "CUSALIAS",
                                     "CSA:CUSNO",        "CSA:CUSNO_KEY", "Last Customer Not Found",
                                     "Choose Customer:", "customer"};
    static const RangeNames supplier{"STARTSUPPLIER",    "ENDSUPPLIER",   "SUPALIAS",
                                     "SPA:SUPNO",        "SPA:SUPNO_KEY", "Last Supplier Not Found",
                                     "Choose Supplier:", "supplier"};
    static const RangeNames product{"STARTPRODUCT",       "ENDPRODUCT",
                                    "PRDALIAS",           "PRA:PROCODE",
                                    "PRA:PROCODE_KEY",    "Last Product Not Found",
                                    "Product Selection:", "product"};
    switch (kind) {
        case RangeKind::Customer:
            return customer;
        case RangeKind::Supplier:
            return supplier;
        case RangeKind::Product:
            break;
    }
    return product;
}

// "Printer, XML, ..., CSV or PNG": the outputs the target dialog lists.
std::string captionList() {
    std::string list;
    const auto all = report::formats();
    // The first caption gets no separator, the last " or " and those between a comma: A, B, C
    // becomes "A, B or C". The first is tested before the last, so a single caption stands alone.
    for (std::size_t i = 0; i < all.size(); ++i)
        list += std::string(i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + all[i].caption;
    return list;
}

// Customers and suppliers are chosen by number, products by a text code. This decides between
// entry fields and drop lists, and how range values are checked, compared and defaulted.
bool isParty(RangeKind kind) {
    return kind != RangeKind::Product;
}

// Cuts an eight-character analysis year to its first six, "20240331" to "202403"; a text of six or
// fewer passes unchanged. startRun compares ANS:EOY over the same six characters, so the window
// value and the filter must both keep this length.
std::string yearPrefix(const std::string& text) {
    return text.size() > 6 ? text.substr(0, 6) : text;
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Every text of a layout through the report's translation scope.
report::Layout translatedLayout(const report::Layout& layout, const AnyText& translator) {
    // Works on a copy, so the unit's own layout keeps its original texts. Controls of other kinds
    // are left alone, and so are empty texts.
    report::Layout copy = layout;
    auto band = [&](report::Band& b) {
        for (auto& control : b.controls) {
            if (control.kind == report::Kind::Text && !control.text.empty())
                control.text = translator.translate(control.text);
        }
    };
    band(copy.pageForm);
    band(copy.pageHeader);
    band(copy.pageFooter);
    for (auto& group : copy.groups) {
        band(group.header);
        band(group.footer);
    }
    for (auto& detail : copy.details)
        band(detail);
    band(copy.reportFooter);
    return copy;
}

// Picks the sender by how the backend delivers files: SMTP from the [Email] settings where output
// is streamed, the desktop's mail program otherwise. It may throw MailError, so offerMail calls it
// inside its try block.
std::unique_ptr<mail::MailSender> defaultMailSender() {
    if (window::backend().capabilities().files == window::FileDelivery::Stream) {
        IniClass* settings = currentSettings();
        // Without a settings file each key comes back as absent, which leaves it to SmtpSettings
        // to decide what it can do without.
        auto lookup = [settings](const std::string& key) -> std::optional<std::string> {
            if (!settings)
                return std::nullopt;
            return settings->get("Email", key);
        };
        auto smtp = mail::SmtpSettings::fromLookup(lookup);
        if (settings && settings->get("Email", "Password"))
            throw mail::MailError("The settings file " + settings->path() +
                                  " holds [Email] Password=, which is refused: give the "
                                  "password in SA_SMTP_PASSWORD or a PasswordFile.");
        return std::make_unique<mail::SmtpMailSender>(std::move(smtp));
    }
    return std::make_unique<mail::DesktopMailSender>();
}

void addPrintTo(window::WindowDesc& desc) {
    desc.group("Print to", "?PrintTo");
    desc.last().tip = "Selected output device";
    // Both radio buttons set the one kDevice value. previewFirst looks at its first letter alone,
    // so the "S" set as default and "Screen" mean the same.
    desc.radio(ids::kDevice, "Screen", "Screen");
    desc.radio(ids::kDevice, "Printer", "Printer");
}

// Has to give as many columns as listRows puts in a row: a list without a text field has the code
// column alone.
std::vector<std::string> listHeadings(const ListSource& list) {
    if (list.text == nullptr)
        return {list.codeHeading};
    return {list.codeHeading, list.textHeading};
}

// Every analysis year (all 8 characters), latest first. Read up the
// ascending key from its start: a blank buffer is the end of the descending
// key, where nothing follows.
std::vector<window::Row> analysisYears() {
    std::vector<window::Row> years;
    data::Buffer& anp = data::buffer("ANPERIOD");
    static const data::FieldId eoy = data::field("ANP:EOY");
    anp.clear();
    anp.position(data::key("ANP:EOY_KEY"));
    // Putting each record in front turns the ascending order round: 2022, 2023, 2024 as read
    // becomes 2024, 2023, 2022.
    while (anp.next() == data::Result::Ok)
        years.insert(years.begin(), window::Row{std::string(anp.text(eoy))});
    // The shared ANPERIOD buffer is left blank, so a caller must take what it needs from it before
    // calling this, as the default year's code does.
    anp.clear();
    return years;
}

// A folder output puts its new folder in place of the old one whole: only
// a folder of a report's own pages (or none, or an empty one) may go so.
bool replaceableFolder(const std::string& path, report::Format format) {
    // Checked before the run writes anything. A single foreign name is enough to refuse the
    // folder; outputs that are no folder, and paths where no folder exists, pass at once.
    const report::OutputKind kind = report::formatInfo(format).output;
    std::error_code error;
    if ((kind != report::OutputKind::Folder && kind != report::OutputKind::Preview) ||
        !std::filesystem::is_directory(path, error))
        return true;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Page_", 0) != 0 && name != "index.html" && name != "_Images" &&
            name != "_Files")
            return false;
    }
    // A folder that cannot be opened gives no entries but leaves the error set, so it counts as
    // not replaceable instead of passing for empty.
    return !error;
}

// A drop list's rows: the code (and text) columns alone, in key order.
std::vector<window::Row> listRows(const ListSource& list) {
    std::vector<window::Row> rows;
    data::FieldId code = data::field(list.code);
    std::optional<data::FieldId> text;
    if (list.text)
        text = data::field(list.text);
    data::ViewSpec spec{.primary = data::file(list.file), .order = data::key(list.key)};
    // Naming the columns keeps the view from reading whole records for a list that shows one or
    // two fields.
    spec.reads = {code};
    if (text)
        spec.reads.push_back(*text);
    data::View view(std::move(spec));
    data::Buffer& b = data::buffer(list.file);
    while (view.next() == data::Result::Ok) {
        // Copied into strings of their own, because the next record is read into the same buffer.
        window::Row row{std::string(b.text(code))};
        if (text)
            row.push_back(std::string(b.text(*text)));
        rows.push_back(std::move(row));
    }
    b.clear();
    return rows;
}

// The PDF a preview shows and prints, in its private folder.
std::string previewPdf(const std::string& folder) {
    return folder + "/report.pdf";
}

}  // namespace

// The result steers takeRecord: 0 for a record the unit leaves out, 1 for a printed line, and -1
// when the engine takes no more, which ends the run.
long ReportUnit::print(const RunContext& run, report::Record& line, report::Engine& engine) {
    if (!compute(run, line))
        return 0;
    return engine.detail(line) ? 1 : -1;
}

const char* rangeStartName(RangeKind kind) {
    return rangeNames(kind).start;
}

const char* rangeEndName(RangeKind kind) {
    return rangeNames(kind).end;
}

// Reads both the caption shown in the target list and the name stored under "Target" in the
// settings, so findFormat has to recognise either; text it does not know gives no value.
std::optional<report::Format> parseTarget(const std::string& text) {
    if (const report::FormatInfo* info = report::findFormat(text))
        return info->format;
    return std::nullopt;
}

// A PathDocument that holds nothing but blanks counts as not set, and the user's documents folder
// is used instead.
std::string documentFolder() {
    if (IniClass* settings = currentSettings()) {
        if (auto path = settings->get("Global", "PathDocument");
            path && !trimmedBlanks(*path).empty())
            return trimmedBlanks(*path);
    }
    return documentsFolder().path;
}

// For example, folder "/docs", stem "sales" and 5 March 2024 give "/docs/sales2024_03_05" and the
// format's suffix. An empty folder becomes ".", which also makes the look at the last character
// valid.
std::string defaultOutputPath(const std::string& folder, const std::string& stem, DayNumber day,
                              report::Format format) {
    std::string path = folder.empty() ? std::string(".") : folder;
    if (path.back() != '/')
        path += '/';
    const std::string extension = report::formatInfo(format).defaultSuffix;
    return path + stem + std::to_string(yearOf(day)) + "_" + twoDigits(monthOf(day)) + "_" +
           twoDigits(dayOf(day)) + extension;
}

// Blank means 0, "000042" gives 42, and a sign, a point or a letter gives no value. The limit is
// on the length, not the amount, so "0000042" is turned down too; it keeps the result within
// 999999 and the sum free of overflow.
std::optional<std::int64_t> parseRangeNumber(const std::string& text) {
    std::string value = trimmedBlanks(text);
    if (value.empty())
        return 0;
    if (value.size() > 6)
        return std::nullopt;
    std::int64_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

ReportFrame::ReportFrame(ReportUnit& unit, FrameOptions options)
    : WindowProcedure(unit.spec().settingsName), unit_(unit), options_(std::move(options)) {}

ReportFrame::~ReportFrame() = default;

bool ReportFrame::init() {
    // Runs ahead of the base class and of opening the files, so the unit cannot count on a window
    // or an open file here.
    unit_.beforeStart();
    if (!WindowProcedure::init())
        return false;
    const ReportSpec& spec = unit_.spec();
    files_.open(data::file(spec.primary));
    files_.use(data::file("CONTROL"));
    for (const auto& name : spec.reads)
        files_.open(data::file(name));
    if (spec.textRange) {
        files_.use(data::file(spec.textRange->alias));
        for (const ListSource* list : {&spec.textRange->startList, &spec.textRange->endList})
            files_.use(data::file(list->file));
    } else if (spec.criteria != Criteria::PrintTo) {
        files_.use(data::file(rangeNames(spec.range).alias));
        // openCriteria fills the product lists from PRODUCT; where it is the primary file it was
        // opened above.
        if (spec.range == RangeKind::Product && spec.primary != "PRODUCT")
            files_.use(data::file("PRODUCT"));
    }
    if (spec.criteria == Criteria::YearAndRange || spec.criteria == Criteria::MonthlyAnalysis)
        files_.use(data::file("ANPERIOD"));

    data::Buffer& control = data::buffer("CONTROL");
    // The first control record stays in the buffer for the whole run: startRun takes the company
    // name and the two dates from it. When there is none, the buffer is blanked again so that no
    // leftover values are used.
    control.clear();
    if (control.next() != data::Result::Ok)
        control.clear();
    run_.period = control.byteValue(data::field("CTL:PERIOD"));

    openCriteria();
    // A refused start still shows the target dialog first.
    if (!chooseTarget() || unit_.startRefused()) {
        // The criteria window is already open behind the dialog, so a cancelled dialog or a
        // refused start has to close it before init returns false.
        window()->close();
        return false;
    }
    return true;
}

// Builds the window from the criteria kind: year and range, range alone, or the "Print to" choice
// when there is neither. The monthly analysis has a window of its own, which takes over the
// description begun here with its caption, background and font.
void ReportFrame::openCriteria() {
    const ReportSpec& spec = unit_.spec();
    const RangeNames& names = rangeNames(spec.range);
    const bool hasRange =
        spec.criteria == Criteria::YearAndRange || spec.criteria == Criteria::Range;
    const bool hasYear = spec.criteria == Criteria::YearAndRange;
    window::WindowDesc desc(spec.caption, spec.settingsName);
    desc.background = "Panel.jpg";
    desc.font = "MS Sans Serif";
    if (spec.criteria == Criteria::MonthlyAnalysis) {
        openMonthlyCriteria(desc);
        return;
    }
    desc.text("", ids::kPercent);
    desc.progress(ids::kProgress);
    desc.text("", ids::kUserText);
    if (!hasRange)
        addPrintTo(desc);
    desc.exitButton("Cancel", ids::kCancel);
    desc.last().icon = "Cancel.ico";
    desc.okButton("Pause", ids::kPause);
    desc.last().icon = "Ok.ico";
    if (hasYear) {
        desc.prompt("Year:");
        desc.dropList(ids::kPeriod, {"End of Year"});
    }
    if (hasRange)
        desc.prompt(names.choose);
    // A party gets two number entries, each with a look-up button; a product gets two drop lists.
    // Both variants use the names from rangeNames, so the later steps read the values in the same
    // way.
    if (hasRange && isParty(spec.range)) {
        desc.prompt("From:");
        desc.entry(names.start, "s6");
        desc.button("...", ids::kLookupStart);
        desc.prompt("To:");
        desc.entry(names.end, "s6");
        desc.button("...", ids::kLookupEnd);
    } else if (hasRange) {
        desc.prompt("From:");
        desc.dropList(names.start, {"Code", "Description"});
        desc.last().tip = "Description";
        desc.prompt("To:");
        desc.dropList(names.end, {"Code", "Description"});
        desc.last().tip = "Product code";
    }
    // The defaults below are written through window(), so the window has to be open first.
    window::Window& w = open(std::move(desc));
    if (hasRange)
        defaultRange();
    if (hasYear) {
        defaultYear();
        // The rows show all eight characters while the variable holds six; takeEvent makes the
        // same cut when a row is chosen.
        w.setRows(std::string("?") + ids::kPeriod, analysisYears());
    }
    // The two lists are a read of the whole product file: only where
    // someone picks from them.
    if (hasRange && !isParty(spec.range) && window::backend().capabilities().canAsk) {
        std::vector<window::Row> products = listRows(
            {"PRODUCT", "PRO:PROCODE_KEY", "PRO:PROCODE", "PRO:DESC", "Code", "Description"});
        // The start list gets a copy, so that the rows can be moved into the end list afterwards.
        w.setRows(std::string("?") + names.start, products);
        w.setRows(std::string("?") + names.end, std::move(products));
    }
    if (!hasRange)
        w.setValue(ids::kDevice, "S");
    // Starts paused: nothing is read until "Proceed".
    w.setText(ids::kUserText, "");
    w.setText(ids::kPause, "Proceed");
    w.setTimer(0);
    // Together with an engine that does not exist yet, this tells togglePause that the next press
    // starts the run instead of resuming it.
    paused_ = true;
}

// Needs the spec's textRange, which is used without a test; a report with MonthlyAnalysis criteria
// must supply it. The description arrives with caption and style set and is moved into the open
// window.
void ReportFrame::openMonthlyCriteria(window::WindowDesc& desc) {
    const TextRange& range = *unit_.spec().textRange;
    addPrintTo(desc);
    desc.prompt(range.yearLabel);
    desc.dropList(ids::kAnalysisPeriod, {"Eo Y"});
    desc.prompt(range.startLabel);
    desc.dropList(range.start, listHeadings(range.startList));
    desc.prompt(range.endLabel);
    desc.dropList(range.end, listHeadings(range.endList));
    desc.group("", "?Choice");
    // The three values come back in startRun as run_.choice 1, 2 or 3.
    desc.radio(ids::kChoice, "Amt", "1");
    desc.radio(ids::kChoice, "Qty", "2");
    desc.radio(ids::kChoice, "Qty&&Amt", "3");
    desc.text("", ids::kPercent);
    desc.progress(ids::kProgress);
    desc.text("", ids::kUserText);
    desc.exitButton("Cancel", ids::kCancel);
    desc.last().icon = "Cancel.ico";
    desc.okButton("Pause", ids::kPause);
    desc.last().icon = "Ok.ico";
    window::Window& w = open(std::move(desc));
    defaultTextRange();
    // The latest year, all 8 characters of it.
    data::Buffer& anp = data::buffer("ANPERIOD");
    static const data::FieldId eoy = data::field("ANP:EOY");
    anp.clear();
    // As text, "999999" sorts after a year such as "20241231". On the descending key that is the
    // place before the latest year, so the first next() gives it.
    anp.setText(eoy, "999999");
    anp.position(data::key("ANP:EOYD_KEY"));
    if (anp.next() == data::Result::Ok)
        w.setValue(ids::kAnalysisPeriod, std::string(anp.text(eoy)));
    else
        MessageBox::show("No Analysis periods found", "Warning", Icon::Information);
    // Called after the default is set, because analysisYears reads through the same buffer and
    // clears it.
    w.setRows(std::string("?") + ids::kAnalysisPeriod, analysisYears());
    // Filling the lists reads both files through, which is of use only where someone can pick from
    // them; the values set above do not depend on the rows.
    if (window::backend().capabilities().canAsk) {
        w.setRows(std::string("?") + range.start, listRows(range.startList));
        w.setRows(std::string("?") + range.end, listRows(range.endList));
    }
    w.setValue(ids::kChoice, "1");
    w.setValue(ids::kDevice, "S");
    w.setText(ids::kUserText, "");
    w.setText(ids::kPause, "Proceed");
    w.setTimer(0);
    paused_ = true;
}

// Sets the end of the range to the last code on file by starting at the spec's high value and
// reading one record back. The start stays blank, which as text sorts before every code, so the
// untouched criteria cover the whole file up to that code.
void ReportFrame::defaultTextRange() {
    const TextRange& range = *unit_.spec().textRange;
    data::Buffer& alias = data::buffer(range.alias);
    data::FieldId field = data::field(range.aliasField);
    alias.clear();
    alias.setText(field, range.high);
    alias.position(data::key(range.aliasKey));
    if (alias.previous() != data::Result::Ok) {
        // The first character is tested, so missingCaption must point to a text; an empty one
        // means a message without a caption.
        if (*range.missingCaption)
            MessageBox::show(range.missing, range.missingCaption, Icon::Information);
        else
            MessageBox::show(range.missing);
    } else {
        window()->setValue(range.end, std::string(alias.text(field)));
    }
    alias.clear();
}

// Called once the view and the engine are built: a value changed after that would no longer reach
// the run. The look-up buttons are named by id beside the controls that carry a variable.
void ReportFrame::disableCriteria() {
    window::Window* w = window();
    for (const auto& control : w->desc().controls) {
        bool criterion = !control.use.empty() || control.id == ids::kLookupStart ||
                         control.id == ids::kLookupEnd;
        if (criterion)
            w->setDisabled(control.id, true);
    }
}

// Defaults the end to the last record of the alias file, found by reading back from a value above
// the usual ones. With customers 3, 17 and 250 on file, the search starts at 999999 and the field
// gets "250". The start is left blank, which counts as 0 for a party and as the lowest text for a
// product.
void ReportFrame::defaultRange() {
    const RangeNames& names = rangeNames(unit_.spec().range);
    data::Buffer& alias = data::buffer(names.alias);
    data::FieldId field = data::field(names.aliasField);
    alias.clear();
    if (isParty(unit_.spec().range))
        alias.setNumber(field, 999999);
    else
        alias.setText(field, unit_.spec().rangeHigh.empty() ? std::string("zzzzzzzzzz")
                                                            : unit_.spec().rangeHigh);
    alias.position(data::key(names.aliasKey));
    if (alias.previous() != data::Result::Ok) {
        // The end then stays blank as well, and startRun turns a blank party end into a range that
        // selects nothing.
        MessageBox::show(names.lastMissing);
        return;
    }
    window()->setValue(names.end, isParty(unit_.spec().range) ? std::to_string(alias.number(field))
                                                              : std::string(alias.text(field)));
}

void ReportFrame::defaultYear() {
    data::Buffer& anp = data::buffer("ANPERIOD");
    static const data::FieldId eoy = data::field("ANP:EOY");
    anp.clear();
    // The same search as for the monthly window: from a high value on the descending key, the next
    // record is the latest year. Here six characters of it are kept, as the filter on ANS:EOY
    // needs.
    anp.setText(eoy, "999999");
    anp.position(data::key("ANP:EOYD_KEY"));
    if (anp.next() != data::Result::Ok) {
        MessageBox::show("No Analysis periods found", "Warning", Icon::Information);
        return;
    }
    window()->setValue(ids::kPeriod, yearPrefix(std::string(anp.text(eoy))));
}

namespace {

// The target a report's dialog starts on: the one last chosen for it at the
// desktop, else the printer.
std::string rememberedTarget(const std::string& settingsName) {
    if (IniClass* settings = currentSettings()) {
        // A stored target that parses as no output is passed over, and the dialog starts on the
        // printer.
        if (auto target = settings->get(settingsName, "Target"); target && parseTarget(*target))
            return report::formatInfo(*parseTarget(*target)).caption;
    }
    return "Printer";
}

// What the user chose at the desktop for the next run: "Target", "Queue".
void remember(const std::string& settingsName, const char* key, const std::string& value) {
    // Runs where nobody can be asked write nothing, so they do not change what the next dialog at
    // the desktop starts on.
    IniClass* settings = currentSettings();
    if (!settings || !window::backend().capabilities().canAsk)
        return;
    try {
        settings->set(settingsName, key, value);
    } catch (const SettingsError& error) {
        // Only a convenience: the report itself goes on.
        std::fprintf(stderr, "%s\n", error.what());
    }
}

// The queue the report printed on last, when the server still has it; else
// the server's default.
std::string rememberedQueue(const std::string& settingsName,
                            const std::vector<window::Row>& queues) {
    if (IniClass* settings = currentSettings()) {
        if (auto queue = settings->get(settingsName, "Queue")) {
            for (const auto& row : queues) {
                if (row.front() == *queue)
                    return *queue;
            }
        }
    }
    return queues.empty() ? std::string() : queues.front().front();
}

}  // namespace

// Returns true once an output is accepted, with format_, fileChoice_ and queue_ set for the run; a
// cancelled dialog returns false and leaves these three as they were. The run itself has not
// started at this point.
bool ReportFrame::chooseTarget() {
    const ReportSpec& about = unit_.spec();
    window::WindowDesc desc("Report Output", "ReportOutput");
    desc.prompt("Send the report to:");
    std::vector<window::Row> rows;
    for (const auto& info : report::formats())
        rows.push_back({info.caption});
    desc.dropList(ids::kTarget, {"Output"});
    desc.prompt("File:");
    desc.entry(ids::kFile);
    desc.button("...", ids::kBrowseFile);
    desc.text("", ids::kFileDefault);
    desc.prompt("Printer:");
    desc.dropList(ids::kQueue, {"Printer"});
    desc.okButton("&OK");
    desc.exitButton("&Cancel");
    window::Window w(std::move(desc));
    w.setRows(std::string("?") + ids::kTarget, rows);
    // What a blank File means for the target shown.
    auto showDefault = [&] {
        // For display only: outputPath builds the path again when the run starts, from the date of
        // that moment.
        auto format = parseTarget(w.value(ids::kTarget));
        const bool file =
            format && report::formatInfo(*format).output != report::OutputKind::Printer;
        w.setText(
            ids::kFileDefault,
            file ? "Blank: " + defaultOutputPath(documentFolder(), about.stem, today(), *format)
                 : "");
    };
    // At a desktop the printer is picked from the system's queues, asked
    // for once, when the printer is the target.
    const bool desktop = window::backend().capabilities().canAsk;
    // Three states are kept apart: no outer value means not asked yet, no inner value means that
    // no print server answered, and an empty list means a server without printers. The OK branch
    // needs the difference for its message.
    std::optional<std::optional<std::vector<std::string>>> queues;
    auto listQueues = [&] {
        if (queues || !desktop || parseTarget(w.value(ids::kTarget)) != report::Format::Printer)
            return;
        report::PrintOptions ask;
        // The dialog stands still while the queues are asked for, so the wait is limited to 3000
        // ms.
        ask.timeoutMs = 3000;
        queues = report::printQueues(ask);
        std::vector<window::Row> names;
        for (const auto& queue : queues->value_or(std::vector<std::string>{}))
            names.push_back({queue});
        w.setRows(std::string("?") + ids::kQueue, names);
        // Fills in a queue only while the field is blank, so a printer already chosen or typed is
        // kept.
        if (!names.empty() && trimmedBlanks(w.value(ids::kQueue)).empty())
            w.setValue(ids::kQueue, rememberedQueue(about.settingsName, names));
    };
    // Set first, because showDefault and listQueues both read the target's value from the window.
    w.setValue(ids::kTarget, rememberedTarget(about.settingsName));
    showDefault();
    listQueues();
    while (auto event = w.nextEvent()) {
        if (event->kind == EventKind::NewSelection &&
            event->control == std::string("?") + ids::kTarget) {
            // The selected row is an index into rows, which were filled in the order of formats().
            // A new target changes the default file and may need the printers for the first time,
            // so both are brought up to date.
            int row = w.selected(event->control);
            if (row >= 0 && row < static_cast<int>(rows.size()))
                w.setValue(ids::kTarget, rows[static_cast<std::size_t>(row)][0]);
            showDefault();
            listQueues();
            continue;
        }
        if (event->kind == EventKind::NewSelection &&
            event->control == std::string("?") + ids::kQueue) {
            int row = w.selected(event->control);
            // Both levels are tested before the index is used: the queues may not have been asked
            // for, or no server may have answered.
            if (queues && *queues && row >= 0 && row < static_cast<int>((*queues)->size()))
                w.setValue(ids::kQueue, (**queues)[static_cast<std::size_t>(row)]);
            continue;
        }
        if (event->accepted(ids::kBrowseFile)) {
            // With a target that names no output, the file dialog goes by PDF, so that it still
            // has a suffix to suggest.
            auto format = parseTarget(w.value(ids::kTarget)).value_or(report::Format::Pdf);
            const report::FormatInfo& info = report::formatInfo(format);
            std::string suggested = trimmedBlanks(w.value(ids::kFile));
            if (suggested.empty())
                suggested = defaultOutputPath(documentFolder(), about.stem, today(), format);
            // The last argument asks for a folder instead of a file, for the outputs that write
            // one. When the user backs out there is no value, and the File field keeps its text.
            if (auto chosen =
                    window::backend().chooseFile(w.handle(), "Save the Report As", suggested,
                                                 info.output == report::OutputKind::Folder ||
                                                     info.output == report::OutputKind::Preview))
                w.setValue(ids::kFile, *chosen);
            continue;
        }
        if (event->accepted("?OK")) {
            auto format = parseTarget(w.value(ids::kTarget));
            if (!format) {
                summary_.refused = true;
                MessageBox::show("\"" + w.value(ids::kTarget) + "\" is not an output: choose " +
                                     captionList() + ".",
                                 "Report Output", Icon::Exclamation);
                continue;
            }
            // Nothing to print on: offer the PDF file before the report runs.
            if (*format == report::Format::Printer && desktop && queues &&
                (!*queues || (*queues)->empty()) && trimmedBlanks(w.value(ids::kQueue)).empty()) {
                MessageBox::show(std::string(*queues ? "No printer is set up on the print server"
                                                     : "No print server answers") +
                                     ", so the report cannot be printed now. It can be saved as "
                                     "a PDF file instead: PDF is chosen.",
                                 "Report Output", Icon::Exclamation);
                // The dialog stays open with PDF chosen, and the user confirms it with another OK.
                // A printer name typed by hand does not come here, as the condition requires a
                // blank queue.
                w.setValue(ids::kTarget, report::formatInfo(report::Format::Pdf).caption);
                showDefault();
                continue;
            }
            format_ = *format;
            // Left empty when the field is blank; outputPath then builds the default path, and
            // finishRun reads the emptiness as a reason to say where the file went.
            fileChoice_ = trimmedBlanks(w.value(ids::kFile));
            queue_ = trimmedBlanks(w.value(ids::kQueue));
            remember(about.settingsName, "Target", report::formatInfo(format_).name);
            w.close();
            return true;
        }
        if (event->accepted("?Cancel") || event->kind == EventKind::CloseWindow) {
            w.close();
            return false;
        }
    }
    return false;
}

// Handles pause and cancel first, then look-ups and list choices, and leaves the rest to the base
// class. Since startRun is reached through here, an exception thrown while the run is set up also
// ends in fail and closes the window.
ReportFrame::Flow ReportFrame::takeEvent(const window::Event& event) {
    const RangeNames& names = rangeNames(unit_.spec().range);
    try {
        if (event.accepted(ids::kPause)) {
            togglePause();
            return Flow::Continue;
        }
        if (event.accepted(ids::kCancel) || event.kind == EventKind::CloseWindow) {
            // The engine exists only once a run has started; before that there is nothing to
            // cancel, but the outcome is the same.
            if (engine_)
                engine_->cancel();
            summary_.outcome = report::Outcome::Cancelled;
            return Flow::Close;
        }
        if (!engine_ && isParty(unit_.spec().range) &&
            unit_.spec().criteria == Criteria::YearAndRange) {
            if (event.accepted(ids::kLookupStart) || event.accepted(ids::kLookupEnd)) {
                // The button opens the pick list in any case, while leaving the field, handled
                // below, opens it only for a number that is not on file. Neither works once the
                // engine exists, since the range is fixed by then.
                lookup(event.accepted(ids::kLookupStart), false);
                return Flow::Continue;
            }
            if (event.is(EventKind::Selected, std::string("?") + names.start) ||
                event.is(EventKind::Selected, std::string("?") + names.end)) {
                lookup(event.control == std::string("?") + names.start, true);
                return Flow::Continue;
            }
        }
        if (event.kind == EventKind::NewSelection) {
            window::Window* w = window();
            int row = w->selected(event.control);
            const auto& rows = w->rows(event.control);
            // An event without a selected row, or for a list without rows, changes nothing.
            if (row >= 0 && row < static_cast<int>(rows.size()) && !rows[row].empty()) {
                const std::string& chosen = rows[static_cast<std::size_t>(row)][0];
                // A choice copies the row's code into the list's variable.
                const window::Control* list = w->desc().find(event.control);
                if (event.control == std::string("?") + ids::kPeriod)
                    w->setValue(ids::kPeriod, yearPrefix(chosen));
                else if (list && !list->use.empty())
                    w->setValue(list->use, chosen);
            }
            return Flow::Continue;
        }
        return WindowProcedure::takeEvent(event);
    } catch (const window::Unanswered&) {
        // Caught ahead of the general handler so that it reaches the caller instead of being shown
        // as a failed report.
        throw;
    } catch (const std::exception& error) {
        fail(error.what());
        return Flow::Close;
    }
}

// Ends the run as failed: the engine is cancelled before the message appears, and the output name
// is cleared so that the summary does not point to an unfinished file.
void ReportFrame::fail(const std::string& text) {
    summary_.failed = true;
    if (engine_)
        engine_->cancel();
    summary_.outcome = report::Outcome::Cancelled;
    summary_.output.clear();
    MessageBox::show(text, unit_.spec().caption, Icon::Stop);
}

void ReportFrame::lookup(bool start, bool onEnter) {
    const ReportSpec& spec = unit_.spec();
    const RangeNames& names = rangeNames(spec.range);
    window::Window* w = window();
    const char* use = start ? names.start : names.end;
    data::Buffer& alias = data::buffer(names.alias);
    data::FieldId number = data::field(names.aliasField);
    // A blank field and a text that is no number both count as 0 here; checkRange reports the
    // latter when the run is started.
    std::int64_t value = parseRangeNumber(w->value(use)).value_or(0);
    alias.clear();
    alias.setNumber(number, value);
    // Entering a field that names a record of that number opens nothing.
    if (onEnter && alias.tryFetch(data::key(names.aliasKey)) == data::Result::Ok)
        return;
    // Set before the list is opened, as it tells the list that a record is to be picked.
    globalRequest() = Request::SelectRecord;
    Response picked =
        spec.range == RangeKind::Supplier ? lookups::selectSuppliers() : lookups::selectCustomers();
    if (picked == Response::RequestCompleted)
        w->setValue(use, std::to_string(alias.number(number)));
    else if (onEnter)
        w->setValue(use, "");
}

// Hands back both values trimmed. For a party, true also means that parseRangeNumber has a result
// for each of them, which checkOrder and startRun rely on when they use it without a test. Product
// codes are passed on unchecked.
bool ReportFrame::checkRange(std::string& start, std::string& end) {
    const ReportSpec& spec = unit_.spec();
    const RangeNames& names = rangeNames(spec.range);
    window::Window* w = window();
    start = trimmedBlanks(w->value(names.start));
    end = trimmedBlanks(w->value(names.end));
    if (!isParty(spec.range))
        return true;
    for (const auto& [label, value] : {std::pair{"From:", start}, std::pair{"To:", end}}) {
        if (!parseRangeNumber(value)) {
            summary_.refused = true;
            MessageBox::show(std::string("The ") + label + " value \"" + value + "\" is not a " +
                                 names.noun + " number: give a whole number from 0 to 999999.",
                             spec.caption, Icon::Exclamation);
            return false;
        }
    }
    return true;
}

// Refuses a range that ends before it starts; with a blank value on either side nothing is
// compared. From 9 to 10 is in order for customers, while as text "9" would come after "10". Equal
// ends pass, for a range of one. The monthly analysis compares as text whatever its range kind.
bool ReportFrame::checkOrder(const std::string& start, const std::string& end) {
    const ReportSpec& spec = unit_.spec();
    if (start.empty() || end.empty())
        return true;
    // Numbers compare as numbers, codes as text, as the view filters them.
    const bool after = isParty(spec.range) && spec.criteria != Criteria::MonthlyAnalysis
                           ? *parseRangeNumber(start) > *parseRangeNumber(end)
                           : start > end;
    if (!after)
        return true;
    summary_.refused = true;
    MessageBox::show("The From: value \"" + start + "\" is after the To: value \"" + end +
                         "\": the report would hold nothing.",
                     spec.caption, Icon::Exclamation);
    return false;
}

// Looks the year up among the posted periods, by six characters for a year and range report and by
// all eight for the monthly analysis. The summary tells two cases apart: no periods at all is a
// failure, a year that is not among them a refusal.
bool ReportFrame::checkYear(const std::string& year, bool byYearAndMonth) {
    const ReportSpec& spec = unit_.spec();
    const auto years = analysisYears();
    if (years.empty()) {
        // Nothing was ever posted: a report of nothing is no report.
        summary_.failed = true;
        MessageBox::show(
            "No analysis period has been posted yet, so there is nothing to report: "
            "post the invoices first (the analysis update).",
            spec.caption, Icon::Exclamation);
        return false;
    }
    std::string list;
    for (const auto& row : years) {
        const std::string shown = byYearAndMonth ? yearPrefix(row.front()) : row.front();
        if (shown == year)
            return true;
        // Collects the years passed over, so that the message can list the valid ones; when a year
        // matches, the list is dropped.
        list += (list.empty() ? "" : ", ") + shown;
    }
    summary_.refused = true;
    MessageBox::show(
        "The analysis year \"" + year + "\" is not one of the analysis periods (" + list + ").",
        spec.caption, Icon::Exclamation);
    return false;
}

void ReportFrame::togglePause() {
    window::Window* w = window();
    if (paused_) {
        // An engine means the run was only paused, so its view and position are kept and
        // processing goes on. Without one the whole start takes place, which may be turned down
        // and tried again.
        if (!engine_ && !startRun())
            return;  // still paused, the criteria may be corrected
        startProcessing(10, options_.recordsPerTick);
        w->setText(ids::kPause, "Pause");
        paused_ = false;
    } else {
        pauseProcessing();
        w->setText(ids::kPause, "Restart");
        paused_ = true;
    }
}

// Sets up the run and returns true when records can be taken. Each false leaves the window paused
// with its criteria open. The order matters: checks and the printer question come before the
// snapshot, the output question before the engine, and the summary counts the run as started only
// after the generator and the engine exist.
bool ReportFrame::startRun() {
    const ReportSpec& spec = unit_.spec();
    window::Window* w = window();
    std::string start, end;
    const bool monthly = spec.criteria == Criteria::MonthlyAnalysis;
    if (monthly) {
        start = trimmedBlanks(w->value(spec.textRange->start));
        end = trimmedBlanks(w->value(spec.textRange->end));
        // Set this early because checkYear below needs it; the other kinds set run_.year after the
        // snapshot, cut to six characters.
        run_.year = trimmedBlanks(w->value(ids::kAnalysisPeriod));
        std::string choice = trimmedBlanks(w->value(ids::kChoice));
        // Only a single digit from 1 to 3 is accepted: "2" gives 2, while "12" or a blank gives 0,
        // which stands for no valid choice.
        run_.choice =
            choice.size() == 1 && choice[0] >= '1' && choice[0] <= '3' ? choice[0] - '0' : 0;
    } else if (spec.criteria != Criteria::PrintTo && !checkRange(start, end)) {
        return false;
    }
    // Where nobody can correct the criteria (batch), a year that is no
    // period's or a range that ends before it starts would give a report of
    // nothing that looks like one: refused. A person sees the window as it
    // always was.
    const bool unattended = !window::backend().capabilities().canAsk;
    if (unattended && spec.criteria != Criteria::PrintTo && !checkOrder(start, end))
        return false;
    if (unattended && (monthly || spec.criteria == Criteria::YearAndRange) &&
        !checkYear(monthly ? run_.year : yearPrefix(trimmedBlanks(w->value(ids::kPeriod))),
                   !monthly))
        return false;
    // Asked before the snapshot, which the dialog would hold open.
    if (!choosePrinterNow())
        return false;

    // The analysis is half posted while the update runs: a report then would
    // match neither the state before nor after it. The lock is held while
    // the snapshot is taken, so an update starting later is not seen.
    try {
        // Shared: reports run beside each other, never beside the update.
        data::RunLock update(data::kUpdateRun, data::RunLock::Mode::Shared);
        if (!update.held()) {
            // Not started is not done: the run asked for did not happen.
            summary_.failed = true;
            MessageBox::show(kUpdateRunning, kUpdateRunningCaption, Icon::Exclamation);
            return false;
        }
        snapshot_.emplace();
    } catch (const data::CompanyError&) {
        snapshot_.emplace();  // no lock file can be made: no update can run either
    }
    if (!monthly)
        run_.year = yearPrefix(trimmedBlanks(w->value(ids::kPeriod)));
    run_.rangeStart = start;
    run_.rangeEnd = end;

    data::ViewSpec view;
    view.primary = data::file(spec.primary);
    view.order = data::key(spec.order);
    for (const auto& join : spec.joins)
        view.joins.push_back(data::field(join));
    if (spec.primary == "ANALYSIS") {
        // An error in the report's definition, not in the criteria: without a type the view would
        // mix the analysis records of all types. takeEvent shows the text and closes the window.
        if (spec.type.empty())
            throw std::logic_error(spec.procedure + " names no analysis record type");
        // As a range, not an equality: SQLite meets an equality on a column
        // of the key by sorting each run of equal keys by row id again,
        // though the key holds them in that order already.
        const data::FieldId type = data::field("ANS:TYPE");
        view.filter.push_back(data::atLeast(type, spec.type));
        view.filter.push_back(data::atMost(type, spec.type));
    }
    // After the type: SQLite tests the terms in turn, and the year's prefix
    // is a function call on every record the key holds.
    if (spec.criteria == Criteria::YearAndRange)
        view.filter.push_back(data::equals(data::field("ANS:EOY"), run_.year, 6));
    // Limits the report to records whose flag field holds 1, for the reports that name such a
    // field.
    if (!spec.onlyFlagged.empty())
        view.filter.push_back(data::equals(data::field(spec.onlyFlagged), std::int64_t{1}));
    if (spec.criteria != Criteria::PrintTo) {
        data::FieldId rangeField = data::field(spec.rangeField);
        if (isParty(spec.range) && !monthly) {
            // A blank end selects nothing until the user fills it.
            std::int64_t last = end.empty() ? -1 : *parseRangeNumber(end);
            view.filter.push_back(data::atLeast(rangeField, *parseRangeNumber(start)));
            view.filter.push_back(data::atMost(rangeField, last));
        } else {
            // Codes are compared as text, and so are both ends of a monthly analysis, even where
            // its range is a customer or a supplier.
            view.filter.push_back(data::atLeast(rangeField, start));
            view.filter.push_back(data::atMost(rangeField, end));
        }
    }
    // Comes after the general filters, so the unit finds the view complete and the run context's
    // year and range filled in.
    unit_.shapeView(run_, view);

    // The output path, built once now that the run starts writing.
    std::string path;
    if (!outputPath(path))
        return false;

    view_.emplace(std::move(view));
    // Points into view_, so it is good until kill resets the view; it is set before unit_.start,
    // which receives the context.
    run_.view = &*view_;
    // The count is a pass over the view of its own.
    if (window::backend().capabilities().showsProgress)
        total_ = view_->count();
    // Kept in a member because the engine is built on it and works with it for as long as records
    // are taken.
    layout_ = translatedLayout(unit_.layout(), AnyText(spec.settingsName));
    makeGenerator(path);
    engine_ = std::make_unique<report::Engine>(layout_, *generator_,
                                               report::Options{.info = spec.pdfInfo});
    summary_.started = true;
    summary_.output = path;
    disableCriteria();

    data::Buffer& control = data::buffer("CONTROL");
    // The engine's own record, the same one that takeRecord hands to the unit for each line. The
    // company and the dates are set once here for the page header, and the unit's start comes
    // after them and before configure.
    report::Record& line = engine_->record();
    line.set("CTL:CONAME", std::string(control.text(data::field("CTL:CONAME"))));
    line.setDate("CTL:EOMDATE", control.date(data::field("CTL:EOMDATE")));
    line.setDate("CTL:YEAREND", control.date(data::field("CTL:YEAREND")));
    unit_.start(run_, line);
    unit_.configure(run_, *engine_);
    showProgress();
    return true;
}

// Asks for the printer only when the pages go straight to it. Other outputs need none, and with a
// preview the question comes from its "Print" button. Backing out returns false, which leaves the
// criteria window paused.
bool ReportFrame::choosePrinterNow() {
    if (format_ != report::Format::Printer || previewFirst())
        return true;
    auto choice = window::backend().choosePrinter(window()->handle(), queue_);
    if (!choice)
        return false;  // still paused
    queue_ = choice->queue;
    copies_ = choice->copies;
    return true;
}

bool ReportFrame::outputPath(std::string& path) {
    const ReportSpec& spec = unit_.spec();
    // Printing needs no file, so the path stays empty and the checks on existing files are
    // skipped.
    if (format_ == report::Format::Printer)
        return true;
    path = fileChoice_.empty() ? defaultOutputPath(documentFolder(), spec.stem, today(), format_)
                               : fileChoice_;
    if (!replaceableFolder(path, format_)) {
        summary_.refused = true;
        MessageBox::show("The folder " + path +
                             " holds files that are not a report's pages, and the report "
                             "would replace the whole folder: give the name of a new folder.",
                         spec.caption, Icon::Exclamation);
        return false;
    }
    std::error_code error;
    // Where the backend does not replace files by itself the user is asked, and any answer but Yes
    // stops the start without marking it as refused.
    if (!window::backend().capabilities().replacesFiles && std::filesystem::exists(path, error))
        return MessageBox::ask("The file " + path + " already exists. Replace it?", spec.caption,
                               Icon::Question) == Button::Yes;
    return true;
}

// Decides whether a printer run is shown as pages first. Criteria windows with a "Print to" choice
// skip the preview when "Printer" is chosen there; the others have no such choice and preview at
// every desktop.
bool ReportFrame::previewFirst() {
    const Criteria criteria = unit_.spec().criteria;
    const bool printTo = criteria == Criteria::PrintTo || criteria == Criteria::MonthlyAnalysis;
    if (printTo && trimmedBlanks(window()->value(ids::kDevice)).substr(0, 1) == "P")
        return false;
    // Only a person at the desktop looks at pages.
    return window::backend().capabilities().files == window::FileDelivery::Desktop;
}

void ReportFrame::makeGenerator(const std::string& path) {
    report::PrintOptions print;
    print.queue = queue_;
    print.copies = copies_;
    if (format_ != report::Format::Printer || !previewFirst()) {
        generator_ = report::makeGenerator(format_, path, print);
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "sa-preview-XXXXXX").string();
    // mkdtemp creates the folder for this user alone and writes the real name over the X's in the
    // string, so pattern holds the folder's path afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw report::ReportError("Cannot make a folder for the preview in " +
                                  std::filesystem::temp_directory_path().string());
    // A name in here marks the run as previewed: finishRun opens the preview because of it, and
    // kill removes the folder.
    previewFolder_ = pattern;
    generator_ = report::makePdf(previewPdf(previewFolder_));
}

// Handles one record per call. It counts as read even when the unit leaves it out, so the progress
// still reaches the total. The run is done at the end of the view or when print returns a negative
// value, which is not added to the printed lines.
ReportFrame::Step ReportFrame::takeRecord() {
    if (!view_ || view_->next() != data::Result::Ok)
        return Step::Done;
    ++summary_.read;
    long printed = unit_.print(run_, engine_->record(), *engine_);
    if (printed < 0)
        return Step::Done;
    summary_.printed += printed;
    showProgress();
    return Step::More;
}

void ReportFrame::showProgress() {
    // The records are counted only where the backend shows progress; elsewhere there is no total
    // and nothing to show.
    if (!total_)
        return;
    const std::int64_t total = *total_;
    // Sent every 256 records and at the end, so that a long run does not report each single
    // record.
    if (summary_.read % 256 == 0 || summary_.read >= total)
        window()->reportProgress(summary_.read, total, "records");
    // Rounded down: 999 of 1000 gives 99, and 100 appears only when all are read. An empty view
    // counts as 100, which also avoids dividing by zero.
    int percent = total > 0 ? static_cast<int>(summary_.read * 100 / total) : 100;
    if (percent == lastPercent_)
        return;
    lastPercent_ = percent;
    window()->setProgress(ids::kProgress, percent);
    window()->setText(ids::kPercent, std::to_string(percent) + "% Completed");
}

ReportFrame::Flow ReportFrame::takeCloseEvent() {
    finishRun();
    return Flow::Close;
}

// Needs the engine that startRun made. The output is complete only after finish(), so the preview,
// the message and the mail all come after it, and only for a run whose outcome is Done.
void ReportFrame::finishRun() {
    try {
        report::Result result = engine_->finish();
        // Released before any dialog opens, on the error path too, so the snapshot is not held
        // while someone looks at the preview or answers the mail question.
        snapshot_.reset();
        summary_.outcome = result.outcome;
        pages_ = result.pages;
    } catch (const report::ReportError& error) {
        snapshot_.reset();
        summary_.outcome = report::Outcome::Cancelled;
        summary_.failed = true;
        summary_.output.clear();
        MessageBox::show(error.what(), unit_.spec().caption, Icon::Stop);
        return;
    }
    if (summary_.outcome != report::Outcome::Done) {
        summary_.output.clear();
        return;
    }
    // False means the user left without printing or the printing failed; either way the run counts
    // as cancelled, and summary_.failed tells the two apart.
    if (!previewFolder_.empty() && !preview()) {
        summary_.outcome = report::Outcome::Cancelled;
        return;
    }
    setResponse(Response::RequestCompleted);
    // Stored only after a completed run, so a printer that was merely picked does not become the
    // next default.
    if (format_ == report::Format::Printer && !queue_.empty())
        remember(unit_.spec().settingsName, "Queue", queue_);
    // Say where the report went when nobody sees the window, or when the
    // user left the file to us.
    const bool written = report::formatInfo(format_).output == report::OutputKind::File ||
                         report::formatInfo(format_).output == report::OutputKind::Folder;
    if (format_ != report::Format::Printer &&
        (window::backend().capabilities().files == window::FileDelivery::Stream ||
         (written && fileChoice_.empty())))
        MessageBox::show("Written to " + summary_.output, unit_.spec().caption, Icon::None,
                         groupedNumber(summary_.printed) +
                             (summary_.printed == 1 ? " line printed" : " lines printed"));
    // A previewed run still has Printer as its format, so its private PDF is not offered for
    // mailing.
    if (format_ != report::Format::Printer)
        offerMail();
}

namespace {

// The preview's buttons, in their order: "Print" asks for the printer and
// prints, "Cancel" leaves without printing, "Chart" (the reports that offer
// it) opens the company's sales chart over the pages.
enum class PreviewRole { Print, Leave, Chart };
// One row of the table below: the role gives the button its behaviour, and preview compares the id
// with the event to find out which one was pressed.
struct PreviewButton {
    const char* text;
    const char* id;
    PreviewRole role;
    const char* icon;
};
constexpr PreviewButton kPreviewButtons[] = {
    {"&Print", ids::kPrint, PreviewRole::Print, ""},
    {"&Cancel", ids::kPreviewCancel, PreviewRole::Leave, ""},
    {"C&hart", ids::kPreviewChart, PreviewRole::Chart, "pie-chart.ico"},
};

}  // namespace

// Shows the finished PDF and returns true only once it has been sent to a printer. Opening the
// chart or backing out of the printer dialog returns to the pages, so several tries are possible.
bool ReportFrame::preview() {
    window::WindowDesc desc("Print Preview", "PrintPreview");
    desc.pages(previewPdf(previewFolder_), pages_, ids::kPages);
    const bool offersChart = unit_.spec().salesChart && lookups::chartAvailable();
    for (const PreviewButton& button : kPreviewButtons) {
        if (button.role == PreviewRole::Chart && !offersChart)
            continue;
        desc.button(button.text, button.id);
        desc.last().icon = button.icon;
        // The role also makes "Print" the window's OK button and "Cancel" its exit button, so the
        // table needs no flags for them.
        desc.last().okButton = button.role == PreviewRole::Print;
        desc.last().exitButton = button.role == PreviewRole::Leave;
    }
    window::Window w(std::move(desc));
    while (auto event = w.nextEvent()) {
        const PreviewButton* pressed = nullptr;
        for (const PreviewButton& button : kPreviewButtons) {
            if (event->accepted(button.id))
                pressed = &button;
        }
        if (pressed == nullptr)
            continue;
        if (pressed->role == PreviewRole::Leave) {
            // The loop ends when the closed window gives no further event, and the method then
            // returns false.
            w.close();
            continue;
        }
        if (pressed->role == PreviewRole::Chart) {
            lookups::openChart({});
            continue;
        }
        auto choice = window::backend().choosePrinter(w.handle(), queue_);
        if (!choice)
            continue;  // back to the pages
        report::PrintOptions options;
        options.queue = choice->queue;
        options.copies = choice->copies;
        try {
            report::printPdf(previewPdf(previewFolder_), options);
        } catch (const report::ReportError& failure) {
            // The preview is closed before the message is shown; a failed print ends the run and
            // is not offered again.
            w.close();
            summary_.failed = true;
            MessageBox::show(failure.what(), unit_.spec().caption, Icon::Stop);
            return false;
        }
        // Kept for finishRun, which remembers the queue for the next run.
        queue_ = choice->queue;
        return true;
    }
    return false;
}

// "No" is the preset answer, so mail goes out only on a clear Yes. A MailError is recorded as
// mailFailed and shown, while the outcome of the report stays as it is: the output has already
// been written.
void ReportFrame::offerMail() {
    if (MessageBox::ask(kMailQuestion, "PDF File Attachment", Icon::Exclamation,
                        Button::Yes | Button::No, Button::No) != Button::Yes)
        return;
    try {
        std::string attachment = mail::prepareAttachment(summary_.output);
        // A sender supplied in the options takes the place of the one chosen from the backend.
        auto sender = options_.mailSender ? options_.mailSender() : defaultMailSender();
        sender->send({unit_.spec().title, {}, {attachment}});
        summary_.mailed = true;
    } catch (const mail::MailError& error) {
        summary_.mailFailed = true;
        MessageBox::show(error.what(), "PDF File Attachment", Icon::Stop);
    }
}

// Releases in order of use: the engine works on the generator, so it goes first, and the generator
// goes before the folder its PDF lies in is removed. The view goes before the snapshot, and the
// files are closed last, after the unit and the base class are done. Resetting an empty member
// does nothing, so a run that never started ends here as well.
void ReportFrame::kill() {
    engine_.reset();
    generator_.reset();
    view_.reset();
    if (!previewFolder_.empty()) {
        std::error_code ignored;
        // The error is dropped: a folder that cannot be removed does not change the result of the
        // report.
        std::filesystem::remove_all(previewFolder_, ignored);
    }
    snapshot_.reset();
    unit_.finish();
    WindowProcedure::kill();
    files_.closeAll();
}

}  // namespace sa::reports
