/*
 * Prints one line per product with month and year quantity, amount, average price and share of
 * sales, all from stored totals. shapeView() limits the rows and names the fields to fetch,
 * start() places the company's totals in the line, and compute() derives the averages and shares
 * for a product. There are no groups, so the lines run straight into a report footer that sets
 * their sums above the control record's totals. Field names tie the bands to the values set in the
 * line.
 */
#include "reports/rpt_item_sales_summary.h"

#include "reports/frame/period_layout.h"
#include "reports/frame/period_line.h"

namespace sa::reports {
namespace {

using namespace layout;
using report::Total;

constexpr const char* kShare = "N-10.4~%~B";

// Draws the vertical lines between the columns: a rule of no width and a height of 160, from 30
// down to 190. Each stands half a unit after the column before it, for example at 118, where the
// month quantity runs from 104 to 117.5. Moving a column in detail() means moving its line here.
report::Band itemPageForm() {
    report::Band band{.name = "PageForm"};
    for (double left : {99, 118, 139, 159, 179, 215, 237, 257}) {
        report::Control line = rule(left, 30, 0);
        line.height = 160;
        band.controls.push_back(line);
    }
    return band;
}

// The headings repeat for month and year, so the captions MTD at 120 and YTD at 222, set above the
// two blocks, are what tells them apart.
report::Band itemPageHeader() {
    // STRING2, STRING2:3, STRING2:4 and STRING2:6 are the layout's empty texts.
    return pageHeader("Product Sales Summary",
                      {
                          {10, kHeadingRow2, "Item Code", "StrCODE"},
                          {105, kHeadingRow2, "Quantity", "StrQUANTITY"},
                          {125, kHeadingRow2, "Amount", "StrPRICE:3"},
                          {145, kHeadingRow2, "Avg SP", "StrTOTAL:4"},
                          {166, kHeadingRow2, "% of Sales", "StrPRICE:5"},
                          {201, kHeadingRow2, "Quantity", "StrQUANTITY:2"},
                          {223, kHeadingRow2, "Amount", "StrTOTAL:6"},
                          {60, kHeadingRow2, "", "STRING2"},
                          {242, kHeadingRow2, "Avg SP", "STRING2:2"},
                          {60, kHeadingRow1, "", "STRING2:3"},
                          {80, kHeadingRow1, "", "STRING2:4"},
                          {120, 17, "MTD", "STRING2:5"},
                          {180, kHeadingRow1, "", "STRING2:6"},
                          {222, 17, "YTD", "StrTOTAL:2"},
                          {264, kHeadingRow2, "% of Sales", "StrTOTAL:12"},
                      },
                      3);
}

// The averages and shares are worked out in compute(), while the PRO: figures are the stored ones.
// The order of the list does not matter for the print, since every control carries its own
// position.
report::Band detail() {
    report::Band band{.name = "Detail", .height = 4};
    band.controls = {
        value(10, 0, "PRO:PROCODE", "s10", "PRO:PROCODE", Total::None, 20),
        value(31, 0, "PRO:LONGDESC", "s40", "PRO:LONGDESC", Total::None, 67),
        value(145, 0, "MTDCOS", "n-14.2B", "MtdCos", Total::None, 13.5),
        value(125, 0, "PRO:MTDAMT_SALES", "n-_11.2B", "PRO:MTDAMT_SALES", Total::None, 13.5),
        value(104, 0, "PRO:MTDQTY_SALES", "n-_12B", "PRO:MTDQTY_SALES", Total::None, 13.5),
        value(165, 0, "MTDPRODUCTPERCENT", kShare, "MTDProductPercent", Total::None, 13.5),
        value(263, 0, "YTDPRODUCTPERCENT", kShare, "YTDProductPercent", Total::None, 22),
        value(200, 0, "PRO:YTDQTY_SALES", "N-_12B", "PRO:YTDQTY_SALES", Total::None, 14.5),
        value(222, 0, "PRO:YTDAMT_SALES", "N-_12.2B", "PRO:YTDAMT_SALES", Total::None, 14.5),
        value(242, 0, "YTDCOS", "n-14.2B", "YtdCos", Total::None, 14.5),
    };
    return band;
}

// The row at 4 sums the lines printed and the row at 8 shows the company's figures from the
// control record, with the year's gross amount below it at 12. The two rows can be expected to
// match only when the range takes in all products. The average prices have no total, because
// prices of different products do not add up to anything.
report::Band reportFooter() {
    report::Band band{.name = "ReportFooter", .height = 16};
    report::Control controlCaption = text(0, 8, "Control Totals", "STRING1:3", 40);
    controlCaption.font.bold = true;
    report::Control totalsCaption = reportTotalsCaption();
    // The caption comes with a position of its own and is moved to the row of the sums.
    totalsCaption.top = 4;
    band.controls = {
        rule(0, 0.5, 285),
        totalsCaption,
        controlCaption,
        value(222, 8, "CTL:TY_SALES_NET", "N-_12.2B", "CTL:TY_SALES_NET", Total::None, 14.5),
        value(124, 8, "CTL:MTD_SALES_NET", "n-14.2B", "CTL:MTD_SALES_NET", Total::None, 14.5),
        value(199, 8, "CTL:TY_SALES_QTY", "N-12B", "CTL:TY_SALES_QTY", Total::None, 15.5),
        value(222, 12, "CTL:TY_SALES_AMT", "N-_12.2B", "CTL:TY_SALES_AMT", Total::None, 14.5),
        value(103, 8, "CTL:MTD_SALES_QTY", "N-_12B", "CTL:MTD_SALES_QTY", Total::None, 14.5),
        value(164, 4, "MTDPRODUCTPERCENT", kShare, "MTDProductPercent:2", Total::Sum, 14.5),
        value(199, 4, "PRO:YTDQTY_SALES", "n_12-B", "PRO:YTDQTY_SALES:2", Total::Sum, 15.5),
        value(221, 4, "PRO:YTDAMT_SALES", "N-_12.2B", "PRO:YTDAMT_SALES:2", Total::Sum, 15.5),
        value(103, 4, "PRO:MTDQTY_SALES", "N-_12B", "PRO:MTDQTY_SALES:2", Total::Sum, 14.5),
        value(124, 4, "PRO:MTDAMT_SALES", "N-_11.2B", "PRO:MTDAMT_SALES:2", Total::Sum, 14.5),
        value(263, 4, "YTDPRODUCTPERCENT", kShare, "YTDProductPercent:2", Total::Sum, 22),
    };
    return band;
}

report::Layout makeLayout() {
    report::Layout l;
    l.title = "Item Sales Summary Report";
    l.pageForm = itemPageForm();
    l.pageHeader = itemPageHeader();
    l.pageFooter = pageFooter(
        "Note:  Product% = Net / This Product's total               Customer%  = Net / This "
        "Customer's Total");
    // Without groups the row order decides just the sequence of the lines; no total depends on it.
    l.details = {detail()};
    l.reportFooter = reportFooter();
    // The control totals stand under the figures they check.
    layout::headFigures(l, {{"PRO:PROCODE", "Product"},
                            {"PRO:LONGDESC", "Description"},
                            {"PRO:MTDQTY_SALES", "MTD Quantity"},
                            {"CTL:MTD_SALES_QTY", "MTD Quantity"},
                            {"PRO:MTDAMT_SALES", "MTD Amount"},
                            {"CTL:MTD_SALES_NET", "MTD Amount"},
                            {"MTDCOS", "MTD Avg SP"},
                            {"MTDPRODUCTPERCENT", "MTD % of Sales"},
                            {"PRO:YTDQTY_SALES", "YTD Quantity"},
                            {"CTL:TY_SALES_QTY", "YTD Quantity"},
                            {"PRO:YTDAMT_SALES", "YTD Amount"},
                            {"CTL:TY_SALES_NET", "YTD Amount"},
                            {"CTL:TY_SALES_AMT", "YTD Gross Amount"},
                            {"YTDCOS", "YTD Avg SP"},
                            {"YTDPRODUCTPERCENT", "YTD % of Sales"}});
    return l;
}

// The fields a line reads, resolved once.
struct Fields {
    data::FieldId code = data::field("PRO:PROCODE");
    data::FieldId description = data::field("PRO:LONGDESC");
    data::FieldId mtdQty = data::field("PRO:MTDQTY_SALES");
    data::FieldId mtdAmt = data::field("PRO:MTDAMT_SALES");
    data::FieldId ytdQty = data::field("PRO:YTDQTY_SALES");
    data::FieldId ytdAmt = data::field("PRO:YTDAMT_SALES");
    // The amounts by period, from which the shares are taken. The month and year amounts printed
    // come from mtdAmt and ytdAmt instead, so a share need not follow exactly from the amount
    // beside it.
    Buckets sales{"PRO:SALES_AMT"};
};

const Fields& fields() {
    static const Fields f;
    return f;
}

}  // namespace

void ItemSalesSummary::shapeView(const RunContext& run, data::ViewSpec& view) const {
    const Fields& f = fields();
    // A product without a year's quantity never prints.
    view.filter.push_back({f.ytdQty, data::Compare::NotEqual, Decimal{}});
    // This replaces the list of fields, so it has to stand before readMonthAndYear() requests the
    // period amounts. A further product field used in compute() must be added here as well.
    view.reads = {f.code, f.description, f.mtdQty, f.mtdAmt, f.ytdQty, f.ytdAmt};
    f.sales.readMonthAndYear(view, run.period);
}

const ReportSpec& ItemSalesSummary::spec() const {
    // Range and order both work on the product code, so the range is one unbroken run of the key.
    // The default upper end is ten characters long, the same as the width the code is printed in.
    static const ReportSpec spec{
        .procedure = "RPT_ITEMSALESSUMMARY",
        .settingsName = "Rpt_ItemSalesSummary",
        .caption = "Product Analysis Report",
        .range = RangeKind::Product,
        .criteria = Criteria::Range,
        .primary = "PRODUCT",
        // Upper case as the suite has it: lower-case codes sort above it.
        .rangeHigh = "ZZZZZZZZZZ",
        .order = "PRO:PROCODE_KEY",
        .rangeField = "PRO:PROCODE",
        // The product sales analysis's stem: all three write the same day's file.
        .stem = "ProductSalesAnalysis",
        .title = "Item Sales Summary Report",
        .pdfInfo = report::documentInfo("TQ Report", "Rpt_ProductSales", "SAIS"),
    };
    return spec;
}

const report::Layout& ItemSalesSummary::layout() const {
    static const report::Layout layout = makeLayout();
    return layout;
}

// These company totals are the same for all products and are shown in the report footer. compute()
// does not set them again, so they must be put in the line here.
void ItemSalesSummary::start(const RunContext&, report::Record& line) {
    const data::Buffer& ctl = data::buffer("CONTROL");
    for (const char* total : {"CTL:TY_SALES_NET", "CTL:MTD_SALES_NET", "CTL:TY_SALES_QTY",
                              "CTL:TY_SALES_AMT", "CTL:MTD_SALES_QTY"})
        line.set(total, ctl.decimal(data::field(total)));
}

bool ItemSalesSummary::compute(const RunContext& run, report::Record& line) {
    static const data::FileId proFile = data::file("PRODUCT");
    static const data::FileId ctlFile = data::file("CONTROL");
    static const data::FieldId monthNet = data::field("CTL:MTD_SALES_NET");
    static const data::FieldId yearNet = data::field("CTL:TY_SALES_NET");
    // The names bind to the members of Fields by position, not by name. A member added, removed or
    // moved there has to be matched here: swapping two of the field ids would still compile and
    // would print one figure under the other's heading.
    const auto& [code, description, mtdQty, mtdAmt, ytdQty, ytdAmt, sales] = fields();

    const data::Buffer& pro = data::buffer(proFile);
    // Nothing to work out for a line that never prints.
    if (pro.decimal(ytdQty).isZero())
        return false;
    const data::Buffer& ctl = data::buffer(ctlFile);
    // A small quantity gives a large price: held wide, printed as #s when too wide.
    line.set("MTDCOS", kWideMoney.store(pro.decimal(mtdAmt) / pro.decimal(mtdQty), "MTDCOS"));
    // Amount over quantity: 1,200 for 40 pieces gives an average of 30.
    line.set("YTDCOS", kWideMoney.store(pro.decimal(ytdAmt) / pro.decimal(ytdQty), "YTDCOS"));
    // The share is taken of the company's net alone, where the customer summary adds the discount
    // to it. A month of 50 against a company net of 2,000 gives 2.5 percent.
    line.set("MTDPRODUCTPERCENT", percentOf(sales.month(pro, run.period), ctl.decimal(monthNet)));
    // The year's amount comes from the view, where shapeView() requested it, not from the record
    // buffer used for the month.
    line.set("YTDPRODUCTPERCENT", percentOf(sales.year(*run.view), ctl.decimal(yearNet)));
    line.set("PRO:PROCODE", pro.text(code));
    line.set("PRO:LONGDESC", pro.text(description));
    // The footer sums these same fields under control names of its own, so the line has to hold
    // the plain figures of one product and not running totals.
    line.set("PRO:MTDQTY_SALES", pro.decimal(mtdQty));
    line.set("PRO:MTDAMT_SALES", pro.decimal(mtdAmt));
    line.set("PRO:YTDQTY_SALES", pro.decimal(ytdQty));
    line.set("PRO:YTDAMT_SALES", pro.decimal(ytdAmt));
    return true;
}

RunSummary runItemSalesSummary(FrameOptions options) {
    return runReportUnit<ItemSalesSummary>(std::move(options));
}

}  // namespace sa::reports
