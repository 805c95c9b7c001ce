/*
 * Prints purchases per product with a line for each supplier, for the month and the year, and what
 * share they are of the product's, the supplier's and the company's purchases. The layout is
 * mostly put together from shared period parts, with hidden cost columns. start() sets the
 * company's totals, then compute() takes the figures of the current analysis record and measures
 * them against the joined supplier and product records.
 */
#include "reports/rpt_product_purchases_analysis.h"

#include "reports/frame/period_layout.h"
#include "reports/frame/period_line.h"
#include "reports/period_report_parts.h"

namespace sa::reports {
namespace {

using namespace layout;
using report::Total;

// Cost is carried by the layout but neither printed nor exported.
report::Control hiddenControl(report::Control control) {
    // The control arrives by value, so the caller's copy stays visible.
    control.hidden = true;
    return control;
}

report::Layout makeLayout() {
    report::Layout l;
    l.title = "Product Purchase Analysis Report";
    l.pageForm = pageForm();
    l.pageHeader = pageHeader("Product Purchases Analysis",
                              {
                                  {10, kHeadingRow2, "Supplier", "StrCODE"},
                                  {85, kHeadingRow1, "Quantity", "StrQUANTITY"},
                                  {105, kHeadingRow1, "Gross", "StrPRICE"},
                                  {125, kHeadingRow1, "Discount", "StrTOTAL"},
                                  {206, kHeadingRow1, "Gross", "StrPRICE:2"},
                                  {225, kHeadingRow1, "Discount", "StrPRICE:3"},
                                  {166, kHeadingRow1, "Product%", "StrTOTAL:5"},
                                  {264, kHeadingRow1, "Product%", "StrPRICE:4"},
                                  {85, kHeadingRow2, "Tax", "StrPRICE:5"},
                                  {105, kHeadingRow2, "Net", "StrQUANTITY:2"},
                                  {166, kHeadingRow2, "Supp%", "StrPRICE:6"},
                                  {186, kHeadingRow2, "Tax", "STRING2"},
                                  {206, kHeadingRow2, "Net", "STRING2:2"},
                                  {264, kHeadingRow2, "Supp%", "STRING2:3"},
                                  {54, kHeadingRow2, "Lift %", "STRING2:4"},
                                  {120, 17, "MTD", "STRING2:5"},
                                  {222, 17, "YTD", "STRING2:6"},
                                  {186, kHeadingRow1, "Quantity", "StrTOTAL:2"},
                              },
                              6);
    // Pushed after the header is built, because the table of headings above has no way to mark one
    // as hidden.
    l.pageHeader.controls.push_back(hiddenControl(text(125, kHeadingRow2, "Cost", "")));
    l.pageHeader.controls.push_back(hiddenControl(text(225, kHeadingRow2, "Cost", "")));
    l.pageFooter = pageFooter(
        "Note:  Product% = Net / This Product's total               Supplier%  = Net / This "
        "Supplier's Total");

    report::Group reportLevel;  // never breaks: its footer is the report footer's place
    report::Group product{
        .breakOn = "ANS:PROCODE", .keys = productKeys(), .totalLine = "Product Total"};
    product.header = productHeader();
    product.footer = {.name = "ProductFooter", .height = 7};
    product.footer.controls = {
        rule(0, 0.5, 285),
        value(258, 2, "TotalProductPercent", "N-13.5~%~B", "TotalProductPercent", Total::None, 27),
        text(241, 2, "Total%", "StrTOTAL:13", 15),
    };
    report::Group supplier{.breakOn = "ANS:SUPCUSNO"};
    // The groups run from the outside in: report, product, supplier. They are copied here, so
    // headers and footers have to be complete before this line.
    l.groups = {reportLevel, product, supplier};

    report::Band detail{.name = "Detail", .height = 8};
    const report::Control party = value(10, kRow1, "Supplier", "s45", "Supplier", Total::None, 70);
    // The supplier's share of the company's purchases stands in the second row, below the name.
    const report::Control netShare =
        value(54, kRow2, "TotalYTDNetPercent", "N-12.5~%~B", "TotalYTDNetPercent", Total::None, 25);
    detail.controls = detailControls(
        {party, "MtdQty", "MtdAmt", "MtdNet", "MtdDis", "MtdTax", "YtdQty", "YtdAmt", "YtdNet",
         "YtdDis", "YtdTax", "MTDSupplierPercent", "MTDProductPercent", "YTDSupplierPercent",
         "YTDProductPercent", netShare, hiddenControl(periodColumn("MtdCos")),
         hiddenControl(periodColumn("YtdCos"))});
    l.details = {detail};

    report::Band footer{.name = "ReportFooter", .height = 19};
    footer.controls = footerControls({rule(80, 0.5, 205), "YtdTax", "YtdQty", "YtdAmt", "YtdDis",
                                      "YtdNet", "MtdTax", "MtdQty", "MtdAmt", "MtdDis", "MtdNet",
                                      reportTotalsCaption(), hiddenControl(periodTotal("MtdCos")),
                                      hiddenControl(periodTotal("YtdCos"))});
    // The second report row starts at 10, below the sums of the lines. The controls come from the
    // same purchaseControlTotals() list that start() takes its values from, so a total added to
    // that list gets both its place and its value. The list returned is a temporary, so its
    // controls can be moved out.
    for (auto& control : controlTotals(purchaseControlTotals(), 10))
        footer.controls.push_back(std::move(control));
    l.reportFooter = footer;
    return l;
}

}  // namespace

const ReportSpec& ProductPurchasesAnalysis::spec() const {
    // The rows are analysis records in product order, which the product group needs to break once
    // per product. The joins supply the supplier and product records that compute() divides by.
    // Type S makes ANS:SUPCUSNO a supplier number, and the flag limits the report to products
    // marked for purchase analysis.
    static const ReportSpec spec{
        .procedure = "RPT_PRODUCTPURCHASESANALYSIS",
        .settingsName = "Rpt_ProductPurchasesAnalysis",
        .caption = "Product Analysis Report",
        .range = RangeKind::Product,
        .order = "ANS:PROCODE_KEY",
        .joins = {"SUP:SUPNO", "PRO:PROCODE"},
        .rangeField = "PRO:PROCODE",
        .type = "S",
        .onlyFlagged = "PRO:PURCH_ANALYSIS",
        .stem = "ProductPurchaseAnalysis",
        .title = "Product Purchase Analysis Report",
        .pdfInfo = {.title = "Product Purchase Analysis",
                    .author = "Rpt_InvLaser",
                    .subject = "Rpt_InvLaser",
                    .keywords = "SAPP",
                    .creator = ""},
    };
    return spec;
}

const report::Layout& ProductPurchasesAnalysis::layout() const {
    static const report::Layout layout = makeLayout();
    return layout;
}

void ProductPurchasesAnalysis::start(const RunContext&, report::Record& line) {
    // The list of totals is prepared on the first run and kept; the values are put into the line
    // on each call.
    static const ControlTotalValues controlTotals(purchaseControlTotals());
    controlTotals.set(line);
}

bool ProductPurchasesAnalysis::compute(const RunContext& run, report::Record& line) {
    static const data::FileId supFile = data::file("SUPPLIER");
    static const data::FileId proFile = data::file("PRODUCT");
    static const data::FileId ctlFile = data::file("CONTROL");
    static const data::FieldId supno = data::field("SUP:SUPNO");
    static const data::FieldId name = data::field("SUP:NAME");
    static const data::FieldId purchNet = data::field("CTL:TY_PURCH_NET");
    static const Buckets supplierNet("SUP:NET");
    static const Buckets productPurchases("PRO:PURCH_AMT");

    const data::Buffer& sup = data::buffer(supFile);
    const data::Buffer& pro = data::buffer(proFile);
    const Decimal companyNet = data::buffer(ctlFile).decimal(purchNet);

    // Takes month and year figures from the current analysis record; fill() writes them to the
    // line under the names of the period columns, and the shares below use the same object.
    PeriodLine figures = PeriodLine::fromAnalysis(run.period);
    figures.fill(line);
    // Held because two shares need it: as the whole for this supplier's part of the product, and
    // as the part for the product's share of the company.
    const Decimal productYear = productPurchases.year(pro);
    // Both shares start from the same net amount. With 200 bought this month, a supplier's month
    // of 1,000 gives 20 percent and a product's month of 800 gives 25.
    line.set("MTDSupplierPercent", percentOf(figures.mtdNet, supplierNet.month(sup, run.period)));
    line.set("MTDProductPercent",
             percentOf(figures.mtdNet, productPurchases.month(pro, run.period)));
    line.set("YTDSupplierPercent", percentOf(figures.ytdNet, supplierNet.year(sup)));
    line.set("YTDProductPercent", percentOf(figures.ytdNet, productYear));
    line.set("Supplier", partyHeading(sup.number(supno), sup.text(name)));
    // Shares of the whole company can be tiny, so five places are asked for, as many as their
    // controls show: 1 out of 300,000 is 0.00033 percent.
    line.set("TotalProductPercent", percentOf(productYear, companyNet, 5));
    line.set("TotalYTDNetPercent", percentOf(figures.ytdNet, companyNet, 5));
    // The product group's keys and header need their values in the line too, not just the columns.
    setGroupFields(line);
    return true;
}

RunSummary runProductPurchasesAnalysis(FrameOptions options) {
    return runReportUnit<ProductPurchasesAnalysis>(std::move(options));
}

}  // namespace sa::reports
