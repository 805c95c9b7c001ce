/*
 * Describes a monthly analysis as data and hands it to runMonthlyAnalysis(), which carries it out.
 * One table holds the window that asks for the range of alpha codes, the other the files, keys,
 * fields and captions of the printed report. The report table points to the window table, so the
 * two have to be changed together.
 */
#include "reports/rpt_customer_product_monthly.h"

namespace sa::reports {

const MonthlyShape& customerProductMonthly() {
    // Upper case as the suite has it: lower-case alpha codes fall outside the default.
    static const TextRange range{
        .start = "StartCustomer",
        .end = "EndCustomer",
        .alias = "CUSALIAS",
        .aliasField = "CSA:ALPHA",
        .aliasKey = "CSA:ALPHA_KEY",
        .high = "ZZZZZ",
        .missing = "No Customers found",
        .missingCaption = "Warning",
        .width = 5,
        .yearLabel = "Pick Year:",
        .startLabel = "Start:",
        .endLabel = "End:",
        .startList = {"CUSALIAS", "CSA:ALPHA_KEY", "CSA:ALPHA", "CSA:NAME", "Alpha", "Name"},
        .endList = {"CUSTOMER", "CUS:ALPHA_KEY", "CUS:ALPHA", "CUS:NAME", "Alpha", "Name"},
    };
    // Static like range, because .textRange keeps the address of range and callers get a reference
    // to shape. Customers come in alpha order, but their rows are matched by number, CUS:CUSNO
    // against ANS:SUPCUSNO. Type C marks that number as a customer's; the purchases analysis reads
    // the same field with type S as a supplier's. Two customers who share the alpha code ABC01,
    // numbered 12 and 40, therefore get a total each.
    static const MonthlyShape shape{
        .spec =
            {
                .procedure = "RPT_CUSTOMERPRODUCTMONTHLYANALYSIS",
                .settingsName = "Rpt_CustomerProductMonthlyAnalysis",
                .caption = "Customer Monthly Report",
                .range = RangeKind::Customer,
                .criteria = Criteria::MonthlyAnalysis,
                .primary = "CUSTOMER",
                .textRange = &range,
                .reads = {"ANALYSIS", "PRODUCT"},
                .order = "CUS:ALPHA_KEY",
                .rangeField = "CUS:ALPHA",
                .stem = "SA_CustomerProductMonthlyAnalysis",
                .title = "Customer Product Monthly Analysis Report",
                .pdfInfo = report::documentInfo("TQ Report", "Rpt_CustomerMonthly", "SA"),
                .salesChart = true,
            },
        .title = "Customer Monthy Sales Report",
        .firstHeading = "Customer",
        .masterField = "CUS:CUSNO",
        .analysisField = "ANS:SUPCUSNO",
        .analysisKey = "ANS:SUPCUS_KEY",
        .type = "C",
        .lyAmt = "CUS:LY_AMT",
        .lyQty = "CUS:LY_QTY",
        // The number, not the alpha code: alpha codes are not unique.
        .breakOn = "CUS:CUSNO",
        .row = productRows(),
        .headerName = {"CUS:NAME", "s50"},
        .headerAlpha = {"CUS:ALPHA", "s5"},
        .headerLabel = "Product",
        .headerCode = {"CUS:CUSNO", "N06"},
        .footerCaption = "*** Customer Total **",
        .footerName = {"CUS:NAME", "s50"},
        .footerCode = {"CUS:ALPHA", "s5"},
    };
    return shape;
}

RunSummary runCustomerProductMonthly(FrameOptions options) {
    return runMonthlyAnalysis(customerProductMonthly(), std::move(options));
}

}  // namespace sa::reports
