#include "module/export_table.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "data/company.h"
#include "lookups/pick_list.h"
#include "lookups/select_criteria.h"
#include "module/data_translations.h"
#include "module/lifecycle.h"
#include "module/procedure_entry.h"
#include "module/utilities_entries.h"
#include "platform/core/date.h"
#include "platform/core/threads.h"
#include "platform/core/translation.h"
#include "platform/window/backend.h"
#include "reports/rpt_customer_analysis.h"
#include "reports/rpt_customer_monthly.h"
#include "reports/rpt_customer_product_monthly.h"
#include "reports/rpt_customer_summary.h"
#include "reports/rpt_item_sales_summary.h"
#include "reports/rpt_product_customer_monthly.h"
#include "reports/rpt_product_purchases_analysis.h"
#include "reports/rpt_product_sales_analysis.h"
#include "reports/rpt_product_sales_summary.h"
#include "reports/rpt_supplier_analysis.h"
#include "reports/rpt_supplier_product_monthly.h"
#include "update/analysis_update.h"

// SA:INIT and SA:KILL as the suite names them, ':' written as '_'.
SA_EXPORTED void SA_INIT(SaErrorManager* errors, SaSettingsManager* settings) {
    sa::module::init(reinterpret_cast<sa::ErrorClass*>(errors),
                     reinterpret_cast<sa::IniClass*>(settings));
}

SA_EXPORTED void SA_KILL() {
    sa::module::kill();
}

SA_EXPORTED void SELECT_CUSTOMERS() {
    sa::module::runProcedure("Select_Customers", [] { sa::lookups::selectCustomers(); });
}

SA_EXPORTED void SELECT_SUPPLIERS() {
    sa::module::runProcedure("Select_Suppliers", [] { sa::lookups::selectSuppliers(); });
}

SA_EXPORTED void RPT_CUSTOMERANALYSIS() {
    sa::module::runProcedure("Rpt_CustomerAnalysis", [] { sa::reports::runCustomerAnalysis(); });
}

SA_EXPORTED void RPT_SUPPLIERANALYSIS() {
    sa::module::runProcedure("Rpt_SupplierAnalysis", [] { sa::reports::runSupplierAnalysis(); });
}

SA_EXPORTED void RPT_PRODUCTSALESANALYSIS() {
    sa::module::runProcedure("Rpt_ProductSalesAnalysis",
                             [] { sa::reports::runProductSalesAnalysis(); });
}

SA_EXPORTED void RPT_PRODUCTPURCHASESANALYSIS() {
    sa::module::runProcedure("Rpt_ProductPurchasesAnalysis",
                             [] { sa::reports::runProductPurchasesAnalysis(); });
}

SA_EXPORTED void RPT_PRODUCTSALESSUMMARY() {
    sa::module::runProcedure("Rpt_ProductSalesSummary",
                             [] { sa::reports::runProductSalesSummary(); });
}

SA_EXPORTED void WIN_SELECTCRITERIA() {
    sa::module::runProcedure("Win_SelectCriteria", [] { sa::lookups::selectCriteria(); });
}

SA_EXPORTED void RPT_CUSTOMERSUMMARY() {
    sa::module::runProcedure("Rpt_CustomerSummary", [] { sa::reports::runCustomerSummary(); });
}

SA_EXPORTED void RPT_ITEMSALESSUMMARY() {
    sa::module::runProcedure("Rpt_ItemSalesSummary", [] { sa::reports::runItemSalesSummary(); });
}

SA_EXPORTED void RPT_CUSTOMERMONTHLY() {
    sa::module::runProcedure("Rpt_CustomerMonthly", [] { sa::reports::runCustomerMonthly(); });
}

SA_EXPORTED void RPT_PRODUCTCUSTOMERMONTHLYANALYSIS() {
    sa::module::runProcedure("Rpt_ProductCustomerMonthlyAnalysis",
                             [] { sa::reports::runProductCustomerMonthly(); });
}

SA_EXPORTED void RPT_SUPPLIERPRODUCTMONTHLYANALYSIS() {
    sa::module::runProcedure("Rpt_SupplierProductMonthlyAnalysis",
                             [] { sa::reports::runSupplierProductMonthly(); });
}

SA_EXPORTED void RPT_CUSTOMERPRODUCTMONTHLYANALYSIS() {
    sa::module::runProcedure("Rpt_CustomerProductMonthlyAnalysis",
                             [] { sa::reports::runCustomerProductMonthly(); });
}

SA_EXPORTED void WIN_ANALYSISUPDATE() {
    sa::module::runProcedure("Win_AnalysisUpdate", [] { sa::update::runAnalysisUpdate(); });
}

namespace {

void setFace(SaWindowBackend* face) {
    sa::window::setBackend(reinterpret_cast<sa::window::Backend*>(face));
}

void setLanguage(const char* code) {
    sa::setTranslationLanguage(code ? code : "");
}

void setToday(std::int32_t day) {
    sa::setToday(day == sa::kNoDate ? std::nullopt : std::optional<sa::DayNumber>(day));
}

int openCompany(const char* path, char* message, std::size_t size) {
    try {
        sa::data::openCompany(path ? path : "");
        sa::setTranslationSource(std::make_shared<sa::module::DataTranslationSource>());
        return 1;
    } catch (const std::exception& error) {
        if (message && size > 0)
            std::snprintf(message, size, "%s", error.what());
        return 0;
    }
}

void closeDownModule() {
    sa::closeDown().requested.store(true);
    sa::window::backend().closeDown();
    sa::waitForProcedureThreads();
}

std::size_t runningThreads() {
    return sa::runningProcedureThreads();
}

// The session may always end; the module keeps nothing that its end would lose.
int okToEndSession() {
    return 1;
}
void endSession() {}

SaErrorManager* currentErrors() {
    return reinterpret_cast<SaErrorManager*>(sa::currentErrors());
}

SaSettingsManager* currentSettings() {
    return reinterpret_cast<SaSettingsManager*>(sa::currentSettings());
}

const char* lifecycleLog() {
    static thread_local std::string copy;
    copy = sa::module::lifecycleLog();
    return copy.c_str();
}

const SaHostLink kHostLink = {setFace,         setLanguage,     setToday,       openCompany,
                              closeDownModule, runningThreads,  okToEndSession, endSession,
                              currentErrors,   currentSettings, lifecycleLog};

// Procedures enter as they are built (ordinal, name, address).
const SaExport kEntries[] = {
    {1, "SA_INIT", reinterpret_cast<void*>(&SA_INIT)},
    {2, "SA_KILL", reinterpret_cast<void*>(&SA_KILL)},
    {10, "RPT_CUSTOMERANALYSIS", reinterpret_cast<void*>(&RPT_CUSTOMERANALYSIS)},
    {9, "RPT_SUPPLIERANALYSIS", reinterpret_cast<void*>(&RPT_SUPPLIERANALYSIS)},
    {17, "RPT_PRODUCTSALESANALYSIS", reinterpret_cast<void*>(&RPT_PRODUCTSALESANALYSIS)},
    {8, "RPT_PRODUCTPURCHASESANALYSIS", reinterpret_cast<void*>(&RPT_PRODUCTPURCHASESANALYSIS)},
    {13, "RPT_PRODUCTSALESSUMMARY", reinterpret_cast<void*>(&RPT_PRODUCTSALESSUMMARY)},
    {5, "RPT_CUSTOMERSUMMARY", reinterpret_cast<void*>(&RPT_CUSTOMERSUMMARY)},
    {20, "RPT_ITEMSALESSUMMARY", reinterpret_cast<void*>(&RPT_ITEMSALESSUMMARY)},
    {7, "RPT_CUSTOMERMONTHLY", reinterpret_cast<void*>(&RPT_CUSTOMERMONTHLY)},
    {12, "WIN_SELECTCRITERIA", reinterpret_cast<void*>(&WIN_SELECTCRITERIA)},
    {18, "RPT_PRODUCTCUSTOMERMONTHLYANALYSIS",
     reinterpret_cast<void*>(&RPT_PRODUCTCUSTOMERMONTHLYANALYSIS)},
    {11, "RPT_SUPPLIERPRODUCTMONTHLYANALYSIS",
     reinterpret_cast<void*>(&RPT_SUPPLIERPRODUCTMONTHLYANALYSIS)},
    {6, "RPT_CUSTOMERPRODUCTMONTHLYANALYSIS",
     reinterpret_cast<void*>(&RPT_CUSTOMERPRODUCTMONTHLYANALYSIS)},
    {15, "SELECT_SUPPLIERS", reinterpret_cast<void*>(&SELECT_SUPPLIERS)},
    {21, "SELECT_CUSTOMERS", reinterpret_cast<void*>(&SELECT_CUSTOMERS)},
    {4, "WIN_ANALYSISUPDATE", reinterpret_cast<void*>(&WIN_ANALYSISUPDATE)},
    {3, "WIN_RESETTOTALS", reinterpret_cast<void*>(&WIN_RESETTOTALS)},
    {19, "WIN_REINDEX", reinterpret_cast<void*>(&WIN_REINDEX)},
};

}  // namespace

SA_EXPORTED const SaExportTable SA_EXPORT_TABLE = {3, sizeof(kEntries) / sizeof(kEntries[0]),
                                                   kEntries, &kHostLink};
