/*
 * Prints one line per customer from stored figures, with group and grand totals. shapeView()
 * settles which rows are read and in what order, start() puts the figures that hold for the whole
 * run into the line, and compute() fills in the customer's own or turns the row down. The layout
 * finds its values in the line by field name, so the names in the bands must agree with those set
 * in start() and compute().
 */
#include "reports/rpt_customer_summary.h"

#include "reports/frame/period_layout.h"
#include "reports/frame/period_line.h"

namespace sa::reports {
namespace {

using layout::pageNumber;
using layout::rule;
using layout::text;
using layout::value;
using report::Total;

// Left edges of the columns, the same in every band.
constexpr double kName = 1, kNumber = 50, kAlpha = 62, kMonthQty = 69, kMonthAmt = 88,
                 kMonthShare = 108, kYearQty = 132, kYearAmt = 151, kYearShare = 175;
// The last column fills the width exactly: its edge at 175 plus a control 23 wide ends at 198. The
// others are as tight, for example the year amount from 151 to 174 with the next edge at 175, so
// widening a control means moving the edges after it.
constexpr double kWidth = 198;  // portrait A4 inside the margins

constexpr const char* kShare = "N-10.4~%~B";
// Totals show two decimals where the lines show four. Lines of 12.3456 and 10.1111 add up to
// 22.4567 and print as 22.46.
constexpr const char* kShareTotal = "N-10.2~%~B";
// The share columns of the table outputs, the grand total's share included.
constexpr const char* kMonthShareHeading = "MTD % Total";
constexpr const char* kYearShareHeading = "YTD % Total";

report::Band pageHeader() {
    report::Band band{.name = "PageHeader", .height = 20};
    auto& c = band.controls;
    c.push_back(text(kName, 12, "Customer", "String7", 30));
    c.push_back(pageNumber(188, 0, 10, "N_3", "String15:4"));
    c.push_back(text(kMonthAmt, 12, "Mtd Amt", "StrMtdAmt", 19));
    c.push_back(text(kMonthQty, 12, "# Invoices", "StrMtdQty", 19));
    c.push_back(text(kYearQty, 12, "# Invoices", "StrYtdQty", 19));
    report::Control company = value(70, 0, "CTL:CONAME", "s30", "CTL:CONAME", Total::None, 60);
    company.font.bold = true;
    company.font.size = 9;
    c.push_back(company);
    report::Control title = text(70, 4, "Customer Summary Report", "String2", 70);
    title.font.bold = true;
    title.font.size = 11;
    c.push_back(title);
    c.push_back(text(kName, 0, "Run Date", "String8", 14));
    c.push_back(value(16, 0, "CTL:SYSDATE", "d17", "CTL:SYSDATE", Total::None, 20));
    // Its left edge of 205 lies beyond the page width of 198, hence the off-page flag.
    report::Control system = text(205, 0, "SYSTEM DATE", "String4", 20);
    system.offPage = true;
    c.push_back(system);
    c.push_back(text(178, 0, "Page", "String31", 9));
    c.push_back(text(kMonthShare, 12, "% Total", "StrMtdAmt:2", 19));
    c.push_back(text(kYearAmt, 12, " Ytd Amt", "StrMtdAmt:3", 19));
    c.push_back(text(kYearShare, 12, "% Total", "StrMtdAmt:4", 19));
    c.push_back(rule(0, 16.5, kWidth));
    return band;
}

// Names without a prefix, such as MTDCUSAMOUNT, are results worked out in compute(); the CUS:
// names are copied there from the customer record. Renaming a field here without renaming it there
// leaves the control with nothing to show.
report::Band detail() {
    report::Band band{.name = "Detail", .height = 4};
    band.controls = {
        value(kNumber, 0, "CUS:CUSNO", "N06", "CUS:CUSNO", Total::None, 11),
        value(kName, 0, "CUS:NAME", "s30", "CUS:NAME", Total::None, 48),
        value(kMonthQty, 0, "CUS:MTDQTY", "n_12-B", "CUS:MTDQTY", Total::None, 18),
        value(kMonthAmt, 0, "MTDCUSAMOUNT", "n_11.2-B", "MtdCusAmount", Total::None, 19),
        value(kYearQty, 0, "CUS:YTDQTY", "n_12-", "CUS:YTDQTY", Total::None, 18),
        value(kYearAmt, 0, "YTDCUSAMOUNT", "n_12.2-", "YtdCusAmount", Total::None, 23),
        value(kMonthShare, 0, "MTDCUSPERCENT", kShare, "MtdCusPercent", Total::None, 23),
        value(kYearShare, 0, "YTDCUSPERCENT", kShare, "YtdCusPercent", Total::None, 23),
        value(kAlpha, 0, "CUS:ALPHA", "s5", "CUS:ALPHA", Total::None, 7),
    };
    return band;
}

// Adds up the lines of one customer group. Shares can be summed because each is taken of the same
// company total: customers with 12.5 and 7.5 percent make a group of 20. The :2 in the control
// names keeps them apart from the detail controls on the same fields.
report::Band groupFooter() {
    report::Band band{.name = "GroupFooter", .height = 12};
    band.controls = {
        rule(0, 0.5, kWidth),
        value(12, 4, "CGR:DESC", "s20", "CGR:DESC", Total::None, 36),
        value(kYearQty, 4, "CUS:YTDQTY", "n_12-", "CUS:YTDQTY:2", Total::Sum, 18),
        text(kName, 4, "****", "String28:2", 10),
        value(kYearAmt, 4, "YTDCUSAMOUNT", "n_12.2-", "YtdCusAmount:2", Total::Sum, 23),
        value(kMonthQty, 4, "CUS:MTDQTY", "n_12-B", "CUS:MTDQTY:2", Total::Sum, 18),
        value(kMonthAmt, 4, "MTDCUSAMOUNT", "n_11.2-B", "MtdCusAmount:2", Total::Sum, 19),
        value(kYearShare, 4, "YTDCUSPERCENT", kShareTotal, "YtdCusPercent:2", Total::Sum, 23),
        value(kMonthShare, 4, "MTDCUSPERCENT", kShareTotal, "MtdCusPercent:2", Total::Sum, 23),
        text(kNumber, 4, "GROUP", "String28:3", 12),
        rule(0, 8.5, kWidth),
    };
    return band;
}

report::Control headed(report::Control c, const char* heading) {
    c.heading = heading;
    return c;
}

// Carries a figure of the control record without showing it. The six uses below share one
// position, which works as long as they stay hidden; one that is to be shown needs a place of its
// own.
report::Control hiddenTotal(double top, const char* field, const char* picture) {
    report::Control c = value(kYearAmt, top, field, picture, "", Total::None, 25);
    c.hidden = true;
    return c;
}

// The customer number is counted, not summed: customers 12, 40 and 41 give 3 records. Amounts and
// quantities are summed over the lines, but both shares show PERCENTAGE, a fixed value from
// start(), unlike the group footer, which sums them.
report::Band reportFooter() {
    report::Band band{.name = "ReportFooter", .height = 16};
    report::Control grand = text(kName, 0, "GRAND TOTALS", "String28", 40);
    grand.font.bold = true;
    band.controls = {
        grand,
        text(kName, 8, "END OF REPORT", "String5", 30),
        headed(value(kNumber, 8, "CUS:CUSNO", "N_5", "CUS:CUSNO:2", Total::Count, 11),
               "Records Printed"),
        text(kAlpha + 1, 8, "RECORDS PRINTED", "String6", 30),
        value(kMonthAmt, 0, "MTDCUSAMOUNT", "n_11.2-B", "MtdCusAmount:3", Total::Sum, 19),
        value(kYearQty, 0, "CUS:YTDQTY", "n_12-", "CUS:YTDQTY:3", Total::Sum, 18),
        value(kYearAmt, 0, "YTDCUSAMOUNT", "n_12.2-", "YtdCusAmount:3", Total::Sum, 23),
        value(kMonthQty, 0, "CUS:MTDQTY", "n_11.2-B", "CUS:MTDQTY:3", Total::Sum, 18),
        headed(value(kYearShare, 0, "PERCENTAGE", kShareTotal, "Percentage:2", Total::None, 23),
               kYearShareHeading),
        headed(value(kMonthShare, 0, "PERCENTAGE", kShareTotal, "Percentage", Total::None, 23),
               kMonthShareHeading),
        hiddenTotal(12, "CTL:TY_SALES_AMT", "n-14.2"),
        hiddenTotal(12, "CTL:TY_SALES_NET", "n-14.2"),
        hiddenTotal(12, "CTL:TY_SALES_DIS", "n-14.2"),
        hiddenTotal(12, "CTL:MTD_SALES_AMT", "n-14.2B"),
        hiddenTotal(12, "CTL:MTD_SALES_NET", "n-14.2B"),
        hiddenTotal(12, "CTL:MTD_SALES_DIS", "n-14.2B"),
    };
    return band;
}

report::Layout makeLayout() {
    report::Layout l;
    l.title = "Customer Summary Report";
    l.orientation = report::Orientation::Portrait;
    l.width = kWidth;
    l.pageHeader = pageHeader();
    // A change of code from one line to the next ends the group, so this relies on the order asked
    // for in shapeView(). Codes arriving as A, B, A would give group A two footers, each with part
    // of its total.
    report::Group group{.breakOn = "CUS:CGRCODE",
                        .keys = {{.heading = "Group", .field = "CUS:CGRCODE"},
                                 {.heading = "Group Name", .field = "CGR:DESC"}},
                        .totalLine = "Group Total"};
    group.footer = groupFooter();
    // This copies the group, so its footer has to be set before.
    l.groups = {group};
    l.details = {detail()};
    l.reportFooter = reportFooter();
    layout::headFigures(l, {{"CUS:CUSNO", "Customer"},
                            {"CUS:NAME", "Name"},
                            {"CUS:ALPHA", "Alpha"},
                            {"CUS:MTDQTY", "MTD Invoices"},
                            {"MTDCUSAMOUNT", "MTD Amount"},
                            {"MTDCUSPERCENT", kMonthShareHeading},
                            {"CUS:YTDQTY", "YTD Invoices"},
                            {"YTDCUSAMOUNT", "YTD Amount"},
                            {"YTDCUSPERCENT", kYearShareHeading}});
    return l;
}

// The fields a line reads, resolved once.
struct Fields {
    data::FieldId cusno = data::field("CUS:CUSNO");
    data::FieldId name = data::field("CUS:NAME");
    data::FieldId alpha = data::field("CUS:ALPHA");
    data::FieldId group = data::field("CUS:CGRCODE");
    data::FieldId mtdQty = data::field("CUS:MTDQTY");
    data::FieldId ytdQty = data::field("CUS:YTDQTY");
    data::FieldId ytdAmt = data::field("CUS:YTDAMT");
    data::FieldId description = data::field("CGR:DESC");
    // Kept out of read(), because the figures needed depend on the period of the run; shapeView()
    // requests them through readMonthAndYear().
    Buckets net{"CUS:NET"};

    // A field that compute() takes from the customer or group record has to be listed here too, or
    // the view is not asked for it. Control record fields do not belong here: they are read from
    // their own buffer.
    std::vector<data::FieldId> read() const {
        return {cusno, name, alpha, group, mtdQty, ytdQty, ytdAmt, description};
    }
};

const Fields& fields() {
    static const Fields f;
    return f;
}

}  // namespace

void CustomerSummary::shapeView(const RunContext& run, data::ViewSpec& view) const {
    // The group code goes in ahead of the order chosen in the window, which keeps the customers of
    // a group together for the group footer.
    selection().apply(view, {"CUS:CGRCODE"});
    // A customer without a year's sales never prints, whatever the selection.
    view.filter.push_back({fields().ytdAmt, data::Compare::NotEqual, Decimal{}});
    // The assignment replaces the whole list, so it has to come before readMonthAndYear() asks for
    // the net figures.
    view.reads = fields().read();
    fields().net.readMonthAndYear(view, run.period);
}

const ReportSpec& CustomerSummary::spec() const {
    // The join brings in the customer's group record, from which compute() takes the description
    // shown in the group footer.
    static const ReportSpec spec{
        .procedure = "RPT_CUSTOMERSUMMARY",
        .settingsName = "Rpt_CustomerSummary",
        .caption = "Customer Summary Report",
        .range = RangeKind::Customer,
        .criteria = Criteria::PrintTo,
        .primary = "CUSTOMER",
        .order = "CUS:CGRCODE_KEY",
        .joins = {"CGR:CGRCODE"},
        .stem = "CustomerSummaryAnalysis",
        .title = "Customer Summary Report",
        .pdfInfo = report::documentInfo("TQ Report", "Rpt_CustomerPurchases", "SACS"),
    };
    return spec;
}

const report::Layout& CustomerSummary::layout() const {
    static const report::Layout layout = makeLayout();
    return layout;
}

// Sets what no customer changes. compute() writes none of these names, so the values given here
// are still in the line when the report footer is printed.
void CustomerSummary::start(const RunContext&, report::Record& line) {
    const data::Buffer& ctl = data::buffer("CONTROL");
    line.setDate("CTL:SYSDATE", ctl.date(data::field("CTL:SYSDATE")));
    for (const char* total : {"CTL:TY_SALES_AMT", "CTL:TY_SALES_NET", "CTL:TY_SALES_DIS",
                              "CTL:MTD_SALES_AMT", "CTL:MTD_SALES_NET", "CTL:MTD_SALES_DIS"})
        line.set(total, ctl.decimal(data::field(total)));
    // The grand total's share is 100 whatever the lines printed add up to.
    line.set("PERCENTAGE", Decimal(100));
}

// Whether a customer prints depends on the stored CUS:YTDAMT, while the year amount shown is added
// up from the net figures. A customer with 80 stored and months of 50 and -50 still gets a line,
// with a year of 0. A negative stored amount prints as well, since the test is for zero alone.
bool CustomerSummary::compute(const RunContext& run, report::Record& line) {
    static const data::FileId cusFile = data::file("CUSTOMER");
    static const data::FileId cgrFile = data::file("CUSGROUP");
    static const data::FileId ctlFile = data::file("CONTROL");
    static const data::FieldId monthNet = data::field("CTL:MTD_SALES_NET");
    static const data::FieldId monthDis = data::field("CTL:MTD_SALES_DIS");
    static const data::FieldId yearNet = data::field("CTL:TY_SALES_NET");
    static const data::FieldId yearDis = data::field("CTL:TY_SALES_DIS");
    const Fields& f = fields();

    const data::Buffer& cus = data::buffer(cusFile);
    // Nothing to work out for a line that never prints.
    if (cus.decimal(f.ytdAmt).isZero())
        return false;
    const data::Buffer& ctl = data::buffer(ctlFile);
    // The month comes straight from the customer record, the year from the view, where shapeView()
    // requested it.
    const Decimal month = f.net.month(cus, run.period);
    const Decimal year = kWideMoney.store(f.net.year(*run.view), "YTDCUSAMOUNT");
    line.set("MTDCUSAMOUNT", month);
    // The whole is the company's net plus its discount. With 900 net and 100 discount, a
    // customer's month of 250 is 25 percent, not the 27.78 it would be of net alone. The year's
    // share below is formed in the same way.
    line.set("MTDCUSPERCENT", percentOf(month, ctl.decimal(monthNet) + ctl.decimal(monthDis)));
    line.set("YTDCUSAMOUNT", year);
    line.set("YTDCUSPERCENT", percentOf(year, ctl.decimal(yearDis) + ctl.decimal(yearNet)));
    line.set("CUS:CUSNO", Decimal(cus.number(f.cusno)));
    line.set("CUS:NAME", cus.text(f.name));
    line.set("CUS:ALPHA", cus.text(f.alpha));
    // No control prints the code, but the group break and the group key look for it in the line.
    line.set("CUS:CGRCODE", cus.text(f.group));
    line.set("CUS:MTDQTY", cus.decimal(f.mtdQty));
    line.set("CUS:YTDQTY", cus.decimal(f.ytdQty));
    line.set("CGR:DESC", data::buffer(cgrFile).text(f.description));
    return true;
}

RunSummary runCustomerSummary(FrameOptions options) {
    return runReportUnit<CustomerSummary>(std::move(options));
}

}  // namespace sa::reports
