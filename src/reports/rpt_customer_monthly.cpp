/*
 * Prints one band per customer straight from the CUSTOMER record: twelve monthly sales amounts of
 * this year above those of last year, each row ending in its year total. Control flows from
 * shapeView, which narrows the read, through start, which fills the page header fields for the
 * run, to compute, which copies each record into the line. The layout, the view and the line all
 * take their period field names from bucket, so they agree by construction. There are no groups
 * and no report totals.
 */
#include "reports/rpt_customer_monthly.h"

#include "reports/frame/period_layout.h"
#include "reports/frame/period_line.h"
#include "reports/monthly_layout.h"

namespace sa::reports {
namespace {

using layout::rule;
using layout::text;
using layout::value;
using report::Total;

using layout::kPeriodWidth;
using layout::kTotalColumn;
using layout::periodLeft;

constexpr const char* kAmount = "N_11-B";

// Gives the period's field name with a two-digit number: bucket("LY_AMT", 3) is "CUS:LY_AMT_P03".
// The array holds 23 characters, 8 of which are fixed, so a measure of more than 15 would be cut
// off without notice.
std::string bucket(const char* measure, int k) {
    char name[24];
    std::snprintf(name, sizeof name, "CUS:%s_P%02d", measure, k);
    return name;
}

report::Band detail() {
    report::Band band{.name = "Detail", .height = 12};
    auto& c = band.controls;
    c.push_back(value(1, 0, "CUS:NAME", "s50", "CUS:NAME", Total::None, 60));
    c.push_back(value(9, 4, "CUS:CUSNO", "N06", "CUS:CUSNO", Total::None, 11));
    c.push_back(value(21, 4, "CUS:ALPHA", "s5", "CUS:ALPHA", Total::None, 10));
    c.push_back(text(62, 0, "This Year $", "StrThisYear", 17));
    c.push_back(text(62, 4, "Last Year $", "StrLastYear", 17));
    // Both years use the same left edge for a period, which puts each month's two amounts one
    // above the other under the heading that monthlyPageHeader places there.
    for (int k = 1; k <= 12; ++k) {
        double left = periodLeft(k);
        c.push_back(
            value(left, 0, bucket("AMT", k), kAmount, bucket("AMT", k), Total::None, kPeriodWidth));
        c.push_back(value(left, 4, bucket("LY_AMT", k), kAmount, bucket("LY_AMT", k), Total::None,
                          kPeriodWidth));
    }
    c.push_back(
        value(kTotalColumn, 0, "CUS:YTDAMT", kAmount, "CUS:YTDAMT", Total::None, kPeriodWidth));
    c.push_back(
        value(kTotalColumn, 4, "CUS:LYRAMT", kAmount, "CUS:LYRAMT", Total::None, kPeriodWidth));
    c.push_back(rule(0, 8.5, 285));
    return band;
}

report::Layout makeLayout() {
    report::Layout l;
    l.title = "Customer Monthly Report";
    l.pageHeader = layout::monthlyPageHeader("Customer Monthy Sales Report", "Customer", false);
    l.details = {detail()};
    // Column headings for the table outputs, paired by field name. They number the periods instead
    // of naming months, because the layout is made once while the months depend on the year start
    // that a run reads.
    std::vector<std::pair<std::string, std::string>> headings = {{"CUS:CUSNO", "Customer"},
                                                                 {"CUS:NAME", "Name"},
                                                                 {"CUS:ALPHA", "Alpha"},
                                                                 {"CUS:YTDAMT", "This Year YTD"},
                                                                 {"CUS:LYRAMT", "Last Year YTD"}};
    for (int k = 1; k <= 12; ++k) {
        // Skips the 8 characters of "CUS:AMT_"; the offset fits this measure only, so "LY_AMT"
        // borrows the result instead of being cut itself.
        const std::string period = bucket("AMT", k).substr(8);  // "P01"
        headings.emplace_back(bucket("AMT", k), "This Year " + period);
        headings.emplace_back(bucket("LY_AMT", k), "Last Year " + period);
    }
    layout::headFigures(l, headings);
    // The one report that keeps the text generator's own page length.
    l.text.pageLength = report::TextGrid::kSheetLength;
    return l;
}

}  // namespace

const ReportSpec& CustomerMonthly::spec() const {
    static const ReportSpec spec{
        .procedure = "RPT_CUSTOMERMONTHLY",
        .settingsName = "Rpt_CustomerMonthly",
        .caption = "Customer Monthly Report",
        .range = RangeKind::Customer,
        .criteria = Criteria::PrintTo,
        .primary = "CUSTOMER",
        .order = "CUS:ALPHA_KEY",
        .stem = "SA_CustomerMonthlyAnalysis",
        .title = "Customer Monthly Report",
        .pdfInfo = report::documentInfo("TQ Report", "Rpt_CustomerMonthly", "SA"),
        .salesChart = true,
    };
    return spec;
}

const report::Layout& CustomerMonthly::layout() const {
    static const report::Layout layout = makeLayout();
    return layout;
}

// Reads the CONTROL buffer, so that record must be loaded before the run starts. A blank year
// start is allowed: periodHeadings then gives "Period1" to "Period12".
void CustomerMonthly::start(const RunContext&, report::Record& line) {
    const data::Buffer& ctl = data::buffer("CONTROL");
    DayNumber yearStart = ctl.date(data::field("CTL:YEARSTART"));
    line.setDate("CTL:SYSDATE", ctl.date(data::field("CTL:SYSDATE")));
    line.setDate("CTL:YEARSTART", yearStart);
    // The same for every customer of the run, so set once for every page header.
    auto headings = layout::periodHeadings(yearStart);
    for (int k = 1; k <= 12; ++k)
        line.set(layout::periodHeadingField(k), headings[k - 1]);
}

namespace {

// The fields a line reads, resolved once.
struct Fields {
    data::FieldId cusno = data::field("CUS:CUSNO"), name = data::field("CUS:NAME"),
                  alpha = data::field("CUS:ALPHA"), ytd = data::field("CUS:YTDAMT"),
                  lastYear = data::field("CUS:LYRAMT");
    // Slots 0 to 11 hold this year's periods and 12 to 23 last year's; names and amounts share the
    // index, which lets compute copy all of them in one loop.
    std::string names[24];
    data::FieldId amounts[24];
    Fields() {
        for (int k = 1; k <= 12; ++k) {
            names[k - 1] = bucket("AMT", k);
            // k + 11 continues after the first twelve: k = 1 goes to slot 12 and k = 12 to slot
            // 23.
            names[k + 11] = bucket("LY_AMT", k);
        }
        for (int i = 0; i < 24; ++i)
            amounts[i] = data::field(names[i]);
    }
};

const Fields& fields() {
    // Resolved at the first call rather than at program start, and shared by shapeView and compute
    // from then on.
    static const Fields f;
    return f;
}

}  // namespace

void CustomerMonthly::shapeView(const RunContext& /*run*/, data::ViewSpec& view) const {
    selection().apply(view);
    const Fields& f = fields();
    // Never printed without a sales amount this year, whatever the selection.
    view.filter.push_back({f.ytd, data::Compare::NotEqual, Decimal{}});
    // Replaces the list of fields to read, so it has to name everything compute takes from the
    // record; a field newly used there must be added here too.
    view.reads = {f.cusno, f.name, f.alpha, f.ytd, f.lastYear};
    view.reads.insert(view.reads.end(), std::begin(f.amounts), std::end(f.amounts));
}

bool CustomerMonthly::compute(const RunContext&, report::Record& line) {
    const Fields& f = fields();
    static const data::FileId cusFile = data::file("CUSTOMER");
    const data::Buffer& cus = data::buffer(cusFile);
    // Never printed without a sales amount this year, whatever the selection.
    if (cus.decimal(f.ytd).isZero())
        return false;
    line.set("CUS:NAME", std::string(cus.text(f.name)));
    line.set("CUS:CUSNO", Decimal(cus.number(f.cusno)));
    line.set("CUS:ALPHA", std::string(cus.text(f.alpha)));
    for (int i = 0; i < 24; ++i)
        line.set(f.names[i], cus.decimal(f.amounts[i]));
    line.set("CUS:YTDAMT", cus.decimal(f.ytd));
    line.set("CUS:LYRAMT", cus.decimal(f.lastYear));
    return true;
}

RunSummary runCustomerMonthly(FrameOptions options) {
    return runReportUnit<CustomerMonthly>(std::move(options));
}

}  // namespace sa::reports
