/*
 * Reports purchases by supplier and, under each supplier, by product, with shares of the
 * supplier's, the product's and the company's purchases. spec() orders the rows by supplier, so
 * each supplier gets one header and one footer from the layout. compute() fills the record that
 * the header, detail and footer controls read by name. There is no start() here: the report footer
 * holds summed columns and no control totals, so nothing has to be set before the first row.
 */
#include "reports/rpt_supplier_analysis.h"

#include "reports/frame/period_layout.h"
#include "reports/frame/period_line.h"
#include "reports/period_report_parts.h"

namespace sa::reports {
namespace {

using namespace layout;
using report::Total;

// Uses the same column helpers as the product sales reports, but gives the supplier a heading line
// and a footer, and puts supplier shares where those reports show margins.
report::Layout makeLayout() {
    report::Layout l;
    l.title = "Supplier Analysis Report";
    l.pageForm = pageForm();
    // The coordinates, not the order of the list, decide where a heading stands. The month's Supp%
    // at 146 and Product% at 166 have their year partners at 244 and 264.
    l.pageHeader = pageHeader("Supplier Analysis Report",
                              {
                                  {10, kHeadingRow2, "Product", "StrCODE"},
                                  {85, kHeadingRow1, "Quantity", "StrQUANTITY"},
                                  {105, kHeadingRow1, "Gross", "StrPRICE"},
                                  {125, kHeadingRow1, "Discount", "StrTOTAL"},
                                  {186, kHeadingRow1, "Quantity", "StrQUANTITY:3"},
                                  {206, kHeadingRow1, "Gross", "StrPRICE:2"},
                                  {225, kHeadingRow1, "Discount", "StrPRICE:3"},
                                  {146, kHeadingRow2, "Supp%", "StrTOTAL:3"},
                                  {244, kHeadingRow2, "Supp%", "StrTOTAL:4"},
                                  {166, kHeadingRow2, "Product%", "StrTOTAL:5"},
                                  {264, kHeadingRow2, "Product%", "StrPRICE:4"},
                                  {85, kHeadingRow2, "Tax", "StrPRICE:5"},
                                  {105, kHeadingRow2, "Net", "StrQUANTITY:2"},
                                  {125, kHeadingRow2, "Cost", "StrPRICE:6"},
                                  {186, kHeadingRow2, "Tax", "STRING2"},
                                  {206, kHeadingRow2, "Net", "STRING2:2"},
                                  {225, kHeadingRow2, "Cost", "STRING2:3"},
                                  {53, kHeadingRow2, "Lift  %", "STRING2:4"},
                                  {120, 17, "MTD", "STRING2:5"},
                                  {222, 17, "YTD", "STRING2:6"},
                              },
                              7);
    l.pageFooter = pageFooter(
        "Note:  Product% = Net / This Product's total               Supplier%  = Net / This "
        "Supplier's Total");

    report::Group reportLevel;  // never breaks: its footer is the report footer's place
    // Breaks on the supplier number of the analysis row, which the ANS:SUPCUS_KEY order keeps
    // together. The two names given to partyKeys are fields that compute() sets, so they must stay
    // in step with it.
    report::Group supplier{.breakOn = "ANS:SUPCUSNO",
                           .keys = partyKeys("Supplier", "SUP:NAME"),
                           .totalLine = "Supplier Total"};
    supplier.header = {.name = "SupplierHeader", .height = 5};
    report::Control heading = value(0, 0.5, "Supplier", "s45", "Supplier", Total::None, 100);
    // Font changes come before push_back because the header stores a copy of the control.
    heading.font.bold = true;
    heading.font.size = 8;
    supplier.header.controls.push_back(heading);
    supplier.footer = {.name = "SupplierFooter", .height = 7};
    // The parts sit side by side under a rule from 240 to 285: the caption ends at 255, where the
    // percentage begins. The lower rule at 6 closes the supplier across the full width, just
    // inside the band's height of 7.
    supplier.footer.controls = {
        rule(240, 0.5, 45),
        text(240, 1, "% Total", "StrQUANTITY:4", 15),
        value(255, 1, "TotalSupplierPercent", "N-13.5~%~", "TotalSupplierPercent", Total::None, 28),
        rule(0, 6, 285),
    };
    // Nested inside the supplier, with keys but no header, footer or total line.
    report::Group product{.breakOn = "ANS:PROCODE", .keys = productKeys()};
    l.groups = {reportLevel, supplier, product};

    report::Band detail{.name = "Detail", .height = 8};
    const report::Control description =
        value(9, kRow1, "PRO:LONGDESC", "s40", "PRO:LONGDESC", Total::None, 70);
    // Holds the line's share of the company's year purchases and falls under the Lift % heading,
    // which also starts at 53.
    const report::Control netShare =
        value(53, kRow2, "TotalYTDNetPercent", "N-11.5~%~", "TotalYTDNetPercent", Total::None, 25);
    // The supplier's shares stand on the first row, in the margin columns.
    report::Control monthShare =
        value(145, kRow1, "MTDSupplierPercent", kPercent, "MTDSupplierPercent");
    report::Control yearShare =
        value(244, kRow1, "YTDSupplierPercent", kPercent, "YTDSupplierPercent", Total::None, 18);
    // Controls built by hand do not get a heading from the column helper, so the shared heading
    // for each name is fetched here, before the controls are copied into the band.
    monthShare.heading = periodHeading("MTDSupplierPercent");
    yearShare.heading = periodHeading("YTDSupplierPercent");
    // Supplier shares go in as finished controls, whereas the product shares are named and keep
    // their usual columns.
    detail.controls =
        detailControls({description, "MtdQty", "MtdAmt", "MtdNet", netShare, "MtdDis", "MtdTax",
                        "MtdCos", "YtdQty", "YtdAmt", "YtdNet", "YtdDis", "YtdTax", "YtdCos",
                        monthShare, "MTDProductPercent", yearShare, "YTDProductPercent"});
    l.details = {detail};

    report::Band footer{.name = "ReportFooter", .height = 10};
    // Built here with its own place and picture instead of being named like its neighbours;
    // Total::Sum makes it add up the lines' month quantities.
    const report::Control monthQty = value(85, 1, "MtdQty", kTotalQuantity, "MtdQty:3", Total::Sum);
    footer.controls =
        footerControls({rule(80, 0.5, 205), "YtdNet", "YtdAmt", "YtdCos", "YtdDis", "MtdNet",
                        "MtdAmt", "MtdCos", "MtdDis", reportTotalsCaption(), monthQty, "MtdTax"});
    l.reportFooter = footer;
    return l;
}

}  // namespace

const ReportSpec& SupplierAnalysis::spec() const {
    // Supplier counterpart of the product reports: the range is on SUP:SUPNO, the type is "S" and
    // the join is to SUPPLIER instead of CUSTOMER. Order and range must agree with the supplier
    // group's break, or a supplier's rows would not stay together.
    static const ReportSpec spec{
        .procedure = "RPT_SUPPLIERANALYSIS",
        .settingsName = "Rpt_SupplierAnalysis",
        .caption = "Supplier Analysis Report",
        .range = RangeKind::Supplier,
        .order = "ANS:SUPCUS_KEY",
        .joins = {"SUP:SUPNO", "PRO:PROCODE"},
        .rangeField = "SUP:SUPNO",
        .type = "S",
        .onlyFlagged = {},
        .stem = "SupplierAnalysis",
        .title = "Supplier Analysis Report",
        .pdfInfo = {.title = "TQ Report",
                    .author = "Rpt_InvLaser",
                    .subject = "Rpt_InvLaser",
                    .keywords = "SASA",
                    .creator = ""},
    };
    return spec;
}

const report::Layout& SupplierAnalysis::layout() const {
    static const report::Layout layout = makeLayout();
    return layout;
}

// Needs the row's supplier and product records in their buffers, as the divisors are read from
// them. All divisors are purchase totals, matching the supplier rows that spec() selects. No path
// returns false, so each row given to it is kept.
bool SupplierAnalysis::compute(const RunContext& run, report::Record& line) {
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

    PeriodLine figures = PeriodLine::fromAnalysis(run.period);
    figures.fill(line);
    // Read once and used twice, as the divisor of the line's year share and as the amount compared
    // with the company.
    const Decimal supplierYear = supplierNet.year(sup);
    // For a line with a year net of 250, a supplier year of 1000 and a product year of 500, the
    // year shares are 25% of the supplier and 50% of the product; the month shares work alike with
    // the month's amounts.
    line.set("MTDSupplierPercent", percentOf(figures.mtdNet, supplierNet.month(sup, run.period)));
    line.set("MTDProductPercent",
             percentOf(figures.mtdNet, productPurchases.month(pro, run.period)));
    line.set("YTDSupplierPercent", percentOf(figures.ytdNet, supplierYear));
    line.set("YTDProductPercent", percentOf(figures.ytdNet, productPurchases.year(pro)));
    line.set("Supplier", plainPartyHeading(sup.number(supno), sup.text(name)));
    // Stored as a string of its own, so the record does not depend on the supplier buffer, which
    // changes with later rows. The supplier group's keys refer to this field.
    line.set("SUP:NAME", std::string(sup.text(name)));
    // Continuing with a company year of 8000, the line's share is 3.125% and the supplier's is
    // 12.5%. The second is equal on all lines of the supplier, so its footer prints it without
    // summing.
    line.set("TotalYTDNetPercent", percentOf(figures.ytdNet, companyNet, 5));
    line.set("TotalSupplierPercent", percentOf(supplierYear, companyNet, 5));
    setGroupFields(line);
    return true;
}

// Runs this unit through the shared report runner; the by-value options are moved along.
RunSummary runSupplierAnalysis(FrameOptions options) {
    return runReportUnit<SupplierAnalysis>(std::move(options));
}

}  // namespace sa::reports
