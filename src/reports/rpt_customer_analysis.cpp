/*
 * Prints one detail for each analysis row of kind "C", grouped by customer, with month and year
 * figures, margins and the row's shares of its customer, its product and the whole company. The
 * spec tells the frame which rows to read, in what order and with which joined records; compute
 * turns the current buffers into a line; the layout then picks values out of that line by field
 * name. A field renamed in the bands or groups must therefore be renamed where compute, or a
 * helper it calls, sets it.
 */
#include "reports/rpt_customer_analysis.h"

#include "reports/frame/period_layout.h"
#include "reports/frame/period_line.h"
#include "reports/period_report_parts.h"

namespace sa::reports {
namespace {

using namespace layout;
using report::Total;

report::Layout makeLayout() {
    report::Layout l;
    l.title = "Customer Analysis Report";
    l.pageForm = pageForm();
    l.pageHeader = pageHeader("Customer Analysis Report",
                              {
                                  {10, kHeadingRow2, "Product", "StrCODE"},
                                  {85, kHeadingRow1, "Quantity", "StrQUANTITY"},
                                  {105, kHeadingRow1, "Gross", "StrPRICE"},
                                  {125, kHeadingRow1, "Discount", "StrTOTAL"},
                                  {185, kHeadingRow1, "Quantity", "StrQUANTITY:3"},
                                  {205, kHeadingRow1, "Gross", "StrPRICE:2"},
                                  {225, kHeadingRow1, "Discount", "StrPRICE:3"},
                                  {145, kHeadingRow1, "Margin", "StrTOTAL:3"},
                                  {245, kHeadingRow1, "Margin", "StrTOTAL:4"},
                                  {165, kHeadingRow1, "Product%", "StrTOTAL:5"},
                                  {264, kHeadingRow1, "Product%", "StrPRICE:4"},
                                  {85, kHeadingRow2, "Tax", "StrPRICE:5"},
                                  {105, kHeadingRow2, "Net", "StrQUANTITY:2"},
                                  {125, kHeadingRow2, "Cost", "StrPRICE:6"},
                                  {165, kHeadingRow2, "Cust%", "StrTOTAL:6"},
                                  {185, kHeadingRow2, "Tax", "StrTOTAL:7"},
                                  {205, kHeadingRow2, "Net", "StrTOTAL:8"},
                                  {225, kHeadingRow2, "Cost", "StrTOTAL:9"},
                                  {264, kHeadingRow2, "Cust%", "STRING2"},
                                  {53, kHeadingRow2, "Lift  %", "STRING2:2"},
                                  {120, 17, "MTD", "STRING2:3"},
                                  {222, 17, "YTD", "STRING2:4"},
                              },
                              7);
    l.pageFooter = pageFooter(
        "Note:  Product% = Net / This Product's total               Customer%  = Net / This "
        "Customer's Total");

    report::Group reportLevel;  // never breaks: its footer is the report footer's place
    // The header prints the combined "Customer" text, but the table outputs take number and name
    // as separate key columns, so the line has to carry CUS:NAME as well although no band here
    // shows it.
    report::Group customer{.breakOn = "ANS:SUPCUSNO",
                           .keys = partyKeys("Customer", "CUS:NAME"),
                           .totalLine = "Customer Total"};
    customer.header = {.name = "CustomerHeader", .height = 5};
    // The control reads the field "Customer" but is itself named "Customer:2"; compute has to set
    // the field, not the control's name.
    report::Control heading = value(0, 0.5, "Customer", "s45", "Customer:2", Total::None, 100);
    heading.font.bold = true;
    heading.font.size = 8;
    customer.header.controls.push_back(heading);
    customer.footer = {.name = "CustomerFooter", .height = 7};
    // The percentage needs no summing: it is worked out from the customer's own year bucket, so
    // each row of the group carries the same value and Total::None is enough.
    customer.footer.controls = {
        rule(240, 0.5, 45),
        text(240, 1, "% Total", "StrQUANTITY:4", 15),
        value(255, 1, "TotalCustomerPercent", "N-13.5~%~", "TotalCustomerPercent", Total::None, 28),
        rule(0, 6, 285),
    };
    // This group has no header or footer band, so a new product prints nothing by itself; it
    // supplies the product's key columns, and the description is printed by the detail instead.
    report::Group product{.breakOn = "ANS:PROCODE", .keys = productKeys()};
    // Outermost first: the product group lies inside the customer group, and the level that never
    // breaks encloses both.
    l.groups = {reportLevel, customer, product};

    report::Band detail{.name = "Detail", .height = 8};
    const report::Control description =
        value(9, kRow1, "PRO:LONGDESC", "s40", "PRO:LONGDESC", Total::None, 70);
    // The row's share of the company's net sales for the year, which stands under the page heading
    // "Lift  %" at the same left edge, 53.
    const report::Control netShare =
        value(53, kRow2, "TotalYTDNetPercent", "N-11.5~%~", "TotalYTDNetPercent", Total::None, 25);
    detail.controls = detailControls({description,
                                      "MtdQty",
                                      "MtdAmt",
                                      "MtdNet",
                                      netShare,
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
                                      "YTDProductPercent"});
    l.details = {detail};

    report::Band footer{.name = "ReportFooter", .height = 10};
    // Made by hand because it differs from the detail's control: it sums MtdQty over the report,
    // has the picture for totals and goes by its own name, "MtdQty:3".
    const report::Control monthQty = value(85, 1, "MtdQty", kTotalQuantity, "MtdQty:3", Total::Sum);
    footer.controls =
        footerControls({rule(80, 0.5, 205), "YtdNet", "YtdAmt", "MTDMarginAmount",
                        "YTDMarginAmount", "YtdCos", "YtdDis", "MtdNet", "MtdAmt", "MtdCos",
                        "MtdDis", reportTotalsCaption(), monthQty, "MtdTax"});
    l.reportFooter = footer;
    return l;
}

}  // namespace

const ReportSpec& CustomerAnalysis::spec() const {
    // The customer group breaks whenever ANS:SUPCUSNO changes, so the order chosen here must keep
    // a customer's rows together; with any other order the same customer would get several headers
    // and footers. The two joins bring in the CUSTOMER and PRODUCT records that compute reads
    // beside the analysis row.
    static const ReportSpec spec{
        .procedure = "RPT_CUSTOMERANALYSIS",
        .settingsName = "Rpt_CustomerAnalysis",
        .caption = "Customer Analysis Report",
        .range = RangeKind::Customer,
        .order = "ANS:SUPCUS_KEY",
        .joins = {"CUS:CUSNO", "PRO:PROCODE"},
        .rangeField = "CUS:CUSNO",
        .type = "C",
        .onlyFlagged = {},
        .stem = "SA_CustomerAnalysis",
        .title = "Customer Analysis Report",
        .pdfInfo = {.title = "TQ Report",
                    .author = "Rpt_InvLaser",
                    .subject = "Rpt_InvLaser",
                    .keywords = "SACA",
                    .creator = ""},
    };
    return spec;
}

const report::Layout& CustomerAnalysis::layout() const {
    // Built on the first call and then shared by all instances, so nothing that belongs to a
    // single run may go into it; such values travel in the line.
    static const report::Layout layout = makeLayout();
    return layout;
}

bool CustomerAnalysis::compute(const RunContext& run, report::Record& line) {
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

    // The chosen period goes in here and into the month buckets below; all must get the same one,
    // or a month's figure would be divided by another month's total.
    PeriodLine figures = PeriodLine::fromAnalysis(run.period);
    figures.fill(line);
    // Kept because it serves twice: as the divisor of the row's share of its customer, and as the
    // dividend of the customer's share of the company.
    const Decimal customerYear = customerNet.year(cus);
    line.set("MTDCustomerPercent", percentOf(figures.mtdNet, customerNet.month(cus, run.period)));
    line.set("MTDProductPercent", percentOf(figures.mtdNet, productSales.month(pro, run.period)));
    line.set("YTDCustomerPercent", percentOf(figures.ytdNet, customerYear));
    line.set("YTDProductPercent", percentOf(figures.ytdNet, productSales.year(pro)));
    line.set("Customer", partyHeading(cus.number(cusno), cus.text(name)));
    // For the table outputs' "Name" key column; the printed header uses the combined text set just
    // above.
    line.set("CUS:NAME", std::string(cus.text(name)));
    line.set("TotalYTDNetPercent", percentOf(figures.ytdNet, companyNet, 5));
    line.set("TotalCustomerPercent", percentOf(customerYear, companyNet, 5));
    // Sets the two fields the groups break on and the product description; without it the groups
    // would have no values to compare.
    setGroupFields(line);
    // No row is dropped here, not even one whose figures are all zero; leaving rows out is up to
    // the selection.
    return true;
}

RunSummary runCustomerAnalysis(FrameOptions options) {
    return runReportUnit<CustomerAnalysis>(std::move(options));
}

}  // namespace sa::reports
