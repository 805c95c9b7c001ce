/*
 * Describes the monthly purchases report by supplier and product as data and leaves the work to
 * runMonthlyAnalysis. The shape tells that routine which file leads, how analysis rows are matched
 * to it, where to break and what to print.
 */
#include "reports/rpt_supplier_product_monthly.h"

namespace sa::reports {

// The range must be static because the shape keeps its address in .textRange; a local one would
// leave that pointer dangling. Its upper end of five Z's fills the width of 5, and lower-case
// letters sort after Z in ASCII (97 and up against 90).
const MonthlyShape& supplierProductMonthly() {
    // Upper case as the suite has it: lower-case alpha codes fall outside the default.
    static const TextRange range{
        .start = "STARTSUPPLIER",
        .end = "ENDSUPPLIER",
        .alias = "SUPALIAS",
        .aliasField = "SPA:ALPHA",
        .aliasKey = "SPA:ALPHA_KEY",
        .high = "ZZZZZ",
        .missing = "No Suppliera found",
        .missingCaption = "Warning",
        .width = 5,
        .yearLabel = "Pick Year",
        .startLabel = "Start",
        .endLabel = "End",
        .startList = {"SUPALIAS", "SPA:ALPHA_KEY", "SPA:ALPHA", "SPA:NAME", "Alpha", "Name"},
        .endList = {"SUPPLIER", "SUP:ALPHA_KEY", "SUP:ALPHA", nullptr, "Alpha", ""},
    };
    // Suppliers lead, read in alpha order, and their analysis rows are found by matching
    // ANS:SUPCUSNO to SUP:SUPNO with type "S". Joining on the alpha code instead would mix
    // suppliers that share one.
    static const MonthlyShape shape{
        .spec =
            {
                .procedure = "RPT_SUPPLIERPRODUCTMONTHLYANALYSIS",
                .settingsName = "Rpt_SupplierProductMonthlyAnalysis",
                .caption = "Supplier Monthly Report",
                .range = RangeKind::Supplier,
                .criteria = Criteria::MonthlyAnalysis,
                .primary = "SUPPLIER",
                .textRange = &range,
                .reads = {"ANALYSIS", "PRODUCT"},
                .order = "SUP:ALPHA_KEY",
                .rangeField = "SUP:ALPHA",
                .stem = "SA_SupplierProductMonthlyAnalysis",
                .title = "Supplier Product Monthly Analysis Report",
                .pdfInfo = report::documentInfo("TQ Report", "Rpt_CustomerMonthly", "SA"),
                .salesChart = true,
            },
        .title = "Supplier Monthy Purchases Report",
        .firstHeading = "Supplier",
        .masterField = "SUP:SUPNO",
        .analysisField = "ANS:SUPCUSNO",
        .analysisKey = "ANS:SUPCUS_KEY",
        .type = "S",
        .lyAmt = "SUP:LY_AMT",
        .lyQty = "SUP:LY_QTY",
        // The number, not the alpha code: alpha codes are not unique.
        .breakOn = "SUP:SUPNO",
        .row = productRows(),
        .headerName = {"SUP:NAME", "s40"},
        .headerAlpha = {"SUP:ALPHA", "s5"},
        .headerLabel = "Product",
        .headerCode = {"SUP:SUPNO", "N06"},
        .footerCaption = "*** Supplier Total **",
        .footerName = {"SUP:NAME", "s40"},
        .footerCode = {"SUP:ALPHA", "s5"},
    };
    return shape;
}

// The shape outlives the call, so it can be passed by reference.
RunSummary runSupplierProductMonthly(FrameOptions options) {
    return runMonthlyAnalysis(supplierProductMonthly(), std::move(options));
}

}  // namespace sa::reports
