#include "reports/rpt_customer_monthly.h"

#include "reports/frame/period_layout.h"
#include "reports/frame/period_line.h"

namespace sa::reports {
namespace {

using layout::pageNumber;
using layout::rule;
using layout::text;
using layout::value;
using report::Total;

constexpr const char* kAmount = "N_11-B";
constexpr double kFirstPeriod = 80, kPeriodWidth = 15, kTotal = 270;

std::string numbered(const char* stem, int k) {
    return stem + std::to_string(k);
}

std::string bucket(const char* measure, int k) {
    char name[24];
    std::snprintf(name, sizeof name, "CUS:%s_P%02d", measure, k);
    return name;
}

report::Band pageHeader() {
    report::Band band{.name = "PageHeader", .height = 24};
    auto& c = band.controls;
    c.push_back(text(1, 0, "Run Date", "StrRunDate", 14));
    c.push_back(value(16, 0, "CTL:SYSDATE", "d17", "CTL:SYSDATE", Total::None, 20));
    report::Control company = value(1, 4, "CTL:CONAME", "s30", "CTL:CONAME", Total::None, 70);
    company.font.bold = true;
    company.font.size = 9;
    c.push_back(company);
    report::Control title = text(1, 8, "Customer Monthy Sales Report", "StrTitle", 90);
    title.font.bold = true;
    title.font.size = 11;
    c.push_back(title);
    c.push_back(text(240, 0, "Page", "StrPage", 9));
    c.push_back(pageNumber(250, 0, 10, "N_3", "StrPageNo"));
    c.push_back(text(200, 4, "Current Year:", "StrCurrentYear", 20));
    c.push_back(value(221, 4, "CTL:YEARSTART", "d17", "CTL:YEARSTART", Total::None, 20));
    c.push_back(text(242, 4, "to", "StrTo", 5));
    c.push_back(value(248, 4, "CTL:YEAREND", "d17", "CTL:YEAREND", Total::None, 20));
    c.push_back(text(1, 16, "Customer", "StrCustomer", 30));
    for (int k = 1; k <= 12; ++k) {
        // Headed by month from the year start: filled per run, not written here.
        report::Control heading =
            value(kFirstPeriod + kPeriodWidth * (k - 1), 16, numbered("StrPeriod", k), "",
                  numbered("StrPeriod", k), Total::None, kPeriodWidth);
        heading.align = report::Align::Right;
        c.push_back(heading);
    }
    report::Control ytd = text(kTotal, 16, "YTD", "StrYTD", kPeriodWidth);
    ytd.align = report::Align::Right;
    c.push_back(ytd);
    c.push_back(rule(0, 20.5, 285));
    report::Control system = text(290, 0, "SYSTEM DATE", "String4", 20);
    system.offPage = true;
    c.push_back(system);
    return band;
}

report::Band detail() {
    report::Band band{.name = "Detail", .height = 12};
    auto& c = band.controls;
    c.push_back(value(1, 0, "CUS:NAME", "s50", "CUS:NAME", Total::None, 60));
    c.push_back(value(9, 4, "CUS:CUSNO", "N06", "CUS:CUSNO", Total::None, 11));
    c.push_back(value(21, 4, "CUS:ALPHA", "s5", "CUS:ALPHA", Total::None, 10));
    c.push_back(text(62, 0, "This Year $", "StrThisYear", 17));
    c.push_back(text(62, 4, "Last Year $", "StrLastYear", 17));
    for (int k = 1; k <= 12; ++k) {
        double left = kFirstPeriod + kPeriodWidth * (k - 1);
        c.push_back(
            value(left, 0, bucket("AMT", k), kAmount, bucket("AMT", k), Total::None, kPeriodWidth));
        c.push_back(value(left, 4, bucket("LY_AMT", k), kAmount, bucket("LY_AMT", k), Total::None,
                          kPeriodWidth));
    }
    c.push_back(value(kTotal, 0, "CUS:YTDAMT", kAmount, "CUS:YTDAMT", Total::None, kPeriodWidth));
    c.push_back(value(kTotal, 4, "CUS:LYRAMT", kAmount, "CUS:LYRAMT", Total::None, kPeriodWidth));
    c.push_back(rule(0, 8.5, 285));
    return band;
}

report::Layout makeLayout() {
    report::Layout l;
    l.title = "Customer Monthly Report";
    l.pageHeader = pageHeader();
    l.details = {detail()};
    // The one report that keeps the text generator's own page length.
    l.text.pageLength = report::TextGrid::kSheetLength;
    return l;
}

}  // namespace

std::array<std::string, 12> periodHeadings(DayNumber yearStart) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A blank start is month 0, not the December of day 0.
    int m = 0;
    if (yearStart != kNoDate) {
        try {
            m = monthOf(yearStart);
        } catch (const DateError&) {
            m = 0;
        }
    }
    std::array<std::string, 12> headings;
    for (int k = 1; k <= 12; ++k)
        headings[k - 1] = m >= 1 && m <= 12 ? kMonths[(m + k - 2) % 12] : numbered("Period", k);
    return headings;
}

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
    };
    return spec;
}

const report::Layout& CustomerMonthly::layout() const {
    static const report::Layout layout = makeLayout();
    return layout;
}

void CustomerMonthly::start(const RunContext&, report::Record& line) {
    const data::Buffer& ctl = data::buffer("CONTROL");
    DayNumber yearStart = ctl.date(data::field("CTL:YEARSTART"));
    line.setDate("CTL:SYSDATE", ctl.date(data::field("CTL:SYSDATE")));
    line.setDate("CTL:YEARSTART", yearStart);
    // The same for every customer of the run, so set once for every page header.
    auto headings = periodHeadings(yearStart);
    for (int k = 1; k <= 12; ++k)
        line.set(numbered("StrPeriod", k), headings[k - 1]);
}

bool CustomerMonthly::compute(const RunContext&, report::Record& line) {
    struct Fields {
        data::FieldId cusno = data::field("CUS:CUSNO"), name = data::field("CUS:NAME"),
                      alpha = data::field("CUS:ALPHA"), ytd = data::field("CUS:YTDAMT"),
                      lastYear = data::field("CUS:LYRAMT");
        std::string names[24];
        data::FieldId amounts[24];
        Fields() {
            for (int k = 1; k <= 12; ++k) {
                names[k - 1] = bucket("AMT", k);
                names[k + 11] = bucket("LY_AMT", k);
            }
            for (int i = 0; i < 24; ++i)
                amounts[i] = data::field(names[i]);
        }
    };
    static const Fields f;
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
