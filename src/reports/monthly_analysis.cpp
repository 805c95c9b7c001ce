/*
 * Prints a grouped report of twelve monthly amounts and quantities, one group per master record,
 * with this year's and last year's totals in the group footer. A MonthlyShape supplies the field
 * names, captions and keys: makeLayout turns them into the layout at construction, and print fills
 * the report line from the master buffer and the ANALYSIS rows. The layout and the line meet only
 * through field names, so a name changed in one has to change in the other. The ANALYSIS view is
 * opened for the first master record of a run and refiltered for later ones; start drops it.
 * Resolved field ids are kept per thread, for one shape at a time.
 */
#include "reports/monthly_analysis.h"

#include <cstdio>

#include "reports/frame/period_layout.h"
#include "reports/monthly_layout.h"

namespace sa::reports {
namespace {

using layout::kPeriodWidth;
using layout::kTotalColumn;
using layout::periodLeft;
using layout::rule;
using layout::text;
using layout::value;
using report::Total;

constexpr const char* kAmount = "N$_11-B";
constexpr const char* kQuantity = "N_11-B";
// The table outputs' period columns: "Amount P01" .. "Amount YTD".
constexpr const char* kAmountHeading = "Amount";
constexpr const char* kQuantityHeading = "Quantity";

// Names Engine::hide finds the footer's halves by.
constexpr const char* kAmountItems = "AmountItems";
constexpr const char* kQuantityItems = "QuantityItems";
constexpr const char* kLastYearAmount = "LastYearAmount";
constexpr const char* kLastYearQuantity = "LastYearQuantity";

// print picks one of these names from the run's choice, and makeLayout gives its three detail
// bands the same names, so both sides must use these constants.
constexpr const char* kAmountBand = "AmountDetail";
constexpr const char* kQuantityBand = "QuantityDetail";
constexpr const char* kBothBand = "Detail";

// Pads the number to two digits: "TY_AMT" and 3 give "TY_AMT03". The buffer holds 39 characters
// and snprintf cuts whatever is longer, so a stem may have at most 37.
std::string twoDigits(const char* stem, int k) {
    char name[40];
    std::snprintf(name, sizeof name, "%s%02d", stem, k);
    return name;
}

// "ANS:AMT" and 7 give "ANS:AMT_P07". The joined string is a temporary that lives until the call
// returns, so passing its c_str() is valid.
std::string bucket(const char* base, int k) {
    return twoDigits((std::string(base) + "_P").c_str(), k);
}

// Uses Total::None like the other values here: print works out the sums itself and puts them on
// the line as fields of their own.
report::Control shown(double left, double top, const ShownField& f, double width) {
    return value(left, top, f.field, f.picture, f.field, Total::None, width);
}

// Takes and returns the control by value so it can wrap a call that builds one. A caption and the
// thirteen figures beside it share one name, which lets configure hide the whole row at once.
report::Control named(report::Control c, const char* name) {
    c.name = name;
    return c;
}

// One row of twelve periods and their total: `base` "ANS:AMT" gives
// ANS:AMT_P01.., `stem` "TY_AMT" gives TY_AMT01... In the table outputs the
// row's columns are `heading` and the period ("Amount P01", "Amount YTD"),
// so a group's totals stand under its rows' figures.
void periodRow(std::vector<report::Control>& c, double top, const std::string& base, bool buckets,
               const char* total, const char* picture, const std::string& heading,
               const char* name = "") {
    for (int k = 1; k <= 12; ++k) {
        std::string field = buckets ? bucket(base.c_str(), k) : twoDigits(base.c_str(), k);
        report::Control period = named(
            value(periodLeft(k), top, field, picture, field, Total::None, kPeriodWidth), name);
        period.heading = heading + twoDigits(" P", k);
        c.push_back(period);
    }
    report::Control sum =
        named(value(kTotalColumn, top, total, picture, total, Total::None, kPeriodWidth), name);
    sum.heading = heading + " YTD";
    c.push_back(sum);
}

// With both halves the band is 12 high, amounts at 0 and quantities at 4, and the code stands
// under the name. With one half it is 8 high and the code moves up to 64, the place the "Amount $"
// and "Quantity" captions take in the double band.
report::Band detailBand(const MonthlyShape& s, const char* name, bool amount, bool quantity) {
    bool both = amount && quantity;
    report::Band band{.name = name, .height = both ? 12.0 : 8.0};
    auto& c = band.controls;
    report::Control rowName = shown(5, 0, s.row.text, 58);
    rowName.heading = std::string(s.headerLabel) + " Name";
    c.push_back(rowName);
    report::Control code = shown(both ? 5 : 64, both ? 4 : 0, s.row.code, both ? 20 : 15);
    code.heading = s.headerLabel;
    c.push_back(code);
    if (both) {
        c.push_back(text(64, 0, "Amount $", "StrAmount", 15));
        c.push_back(text(64, 4, "Quantity", "StrQuantity", 15));
    }
    if (amount)
        periodRow(c, 0, "ANS:AMT", true, "YTD_AMT", kAmount, kAmountHeading);
    if (quantity)
        periodRow(c, both ? 4 : 0, "ANS:QTY", true, "YTD_QTY", kQuantity, kQuantityHeading);
    // Rows are 4 apart and the rule falls half a unit below the last one: 4 + 4 + 0.5 = 8.5 for
    // two rows, 0 + 4 + 0.5 = 4.5 for one.
    c.push_back(rule(5, both ? 8.5 : 4.5, 280));
    return band;
}

// Lays out everything for every choice: a footer with all four rows and one detail band per
// choice. What a run leaves out is settled later, by configure hiding footer rows and by print
// naming a single band.
report::Layout makeLayout(const MonthlyShape& s) {
    report::Layout l;
    l.title = s.spec.title;
    l.pageHeader = layout::monthlyPageHeader(s.title, s.firstHeading, true);

    report::Group group{
        .breakOn = s.breakOn,
        .keys = {{.heading = s.firstHeading,
                  .field = s.headerCode.field,
                  .picture = s.headerCode.picture},
                 {.heading = std::string(s.firstHeading) + " Name", .field = s.headerName.field},
                 {.heading = std::string(s.firstHeading) + " Alpha", .field = s.headerAlpha.field}},
        .totalLine = std::string(s.firstHeading) + " Total"};
    group.header = {.name = "GroupHeader", .height = 12};
    group.header.controls = {
        shown(1, 0, s.headerName, 62),
        shown(64, 0, s.headerAlpha, 16),
        text(5, 4, s.headerLabel, "StrRowHeading", 30),
        shown(64, 4, s.headerCode, 16),
        rule(0, 8.5, 285),
    };
    group.footer = {.name = "GroupFooter", .height = 20};
    auto& f = group.footer.controls;
    f.push_back(text(1, 0, s.footerCaption, "StrGroupTotal", 40));
    f.push_back(shown(1, 4, s.footerName, 62));
    f.push_back(shown(1, 8, s.footerCode, 30));
    f.push_back(named(text(64, 0, "Amount $", "StrAmount", 15), kAmountItems));
    // These fields are running sums that print renews with each accepted row, so after a group's
    // last row they hold the group's totals.
    periodRow(f, 0, "TY_AMT", false, "YTD_AMT_TOTAL", kAmount, kAmountHeading, kAmountItems);
    f.push_back(named(text(64, 4, "Quantity", "StrQuantity", 15), kQuantityItems));
    periodRow(f, 4, "TY_QTY", false, "YTD_QTY_TOTAL", kQuantity, kQuantityHeading, kQuantityItems);
    f.push_back(named(text(64, 8, "LY $", "StrLastYearAmount", 15), kLastYearAmount));
    // Last year's figures come from the master record's own buckets, not from ANALYSIS rows; print
    // sets them once, before it reads the rows.
    periodRow(f, 8, s.lyAmt, true, "YTD_AMT_LY", kAmount, "LY Amount", kLastYearAmount);
    f.push_back(named(text(64, 12, "LY Qty", "StrLastYearQuantity", 15), kLastYearQuantity));
    periodRow(f, 12, s.lyQty, true, "YTD_QTY_LY", kQuantity, "LY Quantity", kLastYearQuantity);
    f.push_back(rule(0, 16.5, 285));
    // This copies the group, so a control pushed to the header or footer after this point would
    // not reach the layout.
    l.groups = {group};
    l.details = {detailBand(s, kBothBand, true, true), detailBand(s, kAmountBand, true, false),
                 detailBand(s, kQuantityBand, false, true)};
    return l;
}

// Every type except String counts as a number here, so valueOf would read a newly added field type
// through number() unless it gets a case of its own.
bool isNumber(const data::Buffer& b, data::FieldId f) {
    return b.decl().fields[static_cast<std::size_t>(f.index)].type != data::FieldType::String;
}

// A field's value as the record holds it: a number or a text.
report::Value valueOf(const data::Buffer& b, data::FieldId f) {
    if (!isNumber(b, f))
        return std::string(b.text(f));
    if (b.decl().fields[static_cast<std::size_t>(f.index)].type == data::FieldType::Decimal)
        return b.decimal(f);
    // Other numeric types become a Decimal too, which leaves callers just two kinds of value.
    // readRowsOf and rowName depend on that: what is not a string they take with
    // std::get<Decimal>, which throws on anything else.
    return Decimal(static_cast<long long>(b.number(f)));
}

// A value that is neither a Decimal nor a string leaves the line's field as it was.
void put(report::Record& line, const std::string& name, const report::Value& v) {
    if (const auto* d = std::get_if<Decimal>(&v))
        line.set(name, *d);
    else if (const auto* t = std::get_if<std::string>(&v))
        line.set(name, *t);
}

}  // namespace

// The value in `from` is placed in `keyField` and looked up through `key`; `text` is then read
// from the record found. The static lives to the end of the program, so shapes may hold on to the
// reference.
const RowSource& productRows() {
    static const RowSource rows{.file = "PRODUCT",
                                .key = "PRO:PROCODE_KEY",
                                .keyField = "PRO:PROCODE",
                                .from = "ANS:PROCODE",
                                .text = {"PRO:LONGDESC", "s40"},
                                .code = {"ANS:PROCODE", "s10"},
                                .missing = "Product NOT Found"};
    return rows;
}

// The line's indexes of the values each row sets.
struct MonthlyAnalysis::RowSlots {
    // The index the numbers below were taken from. They mean nothing for another one, so rowSlots
    // compares this address before reusing them.
    const report::FieldIndex* index = nullptr;
    int amt[12], qty[12], tyAmt[12], tyQty[12];
    int ytdAmt, ytdQty, ytdAmtTotal, ytdQtyTotal, code, text;
};

// Defined here, where RowSlots is complete, because deleting it through the unique_ptr needs the
// full type.
MonthlyAnalysis::~MonthlyAnalysis() = default;

MonthlyAnalysis::MonthlyAnalysis(const MonthlyShape& shape, ReadNext readNext)
    : shape_(shape), layout_(makeLayout(shape)), readNext_(std::move(readNext)) {
    // An empty readNext becomes a plain pass-through, so print can call it untested. One supplied
    // by the caller runs around each row read, and a DataError it throws gets the same context as
    // one from the view.
    if (!readNext_)
        readNext_ = [](const std::function<data::Result()>& next) { return next(); };
}

void MonthlyAnalysis::start(const RunContext& run, report::Record& line) {
    // Without this the first master record of a new run would refilter the view left from the run
    // before.
    analysis_.reset();
    // CONTROL is taken from its buffer as it stands. Nothing here fetches it, so the record has to
    // be loaded before start and configure.
    const data::Buffer& ctl = data::buffer("CONTROL");
    DayNumber yearStart = ctl.date(data::field("CTL:YEARSTART"));
    line.setDate("CTL:SYSDATE", ctl.date(data::field("CTL:SYSDATE")));
    line.setDate("CTL:YEARSTART", yearStart);
    line.set("ANALYSISPERIOD", run.year);
    auto headings = layout::periodHeadings(yearStart);
    for (int k = 1; k <= 12; ++k)
        line.set(layout::periodHeadingField(k), headings[k - 1]);
}

// Choice 1 prints amounts and choice 2 quantities, each hiding the other's two footer rows; choice
// 3 hides neither half. The test on the year comes on top and can hide both last-year rows
// whatever the choice.
void MonthlyAnalysis::configure(const RunContext& run, report::Engine& engine) {
    // The footer's half the choice does not print.
    if (run.choice == 1) {
        engine.hide(kQuantityItems);
        engine.hide(kLastYearQuantity);
    } else if (run.choice == 2) {
        engine.hide(kAmountItems);
        engine.hide(kLastYearAmount);
    }
    // The master's last-year buckets belong to the current analysis year only.
    DayNumber yearEnd = data::buffer("CONTROL").date(data::field("CTL:YEAREND"));
    // Without a year end in CONTROL there is nothing to compare, and the last-year rows stay as
    // the choice left them.
    if (yearEnd != kNoDate) {
        char current[8];
        std::snprintf(current, sizeof current, "%04d%02d", yearOf(yearEnd), monthOf(yearEnd));
        // Only year and month count: a year end in December 2024 gives "202412", so a run year
        // starting "202412" keeps the last-year rows and one starting "202312" loses them.
        if (run.year.substr(0, 6) != current) {
            engine.hide(kLastYearAmount);
            engine.hide(kLastYearQuantity);
        }
    }
}

namespace {

// The fields a shape reads, resolved once per thread and shape.
struct Fields {
    data::FieldId amt[12], qty[12], lyAmt[12], lyQty[12];
    // Buffers are read by id and the line is set by name, so both are kept. tyAmt and tyQty have
    // names only, as they are sums that print makes and not fields it reads.
    std::string amtNames[12], qtyNames[12], lyAmtNames[12], lyQtyNames[12], tyAmt[12], tyQty[12];
    data::FieldId eoy = data::field("ANS:EOY"), type = data::field("ANS:TYPE");
    data::FieldId master, analysis, rowFrom, rowCode, breakOn;
    data::FieldId header[3], footer[2];
    data::KeyId analysisKey;
    data::FileId masterFile;
    explicit Fields(const MonthlyShape& s)
        : master(data::field(s.masterField)),
          analysis(data::field(s.analysisField)),
          rowFrom(data::field(s.row.from)),
          rowCode(data::field(s.row.code.field)),
          breakOn(data::field(s.breakOn)),
          header{data::field(s.headerName.field), data::field(s.headerAlpha.field),
                 data::field(s.headerCode.field)},
          footer{data::field(s.footerName.field), data::field(s.footerCode.field)},
          analysisKey(data::key(s.analysisKey)),
          masterFile(data::file(s.spec.primary)) {
        // Names count from 1 and arrays from 0: amtNames[0] is "ANS:AMT_P01" and amtNames[11] is
        // "ANS:AMT_P12".
        for (int k = 1; k <= 12; ++k) {
            amtNames[k - 1] = bucket("ANS:AMT", k);
            qtyNames[k - 1] = bucket("ANS:QTY", k);
            lyAmtNames[k - 1] = bucket(s.lyAmt, k);
            lyQtyNames[k - 1] = bucket(s.lyQty, k);
            tyAmt[k - 1] = twoDigits("TY_AMT", k);
            tyQty[k - 1] = twoDigits("TY_QTY", k);
            amt[k - 1] = data::field(amtNames[k - 1]);
            qty[k - 1] = data::field(qtyNames[k - 1]);
            lyAmt[k - 1] = data::field(lyAmtNames[k - 1]);
            lyQty[k - 1] = data::field(lyQtyNames[k - 1]);
        }
    }
};

// Each thread keeps one resolved shape, recognised by its address and not its content. A call with
// a different shape replaces the stored Fields, so a reference from an earlier call must not be
// used after it.
const Fields& fieldsOf(const MonthlyShape& shape) {
    static thread_local const MonthlyShape* resolvedFor = nullptr;
    static thread_local std::optional<Fields> fields;
    if (resolvedFor != &shape) {
        fields.emplace(shape);
        resolvedFor = &shape;
    }
    return *fields;
}

}  // namespace

// Lists the master fields print takes from the buffer: the key, the break field, the header and
// footer fields and the 24 last-year buckets. A field print starts to use has to be added here as
// well.
void MonthlyAnalysis::shapeView(const RunContext& /*run*/, data::ViewSpec& view) const {
    const Fields& f = fieldsOf(shape_);
    view.reads = {f.master,    f.breakOn,   f.header[0], f.header[1],
                  f.header[2], f.footer[0], f.footer[1]};
    view.reads.insert(view.reads.end(), std::begin(f.lyAmt), std::end(f.lyAmt));
    view.reads.insert(view.reads.end(), std::begin(f.lyQty), std::end(f.lyQty));
}

void MonthlyAnalysis::readRowsOf(const report::Value& key) {
    const Fields& f = fieldsOf(shape_);
    // The rows of this master record in the analysis key's order. The kind
    // and the year are tested per row: as conditions of the statement they
    // would lead the database to the key on year and kind, and a scan of
    // the whole year per master record.
    data::Operand code;
    if (const auto* t = std::get_if<std::string>(&key))
        code = *t;
    else
        code = std::get<Decimal>(key).toInt64();
    std::vector<data::Condition> filter{data::equals(f.analysis, std::move(code))};
    // Only the first master record of a run builds the view. Later ones swap the filter and keep
    // the order and the list of fields read, so nothing but the code may differ between records.
    if (analysis_) {
        analysis_->refilter(std::move(filter));
    } else {
        data::ViewSpec spec{
            .primary = data::file("ANALYSIS"), .order = f.analysisKey, .filter = std::move(filter)};
        // Besides the buckets this needs the year and kind that print tests on each row, and the
        // fields for the row's code and name lookup.
        spec.reads = {f.analysis, f.eoy, f.type, f.rowFrom, f.rowCode};
        spec.reads.insert(spec.reads.end(), std::begin(f.amt), std::end(f.amt));
        spec.reads.insert(spec.reads.end(), std::begin(f.qty), std::end(f.qty));
        analysis_.emplace(std::move(spec));
    }
}

// Turns field names into indexes once, so that print's row loop can assign by number and not by
// name for the 48 period fields and the rest. They are worked out again when the line brings
// another FieldIndex.
const MonthlyAnalysis::RowSlots& MonthlyAnalysis::rowSlots(report::FieldIndex& index) {
    const Fields& f = fieldsOf(shape_);
    if (!rowSlots_ || rowSlots_->index != &index) {
        rowSlots_ = std::make_unique<RowSlots>();
        RowSlots& r = *rowSlots_;
        r.index = &index;
        for (int k = 0; k < 12; ++k) {
            r.amt[k] = index.add(f.amtNames[k]);
            r.qty[k] = index.add(f.qtyNames[k]);
            r.tyAmt[k] = index.add(f.tyAmt[k]);
            r.tyQty[k] = index.add(f.tyQty[k]);
        }
        r.ytdAmt = index.add("YTD_AMT");
        r.ytdQty = index.add("YTD_QTY");
        r.ytdAmtTotal = index.add("YTD_AMT_TOTAL");
        r.ytdQtyTotal = index.add("YTD_QTY_TOTAL");
        r.code = index.add(shape_.row.code.field);
        r.text = index.add(shape_.row.text.field);
    }
    return *rowSlots_;
}

// Handles one master record: sets its header, footer and last-year fields, then reads, sums and
// prints its ANALYSIS rows. Returns the number of rows printed, or -1 when the engine's detail
// call returns false.
long MonthlyAnalysis::print(const RunContext& run, report::Record& line, report::Engine& engine) {
    const Fields& f = fieldsOf(shape_);
    const data::Buffer& master = data::buffer(f.masterFile);
    data::Buffer& ans = data::buffer("ANALYSIS");

    // What the group header and footer show of this master record.
    put(line, shape_.breakOn, valueOf(master, f.breakOn));
    // Each value is stored under the field name its file declares, and the layout's controls must
    // ask for it by that same name.
    for (data::FieldId id : f.header)
        put(line, master.decl().fieldName(id.index), valueOf(master, id));
    for (data::FieldId id : f.footer)
        put(line, master.decl().fieldName(id.index), valueOf(master, id));
    Decimal lyAmt, lyQty;
    for (int k = 0; k < 12; ++k) {
        line.set(f.lyAmtNames[k], master.decimal(f.lyAmt[k]));
        line.set(f.lyQtyNames[k], master.decimal(f.lyQty[k]));
        lyAmt += master.decimal(f.lyAmt[k]);
        lyQty += master.decimal(f.lyQty[k]);
    }
    line.set("YTD_AMT_LY", lyAmt);
    line.set("YTD_QTY_LY", lyQty);
    Decimal tyAmt[12], tyQty[12], ytdAmtTotal, ytdQtyTotal;

    readRowsOf(valueOf(master, f.master));
    const auto next = [this] { return analysis_->next(); };
    const auto readError = [this](const std::string& why) {
        return data::DataError("ANALYSIS, key " + std::string(shape_.analysisKey) + ", in " +
                               shape_.spec.settingsName + ": " + why);
    };

    const RowSlots& slot = rowSlots(*line.fields());

    // Any other choice gives no band: rows are still read, summed and looked up, but none is
    // printed and the result is 0.
    const char* band = run.choice == 1   ? kAmountBand
                       : run.choice == 2 ? kQuantityBand
                       : run.choice == 3 ? kBothBand
                                         : nullptr;
    long printed = 0;
    for (;;) {
        data::Result read;
        try {
            // Errors arrive in two ways, as an exception or as a result other than Ok and End.
            // Both leave as a DataError that names the file, key and report settings.
            read = readNext_(next);
        } catch (const data::DataError& error) {
            throw readError(error.what());
        }
        if (read == data::Result::End)
            break;
        if (read != data::Result::Ok)
            throw readError(ans.lastError());
        // Rows of other years or kinds are dropped before any sum, so they reach neither the line
        // nor the footer.
        if (ans.text(f.eoy) != run.year || ans.text(f.type) != shape_.type)
            continue;
        // The row's own year is added up first because a row dropped for a zero amount must leave
        // the running totals untouched. With 50 in P03 and -50 in P07 the sum is 0, and the row is
        // skipped before tyAmt changes.
        Decimal ytdAmt, ytdQty;
        for (int k = 0; k < 12; ++k) {
            ytdAmt += ans.decimal(f.amt[k]);
            ytdQty += ans.decimal(f.qty[k]);
        }
        // Whatever the choice: a sale and its full credit print nothing.
        if (ytdAmt.isZero())
            continue;
        // The line gets both the row's figures and the sums so far. Two rows with 100 and 40 in
        // P01 set TY_AMT01 to 100, then to 140.
        for (int k = 0; k < 12; ++k) {
            Decimal amt = ans.decimal(f.amt[k]), qty = ans.decimal(f.qty[k]);
            tyAmt[k] += amt;
            tyQty[k] += qty;
            line.assign(slot.amt[k], amt);
            line.assign(slot.qty[k], qty);
            line.assign(slot.tyAmt[k], tyAmt[k]);
            line.assign(slot.tyQty[k], tyQty[k]);
        }
        ytdAmtTotal += ytdAmt;
        ytdQtyTotal += ytdQty;
        line.assign(slot.ytdAmt, ytdAmt);
        line.assign(slot.ytdQty, ytdQty);
        line.assign(slot.ytdAmtTotal, ytdAmtTotal);
        line.assign(slot.ytdQtyTotal, ytdQtyTotal);
        line.assign(slot.code, valueOf(ans, f.rowCode));

        report::Value from = valueOf(ans, f.rowFrom);
        const std::string* name = rowName(from);
        // The message appears for each row without a name, also when the miss comes from the
        // cache. The row still prints, with its code and an empty name.
        if (name == nullptr) {
            std::string caption = std::holds_alternative<std::string>(from)
                                      ? std::get<std::string>(from)
                                      : std::get<Decimal>(from).toString(0);
            window::MessageBox::show(shape_.row.missing, caption, window::Icon::Information);
        }
        line.assign(slot.text, name ? report::Value(*name) : report::Value(std::string()));
        if (band == nullptr)
            continue;
        // Stops at once, leaving the remaining rows unread; -1 keeps this apart from a record that
        // simply had no rows to print.
        if (!engine.detail(line, band))
            return -1;
        ++printed;
    }
    return printed;
}

// Looks up the name for a row's value and remembers the answer, so each value is fetched once
// however many rows carry it. Returns null when the record does not exist. The pointer leads into
// rowNames_; print copies the text to the line straight away.
const std::string* MonthlyAnalysis::rowName(const report::Value& from) {
    static thread_local const MonthlyShape* resolvedFor = nullptr;
    static thread_local data::FieldId keyField, text;
    static thread_local data::KeyId key;
    if (resolvedFor != &shape_) {
        keyField = data::field(shape_.row.keyField);
        text = data::field(shape_.row.text.field);
        key = data::key(shape_.row.key);
        resolvedFor = &shape_;
    }
    const auto* code = std::get_if<std::string>(&from);
    // Numbers are written without decimals so that one text-keyed cache serves both kinds of key
    // field.
    std::string cacheKey = code ? *code : std::get<Decimal>(from).toString(0);
    auto found = rowNames_.find(cacheKey);
    if (found == rowNames_.end()) {
        data::Buffer& row = data::buffer(data::file(shape_.row.file));
        // Clearing first keeps values of the previously fetched record out of this lookup; then
        // only the key field is set.
        row.clear();
        if (code)
            row.setText(keyField, *code);
        else
            row.setNumber(keyField, std::get<Decimal>(from).toInt64());
        data::Result fetched = row.tryFetch(key);
        // A record that is not there is an ordinary answer. Any other failure throws before the
        // cache is touched, so it is not remembered as a missing name.
        if (fetched != data::Result::Ok && fetched != data::Result::NotFound)
            throw data::DataError(std::string(shape_.row.file) + ", key " + shape_.row.key +
                                  ", in " + shape_.spec.settingsName + ": " + row.lastError());
        // Stays empty for a missing record and is cached that way, which spares a second fetch for
        // the same value.
        std::optional<std::string> name;
        if (fetched == data::Result::Ok)
            name = std::string(row.text(text));
        found = rowNames_.emplace(std::move(cacheKey), std::move(name)).first;
    }
    return found->second ? &*found->second : nullptr;
}

RunSummary runMonthlyAnalysis(const MonthlyShape& shape, FrameOptions options,
                              MonthlyAnalysis::ReadNext readNext) {
    // The frame works on this unit, so the unit is declared first and outlives it. The summary is
    // taken after run and returned by value, since both objects end with this function.
    MonthlyAnalysis unit(shape, std::move(readNext));
    ReportFrame frame(unit, std::move(options));
    frame.run();
    return frame.summary();
}

}  // namespace sa::reports
