/*
 * Describes the product side of the monthly analysis as data: products as the main file and a row
 * for each of their customers, with runMonthlyAnalysis() doing the work. The window table and the
 * report table are linked by a pointer and apply together.
 */
#include "reports/rpt_product_customer_monthly.h"

namespace sa::reports {

const MonthlyShape& productCustomerMonthly() {
    // The default upper end is ten characters, the full width of the code, and in lower case, so
    // codes in small letters fall within it, which the upper-case default of the customer report
    // does not allow. The start list browses the product file and the end list its alias.
    static const TextRange range{
        .start = "StartPROCODE",
        .end = "EndPROCODE",
        .alias = "PRDALIAS",
        .aliasField = "PRA:PROCODE",
        .aliasKey = "PRA:PROCODE_KEY",
        .high = "zzzzzzzzzz",
        .missing = "Last Product Not Found",
        .missingCaption = "",
        .width = 10,
        .yearLabel = "Pick Year:",
        .startLabel = "Start:",
        .endLabel = "End:",
        .startList = {"PRODUCT", "PRO:PROCODE_KEY", "PRO:PROCODE", "PRO:LONGDESC", "Code",
                      "Description"},
        .endList = {"PRDALIAS", "PRA:PROCODE_KEY", "PRA:PROCODE", "PRA:LONGDESC", "Code",
                    "Description"},
    };
    // Analysis records are found by product code, and ANS:SUPCUSNO in them leads to the customer
    // of the row through CUS:CUSNO_KEY. A number without a customer record is what the .missing
    // text is for. Type C makes that number a customer's. Since the code is both the order and the
    // break, a product's rows stay together.
    static const MonthlyShape shape{
        .spec =
            {
                .procedure = "RPT_PRODUCTCUSTOMERMONTHLYANALYSIS",
                .settingsName = "Rpt_ProductCustomerMonthlyAnalysis",
                .caption = "Product Monthly Report",
                .range = RangeKind::Product,
                .criteria = Criteria::MonthlyAnalysis,
                .primary = "PRODUCT",
                .textRange = &range,
                .reads = {"ANALYSIS", "CUSTOMER"},
                .order = "PRO:PROCODE_KEY",
                .rangeField = "PRO:PROCODE",
                .stem = "SA_ProductMonthlyAnalysis",
                .title = "Product Customer Monthly Analysis Report",
                .pdfInfo = report::documentInfo("TQ Report", "Rpt_CustomerMonthly", "SA"),
                .salesChart = true,
            },
        .title = "Product Monthy Sales Report",
        .firstHeading = "Product",
        .masterField = "PRO:PROCODE",
        .analysisField = "ANS:PROCODE",
        .analysisKey = "ANS:PROCODE_KEY",
        .type = "C",
        .lyAmt = "PRO:LY_SALES_AMT",
        .lyQty = "PRO:LY_SALES_QTY",
        .breakOn = "PRO:PROCODE",
        .row = {.file = "CUSTOMER",
                .key = "CUS:CUSNO_KEY",
                .keyField = "CUS:CUSNO",
                .from = "ANS:SUPCUSNO",
                .text = {"CUS:NAME", "s40"},
                .code = {"ANS:SUPCUSNO", "n06"},
                .missing = "Customer NOT Found"},
        .headerName = {"PRO:LONGDESC", "s40"},
        .headerAlpha = {"PRO:ALPHA", "s10"},
        .headerLabel = "Customer",
        .headerCode = {"PRO:PROCODE", "s10"},
        .footerCaption = "*** Product Total **",
        .footerName = {"PRO:LONGDESC", "s40"},
        .footerCode = {"PRO:PROCODE", "s10"},
    };
    return shape;
}

RunSummary runProductCustomerMonthly(FrameOptions options) {
    return runMonthlyAnalysis(productCustomerMonthly(), std::move(options));
}

}  // namespace sa::reports
