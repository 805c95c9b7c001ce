/*
 * Reports analysis rows by product and, inside each product, by customer, and measures each line's
 * net against the customer's, the product's and the company's totals. spec() states the range,
 * order and joined records, and layout() hands out the page that makeLayout builds once. start()
 * puts the control totals on the line record, then compute() fills the same record for one
 * analysis row. Layout and record meet through field names, so a name set in compute() has to
 * match the one its control is bound to.
 */
#include "reports/rpt_product_sales_analysis.h"

#include "reports/frame/period_layout.h"
#include "reports/frame/period_line.h"
#include "reports/period_report_parts.h"

namespace sa::reports {
namespace {

using namespace layout;
using report::Total;

// Combines shared layout helpers with the controls that are particular to this report. Positions
// are left and top, with a width last where one is given, and the full width is 285: a rule from
// 80 running 205 ends there, as does one from 240 running 45.
report::Layout makeLayout() {
    report::Layout l;
    l.title = "Product Sales Analysis Report";
    l.pageForm = pageForm();
    // The list is not in reading order; the coordinates place each heading. Month columns stand at
    // 85 to 166 and year columns at 186 to 264, so Quantity at 85 pairs with Quantity at 186. Lift
    // % at 54 heads the line's share of the company's year net, which the detail band puts at the
    // same left position.
    l.pageHeader = pageHeader("Product Sales Analysis",
                              {
                                  {10, kHeadingRow2, "Customer", "StrCODE"},
                                  {85, kHeadingRow1, "Quantity", "StrQUANTITY"},
                                  {105, kHeadingRow1, "Gross", "StrPRICE"},
                                  {125, kHeadingRow1, "Discount", "StrTOTAL"},
                                  {206, kHeadingRow1, "Gross", "StrPRICE:2"},
                                  {225, kHeadingRow1, "Discount", "StrPRICE:3"},
                                  {145, kHeadingRow1, "Margin", "StrTOTAL:3"},
                                  {245, kHeadingRow1, "Margin", "StrTOTAL:4"},
                                  {166, kHeadingRow1, "Product%", "StrTOTAL:5"},
                                  {264, kHeadingRow1, "Product%", "StrPRICE:4"},
                                  {85, kHeadingRow2, "Tax", "StrPRICE:5"},
                                  {105, kHeadingRow2, "Net", "StrQUANTITY:2"},
                                  {125, kHeadingRow2, "Cost", "StrPRICE:6"},
                                  {166, kHeadingRow2, "Cust%", "StrTOTAL:6"},
                                  {186, kHeadingRow2, "Tax", "StrTOTAL:7"},
                                  {206, kHeadingRow2, "Net", "StrTOTAL:8"},
                                  {225, kHeadingRow2, "Cost", "StrTOTAL:9"},
                                  {264, kHeadingRow2, "Cust%", "STRING2"},
                                  {54, kHeadingRow2, "Lift %", "STRING2:2"},
                                  {120, 17, "MTD", "STRING2:3"},
                                  {222, 17, "YTD", "STRING2:4"},
                                  {186, kHeadingRow1, "Quantity", "STRING2:5"},
                              },
                              6);
    l.pageFooter = pageFooter(
        "Note:  Product% = Net / This Product's total               Customer%  = Net / This "
        "Customer's Total");

    report::Group reportLevel;  // never breaks: its footer is the report footer's place
    // Needs the rows of one product to arrive together, which the ANS:PROCODE_KEY order in spec()
    // provides. In another order the same product could break several times and its total would be
    // split.
    report::Group product{
        .breakOn = "ANS:PROCODE", .keys = productKeys(), .totalLine = "Product Total"};
    product.header = productHeader();
    product.footer = {.name = "ProductFooter", .height = 7};
    // The percentage is the same on each line of a product, so it carries Total::None; summing it
    // over three customers would turn 20% into 60%.
    product.footer.controls = {
        rule(0, 0.5, 285),
        rule(240, 1.5, 45),
        value(258, 2, "TotalProductPercent", "N-13.5~%~B", "TotalProductPercent", Total::None, 27),
        text(241, 2, "Total%", "StrTOTAL:13", 15),
    };
    report::Group customer{.breakOn = "ANS:SUPCUSNO"};
    l.groups = {reportLevel, product, customer};

    report::Band detail{.name = "Detail", .height = 8};
    // Shares its row with the Customer text, which runs from 10 to 80, so it is hidden to keep the
    // two from overprinting while the field stays in the band.
    report::Control companyNet =
        value(54, kRow1, "CTL:TY_SALES_NET", kTotalMoney, "CTL:TY_SALES_NET:2", Total::None, 25);
    companyNet.hidden = true;
    const report::Control party = value(10, kRow1, "Customer", "s45", "Customer", Total::None, 70);
    const report::Control netShare =
        value(54, kRow2, "TotalYTDNetPercent", "N-11.5~%~B", "TotalYTDNetPercent", Total::None, 25);
    // Plain names stand for columns the shared helper builds; ready-made controls are mixed in
    // where this report sets its own place, picture or width.
    detail.controls = detailControls({party,
                                      "MtdQty",
                                      "MtdAmt",
                                      "MtdNet",
                                      "MtdDis",
                                      "MtdTax",
                                      "MtdCos",
                                      "YtdQty",
                                      "YtdAmt",
                                      "YtdNet",
                                      "YtdDis",
                                      "YtdTax",
                                      "YtdCos",
                                      "MTDMarginAmount",
                                      "YTDMarginAmount",
                                      "MTDMarginPercent",
                                      "YTDMarginPercent",
                                      "MTDCustomerPercent",
                                      "MTDProductPercent",
                                      "YTDCustomerPercent",
                                      "YTDProductPercent",
                                      companyNet,
                                      netShare});
    l.details = {detail};

    report::Band footer{.name = "ReportFooter", .height = 19};
    footer.controls =
        footerControls({rule(80, 0.5, 205), "YtdTax", "YtdQty", "MTDMarginAmount", "YtdAmt",
                        "YtdCos", "YtdDis", "YtdNet", "MtdTax", "MtdQty", "YTDMarginAmount",
                        "MtdAmt", "MtdCos", "MtdDis", "MtdNet", reportTotalsCaption()});
    // The controls are taken by non-const reference so they can be moved rather than copied.
    // start() fills its values from the same salesControlTotals() list, which keeps controls and
    // values in step.
    for (auto& control : controlTotals(salesControlTotals(), 10))
        footer.controls.push_back(std::move(control));
    l.reportFooter = footer;
    return l;
}

}  // namespace

const ReportSpec& ProductSalesAnalysis::spec() const {
    // Built on the first call and returned by reference from then on. The range on PRO:PROCODE,
    // the order and the product group's break belong together, so change them together. Type "C"
    // goes with the customer join, as "S" goes with the supplier join in the supplier analysis.
    static const ReportSpec spec{
        .procedure = "RPT_PRODUCTSALESANALYSIS",
        .settingsName = "Rpt_ProductSalesAnalysis",
        .caption = "Product Analysis Report",
        .range = RangeKind::Product,
        .order = "ANS:PROCODE_KEY",
        .joins = {"CUS:CUSNO", "PRO:PROCODE"},
        .rangeField = "PRO:PROCODE",
        .type = "C",
        .onlyFlagged = {},
        .stem = "ProductSalesAnalysis",
        .title = "Product Sales Analysis Report",
        .pdfInfo = {.title = "TQ Report",
                    .author = "Rpt_ProductSales",
                    .subject = "Rpt_ProductSales",
                    .keywords = "SAPS",
                    .creator = ""},
    };
    return spec;
}

const report::Layout& ProductSalesAnalysis::layout() const {
    static const report::Layout layout = makeLayout();
    return layout;
}

void ProductSalesAnalysis::start(const RunContext&, report::Record& line) {
    // The static object is built once, but its values are set on the record passed to each start.
    static const ControlTotalValues controlTotals(salesControlTotals());
    controlTotals.set(line);
}

// Expects the customer and product records belonging to the current analysis row to be in their
// buffers already, because the shares are taken against whatever totals those buffers hold. It
// returns true on every path, so no row is dropped here.
bool ProductSalesAnalysis::compute(const RunContext& run, report::Record& line) {
    // File and field handles are looked up by name on the first row and reused afterwards; the
    // amounts themselves are read again for each row.
    static const data::FileId cusFile = data::file("CUSTOMER");
    static const data::FileId proFile = data::file("PRODUCT");
    static const data::FileId ctlFile = data::file("CONTROL");
    static const data::FieldId cusno = data::field("CUS:CUSNO");
    static const data::FieldId name = data::field("CUS:NAME");
    static const data::FieldId salesNet = data::field("CTL:TY_SALES_NET");
    static const Buckets customerNet("CUS:NET");
    static const Buckets productSales("PRO:SALES_AMT");

    const data::Buffer& cus = data::buffer(cusFile);
    const data::Buffer& pro = data::buffer(proFile);
    const Decimal companyNet = data::buffer(ctlFile).decimal(salesNet);

    PeriodLine figures = PeriodLine::fromAnalysis(run.period);
    figures.fill(line);
    const Decimal productYear = productSales.year(pro);
    // With a year net of 50 on the line, 400 for the customer, 200 for the product and 1000 for
    // the company, the year shares are 12.5% of the customer, 25% of the product and 5% of the
    // company.
    line.set("MTDCustomerPercent", percentOf(figures.mtdNet, customerNet.month(cus, run.period)));
    line.set("MTDProductPercent", percentOf(figures.mtdNet, productSales.month(pro, run.period)));
    line.set("YTDCustomerPercent", percentOf(figures.ytdNet, customerNet.year(cus)));
    line.set("YTDProductPercent", percentOf(figures.ytdNet, productYear));
    line.set("Customer", partyHeading(cus.number(cusno), cus.text(name)));
    // Sets the product, not the line, against the company: 200 of 1000 gives 20% whichever
    // customer the line is for, which is why the product footer can print it unsummed.
    line.set("TotalProductPercent", percentOf(productYear, companyNet, 5));
    line.set("TotalYTDNetPercent", percentOf(figures.ytdNet, companyNet, 5));
    setGroupFields(line);
    return true;
}

// options is taken by value, so it can be moved on without another copy.
RunSummary runProductSalesAnalysis(FrameOptions options) {
    return runReportUnit<ProductSalesAnalysis>(std::move(options));
}

}  // namespace sa::reports
