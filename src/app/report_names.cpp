/*
 * Holds the fixed table of reports and looks a row up by either of its names.
 */
#include "app/report_names.h"

#include "app/module_host.h"

namespace sa::app {
namespace {

// Fields left out of a row take the defaults in ReportName. The customer-summary row, for example,
// has no range and no year but takes the selection options. The first two fields must not be null,
// since findReport compares strings with them.
const ReportName kReports[] = {
    {"RPT_CUSTOMERANALYSIS", "customer-analysis", "STARTCUSTOMER", "ENDCUSTOMER"},
    {"RPT_SUPPLIERANALYSIS", "supplier-analysis", "STARTSUPPLIER", "ENDSUPPLIER"},
    {"RPT_PRODUCTSALESANALYSIS", "product-sales-analysis", "STARTPRODUCT", "ENDPRODUCT"},
    {"RPT_PRODUCTPURCHASESANALYSIS", "product-purchase-analysis", "STARTPRODUCT", "ENDPRODUCT"},
    {"RPT_PRODUCTSALESSUMMARY", "product-sales-summary", "STARTPRODUCT", "ENDPRODUCT"},
    {"RPT_CUSTOMERSUMMARY", "customer-summary", nullptr, nullptr, false, true},
    {"RPT_ITEMSALESSUMMARY", "item-sales-summary", "STARTPRODUCT", "ENDPRODUCT", false},
    {"RPT_CUSTOMERMONTHLY", "customer-monthly", nullptr, nullptr, false, true},
    {"RPT_PRODUCTCUSTOMERMONTHLYANALYSIS", "product-customer-monthly", "StartPROCODE", "EndPROCODE",
     true, false, "ANALYSISPERIOD", 10, true},
    {"RPT_SUPPLIERPRODUCTMONTHLYANALYSIS", "supplier-product-monthly", "STARTSUPPLIER",
     "ENDSUPPLIER", true, false, "ANALYSISPERIOD", 5, true},
    {"RPT_CUSTOMERPRODUCTMONTHLYANALYSIS", "customer-product-monthly", "StartCustomer",
     "EndCustomer", true, false, "ANALYSISPERIOD", 5, true},
};

}  // namespace

std::span<const ReportName> reportNames() {
    return kReports;
}

// The short name must match exactly, while the procedure name is normalised first:
// "rpt:customersummary" becomes RPT_CUSTOMERSUMMARY and matches. The result points into the static
// table, so callers do not free it.
const ReportName* findReport(const std::string& name) {
    std::string wanted = ModuleHost::exportName(name);
    for (const auto& report : kReports) {
        if (name == report.shortName || wanted == report.procedure)
            return &report;
    }
    return nullptr;
}

}  // namespace sa::app
