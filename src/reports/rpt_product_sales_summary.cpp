/*
 * Lists customer lines under each product and closes the product with one summary line, which is
 * what the page headings describe. The detail band carries the customer figures, while the product
 * footer mixes sums of those lines with figures read from the product record. compute() puts both
 * kinds on the same line record, so the footer finds its product values there when the product
 * changes. start() adds the control totals that the report footer shows beside the summed columns.
 */
#include "reports/rpt_product_sales_summary.h"

#include "reports/frame/period_layout.h"
#include "reports/frame/period_line.h"
#include "reports/period_report_parts.h"

namespace sa::reports {
namespace {

using namespace layout;
using report::Total;

// Differs from the product sales analysis mainly in the product group: there is no product header,
// no customer group, and the product's shares move from the detail band to the product footer.
report::Layout makeLayout() {
    report::Layout l;
    l.title = "Product Sales Summary Report";
    l.pageForm = pageForm();
    // One heading row: the headings name the columns of the product summary line.
    l.pageHeader = pageHeader("Product Sales Summary",
                              {
                                  {10, kHeadingRow2, "Item Code", "StrCODE"},
                                  {105, kHeadingRow2, "Quantity", "StrQUANTITY"},
                                  {125, kHeadingRow2, "Amount", "StrPRICE:3"},
                                  {145, kHeadingRow2, "Margin", "StrTOTAL:4"},
                                  {166, kHeadingRow2, "% of Sales", "StrPRICE:5"},
                                  {186, kHeadingRow2, "Quantity", "StrQUANTITY:2"},
                                  {206, kHeadingRow2, "Amount", "StrTOTAL:6"},
                                  {225, kHeadingRow2, "Cost", "StrTOTAL:7"},
                                  {245, kHeadingRow2, "Margin", "STRING2"},
                                  {264, kHeadingRow2, "% of Sales", "STRING2:2"},
                                  {54, kHeadingRow2, "Lift %", "STRING2:3"},
                                  {120, 17, "MTD", "STRING2:4"},
                                  {222, 17, "YTD", "STRING2:5"},
                              },
                              3);
    l.pageFooter = pageFooter(
        "Note:  Product% = Net / This Product's total               Customer%  = Net / This "
        "Customer's Total");

    report::Group reportLevel;  // never breaks: its footer is the report footer's place
    // Breaks when the product code changes, so it relies on spec() ordering the rows by
    // ANS:PROCODE_KEY; scattered rows would give a product several partial summary lines.
    report::Group product{
        .breakOn = "ANS:PROCODE", .keys = productKeys(), .totalLine = "Product Total"};
    product.footer = {.name = "ProductFooter", .height = 6};
    // Code and description share the left of the summary line without touching: the code runs from
    // 6 to 28, the description from 28 to 84, and the first figure starts at 105.
    report::Control code = value(6, 0.5, "ANS:PROCODE", "s10", "ANS:PROCODE", Total::None, 22);
    report::Control description =
        value(28, 0.5, "PRO:LONGDESC", "s40", "PRO:LONGDESC", Total::None, 56);
    // The fonts, like the headings further down, must be set before the footer's list is filled,
    // because the list takes copies and later changes would not reach them.
    code.font.bold = description.font.bold = true;
    // Comes from the product record and is equal on each of the product's lines, so unlike the
    // three quantities and amounts marked Total::Sum it is not asked to add up. Customer lines of
    // 30, 50 and 20 sum to 100, but a product figure of 100 repeated on them must stay 100.
    report::Control productMonth =
        value(125, 0.5, "PRO:MTDAMT_SALES", "n_11.2-B", "PRO:MTDAMT_SALES");
    report::Control monthShare =
        value(165, 0.5, "MTDProductPercent", kPercent, "MTDProductPercent");
    report::Control yearShare =
        value(262, 0.5, "YTDProductPercent", kPercent, "YTDProductPercent", Total::None, 22);
    // The explicit headings tell what is measured here: the two share fields keep the names used
    // in the product sales analysis but hold the product's part of company sales.
    productMonth.heading = "MTD Product Sales";
    monthShare.heading = "MTD % of Sales";
    yearShare.heading = "YTD % of Sales";
    // The three sums restart for every product: a group footer's totals do.
    product.footer.controls = {
        code,
        description,
        value(145, 0.5, "MtdNet", kMoney, "MtdNet:3", Total::Sum),
        productMonth,
        value(105, 0.5, "MtdQty", kQuantity, "MtdQty:3", Total::Sum),
        monthShare,
        yearShare,
        value(185, 0.5, "YtdQty", kQuantity, "YtdQty:3", Total::Sum),
        rule(0, 5.5, 285),
    };
    // The outer level comes first, then the product nested in it.
    l.groups = {reportLevel, product};

    report::Band detail{.name = "Detail", .height = 8};
    // The page's headings name the product line's columns, not this one.
    report::Control party = value(10, kRow1, "Customer", "s45", "Customer", Total::None, 70);
    party.heading = "Customer";
    // Stands on the second row because the customer text fills the first from 10 to 80.
    const report::Control netShare =
        value(54, kRow2, "TotalYTDNetPercent", "N-10.5~%~B", "TotalYTDNetPercent", Total::None, 25);
    // MTDProductPercent and YTDProductPercent are left out on purpose of the band: they describe
    // the whole product and are printed once, in its footer.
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
                                      "YTDCustomerPercent",
                                      netShare});
    l.details = {detail};

    // The height of 19 holds the summed columns and the control totals appended below; the
    // supplier analysis, which appends none, uses 10.
    report::Band footer{.name = "ReportFooter", .height = 19};
    footer.controls =
        footerControls({rule(80, 0.5, 205), "YtdTax", "YtdQty", "MTDMarginAmount", "YtdAmt",
                        "YtdCos", "YtdDis", "YtdNet", "MtdTax", "MtdQty", "YTDMarginAmount",
                        "MtdAmt", "MtdCos", "MtdDis", "MtdNet", reportTotalsCaption()});
    for (auto& control : controlTotals(salesControlTotals(), 10))
        footer.controls.push_back(std::move(control));
    l.reportFooter = footer;
    return l;
}

}  // namespace

const ReportSpec& ProductSalesSummary::spec() const {
    // Selects by product code and joins customer and product to each analysis row, since compute()
    // reads both records. The designated fields must keep the order in which ReportSpec declares
    // them, or this does not compile.
    static const ReportSpec spec{
        .procedure = "RPT_PRODUCTSALESSUMMARY",
        .settingsName = "Rpt_ProductSalesSummary",
        .caption = "Product Analysis Report",
        .range = RangeKind::Product,
        .order = "ANS:PROCODE_KEY",
        .joins = {"CUS:CUSNO", "PRO:PROCODE"},
        .rangeField = "PRO:PROCODE",
        .type = "C",
        .onlyFlagged = {},
        // The product sales analysis's stem: both write the same day's file.
        .stem = "ProductSalesAnalysis",
        .title = "Product Sales Summary Report",
        .pdfInfo = {.title = "TQ Report",
                    .author = "Rpt_ProductSales",
                    .subject = "Rpt_ProductSales",
                    .keywords = "SAPY",
                    .creator = ""},
    };
    return spec;
}

const report::Layout& ProductSalesSummary::layout() const {
    static const report::Layout layout = makeLayout();
    return layout;
}

// Takes its list from salesControlTotals(), as makeLayout does, so a total added there gets both a
// control and a value.
void ProductSalesSummary::start(const RunContext&, report::Record& line) {
    static const ControlTotalValues controlTotals(salesControlTotals());
    controlTotals.set(line);
}

// Serves two bands with one record: customer figures for the detail line and product figures for
// the footer. The product figures are set again on each row, which does no harm as they depend on
// the product and control records alone.
bool ProductSalesSummary::compute(const RunContext& run, report::Record& line) {
    static const data::FileId cusFile = data::file("CUSTOMER");
    static const data::FileId proFile = data::file("PRODUCT");
    static const data::FileId ctlFile = data::file("CONTROL");
    static const data::FieldId cusno = data::field("CUS:CUSNO");
    static const data::FieldId name = data::field("CUS:NAME");
    static const data::FieldId mtdSales = data::field("PRO:MTDAMT_SALES");
    static const data::FieldId salesNet = data::field("CTL:TY_SALES_NET");
    static const data::FieldId monthNet = data::field("CTL:MTD_SALES_NET");
    static const Buckets customerNet("CUS:NET");
    static const Buckets productSales("PRO:SALES_AMT");

    const data::Buffer& cus = data::buffer(cusFile);
    const data::Buffer& pro = data::buffer(proFile);
    const data::Buffer& ctl = data::buffer(ctlFile);
    // Kept in a variable because two year shares below divide by it; the month share has its own
    // divisor, CTL:MTD_SALES_NET.
    const Decimal companyNet = ctl.decimal(salesNet);

    PeriodLine figures = PeriodLine::fromAnalysis(run.period);
    figures.fill(line);
    // These two compare the line with its customer: a month net of 30 for a customer whose month
    // is 120 gives 25%.
    line.set("MTDCustomerPercent", percentOf(figures.mtdNet, customerNet.month(cus, run.period)));
    line.set("YTDCustomerPercent", percentOf(figures.ytdNet, customerNet.year(cus)));
    // The product's share of the company's sales, not the line's of the product's.
    line.set("MTDProductPercent",
             percentOf(productSales.month(pro, run.period), ctl.decimal(monthNet)));
    // Year against year: a product with 300 in a company year of 6000 gets 5%, whichever
    // customer's line is being filled.
    line.set("YTDProductPercent", percentOf(productSales.year(pro), companyNet));
    line.set("Customer", partyHeading(cus.number(cusno), cus.text(name)));
    // Uses the line's own net, so this share differs between customers of one product, unlike the
    // product share above.
    line.set("TotalYTDNetPercent", percentOf(figures.ytdNet, companyNet, 5));
    // Copied to the record under the field name that the footer's month amount is bound to; a
    // rename has to be made in both places.
    line.set("PRO:MTDAMT_SALES", pro.decimal(mtdSales));
    setGroupFields(line);
    return true;
}

// Runs this unit through the shared report runner, handing the options over by move.
RunSummary runProductSalesSummary(FrameOptions options) {
    return runReportUnit<ProductSalesSummary>(std::move(options));
}

}  // namespace sa::reports
