/*
 * Ties each exported C symbol to a row that says what the procedure is and how to run it. Apart
 * from SA_INIT and SA_KILL, an exported function looks up its own name and runs the row found;
 * panel tasks take the same path through findProcedure and runToOutcome. A row's body calls the
 * report, update, utility or window and converts the result into a RunOutcome, and runToOutcome
 * keeps exceptions in and checks for unanswered questions. The rows are built once, on first use,
 * and stay put, so pointers into them may be kept.
 */
#include "module/procedures.h"

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "lookups/pick_list.h"
#include "lookups/sales_chart_link.h"
#include "lookups/select_criteria.h"
#include "module/lifecycle.h"
#include "module/procedure_entry.h"
#include "module/report_criteria.h"
#include "platform/window/window.h"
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
#include "update/texts.h"
#include "utilities/reindex.h"
#include "utilities/reset_totals.h"
#include "utilities/texts.h"
#include "windows/analysis_panels.h"
#include "windows/in_standins.h"
#include "windows/sales_chart.h"

// An exported procedure: its row's run, the outcome left for nobody.
#define SA_PROCEDURE(NAME)                                \
    SA_EXPORTED void NAME() {                             \
        if (auto* row = sa::module::findProcedure(#NAME)) \
            sa::module::runToOutcome(*row);               \
    }

// SA:INIT and SA:KILL as the suite names them, ':' written as '_'.
SA_EXPORTED void SA_INIT(SaErrorManager* errors, SaSettingsManager* settings) {
    sa::module::init(reinterpret_cast<sa::ErrorClass*>(errors),
                     reinterpret_cast<sa::IniClass*>(settings));
}

SA_EXPORTED void SA_KILL() {
    sa::module::kill();
}

// The name given here is both the symbol and the lookup key, so it must be spelled as in its row;
// without such a row the exported function returns having done nothing.
SA_PROCEDURE(SELECT_CUSTOMERS)
SA_PROCEDURE(SELECT_SUPPLIERS)
SA_PROCEDURE(RPT_CUSTOMERANALYSIS)
SA_PROCEDURE(RPT_SUPPLIERANALYSIS)
SA_PROCEDURE(RPT_PRODUCTSALESANALYSIS)
SA_PROCEDURE(RPT_PRODUCTPURCHASESANALYSIS)
SA_PROCEDURE(RPT_PRODUCTSALESSUMMARY)
SA_PROCEDURE(RPT_CUSTOMERSUMMARY)
SA_PROCEDURE(RPT_ITEMSALESSUMMARY)
SA_PROCEDURE(RPT_CUSTOMERMONTHLY)
SA_PROCEDURE(RPT_PRODUCTCUSTOMERMONTHLYANALYSIS)
SA_PROCEDURE(RPT_SUPPLIERPRODUCTMONTHLYANALYSIS)
SA_PROCEDURE(RPT_CUSTOMERPRODUCTMONTHLYANALYSIS)
SA_PROCEDURE(WIN_SELECTCRITERIA)
SA_PROCEDURE(WIN_ANALYSISUPDATE)
SA_PROCEDURE(WIN_RESETTOTALS)
SA_PROCEDURE(WIN_REINDEX)
SA_PROCEDURE(SALESANALYSIS)
SA_PROCEDURE(PURCHASESANALYSIS)
SA_PROCEDURE(WIN_SALESCHART)

namespace sa::module {
namespace {

template <class Unit>
RunOutcome runReport() {
    return reportOutcome(reports::runReportUnit<Unit>({}));
}

// A report on the frame: its names and criteria come from its spec.
Procedure reportRow(int ordinal, SaProcedure address, const char* batchName,
                    const reports::ReportSpec& spec, bool selection, RunOutcome (*body)()) {
    // The C strings point into the spec, so a spec passed here must live as long as the table and
    // keep its names unchanged.
    return {ordinal,   spec.procedure.c_str(),    address, SA_KIND_REPORT,
            batchName, spec.settingsName.c_str(), body,    reportCriteria(spec, selection)};
}

template <class Unit>
Procedure reportRow(int ordinal, SaProcedure address, const char* batchName) {
    // Static because the row points into this object's spec.
    static Unit unit;
    return reportRow(ordinal, address, batchName, unit.spec(),
                     std::is_base_of_v<reports::SelectedCustomersReport, Unit>, &runReport<Unit>);
}

// A monthly analysis: one shape on the shared unit.
template <const reports::MonthlyShape& (*Shape)()>
Procedure monthlyRow(int ordinal, SaProcedure address, const char* batchName) {
    // As the shape is a template argument, the lambda captures nothing and converts to the plain
    // function pointer a row holds.
    return reportRow(ordinal, address, batchName, Shape().spec, false,
                     [] { return reportOutcome(reports::runMonthlyAnalysis(Shape())); });
}

RunOutcome runUpdate() {
    update::AnalysisUpdate update;
    Response response = update.run();
    // Taken while the update object still exists, since the outcome is drawn from it as well as
    // from the response.
    RunOutcome outcome = updateOutcome(update, response);
    // The window has closed by now: a person at the desktop reads what batch prints.
    if (window::backend().capabilities().files == window::FileDelivery::Desktop &&
        !outcome.summary.empty()) {
        std::string text;
        for (const auto& line : outcome.summary)
            text += (text.empty() ? "" : "\n") + line;
        window::MessageBox::show(text, "Analysis Update", window::Icon::Information);
    }
    return outcome;
}

RunOutcome runReset() {
    return resetOutcome(utilities::runResetTotals());
}

RunOutcome runReindex() {
    return reindexOutcome(utilities::runReindex());
}

RunOutcome runSelectCustomers() {
    return responseOutcome(lookups::selectCustomers());
}

RunOutcome runSelectSuppliers() {
    return responseOutcome(lookups::selectSuppliers());
}

// The selection window leaves its choices for its caller; on its own it ends as it closed.
RunOutcome runSelectCriteria() {
    lookups::selectCriteria();
    // Must be read on the thread that ran the window; another thread would see values of its own.
    return responseOutcome(lookups::selectionValues().cancelled ? Response::RequestCancelled
                                                                : Response::RequestCompleted);
}

// On its own the chart shows the company; it failed when what it was last
// asked for is not there.
RunOutcome runSalesChart() {
    RunOutcome outcome;
    outcome.end = windows::salesChart({}).shown ? SA_RUN_COMPLETED : SA_RUN_FAILED;
    return outcome;
}

// The customer pick list and the monthly reports' preview open it over their window.
void openSalesChart(const lookups::ChartSubject& subject) {
    // Goes through runProcedure so that a failing chart is reported under its own name and the
    // exception does not reach the window that opened it.
    runProcedure("SalesChart", [&] { windows::salesChart(subject); });
}

// What the tasks of one panel run ended with, from their threads.
struct TaskOutcomes {
    std::mutex mutex;
    std::vector<RunOutcome> all;
};

// The one way a panel reaches a procedure: the export table's row of that
// name, or the inventory module's product browse.
windows::ProcedureLookup taskLookup(const std::shared_ptr<TaskOutcomes>& outcomes) {
    // Holds the shared pointer by value, as do the row bodies it returns, so a task still running
    // after runPanel has returned adds to a list that still exists.
    return [outcomes](const std::string& name) -> windows::TaskBody {
        if (name == windows::kProductBrowse) {
            // The browse has no row here, so it adds no outcome to the list; its result is that of
            // runProcedure.
            return [] { return runProcedure("BrowseProducts", [] { windows::browseProducts(); }); };
        }
        const Procedure* row = findProcedure(name);
        // An empty body tells the panel there is no such task. Panels are turned down too, so one
        // panel cannot start another through this lookup.
        if (!row || row->kind == SA_KIND_PANEL || row->kind == SA_KIND_ENTRY)
            return {};
        return [row, outcomes] {
            RunOutcome outcome = runToOutcome(*row);
            // False for a failed run alone: a cancelled or refused one gives true, and the
            // difference is kept in the outcome. Worked out before the outcome is moved into the
            // list.
            const bool ok = outcome.end != SA_RUN_FAILED;
            std::lock_guard lock(outcomes->mutex);
            outcomes->all.push_back(std::move(outcome));
            return ok;
        };
    };
}

RunOutcome runPanel(windows::PanelRun (*panel)(const windows::ProcedureLookup&)) {
    auto outcomes = std::make_shared<TaskOutcomes>();
    windows::PanelRun run = panel(taskLookup(outcomes));
    // Where nobody watches, the panel's run lasts until its tasks end.
    if (!window::backend().capabilities().canAsk)
        run.tasks->wait();
    // Locked after the wait, not before: a task takes the same mutex to add its outcome, so
    // waiting with it held could block for good. Where the wait was skipped, the result covers the
    // tasks that have ended by now.
    std::lock_guard lock(outcomes->mutex);
    return panelOutcome(run, outcomes->all);
}

RunOutcome runSalesAnalysis() {
    return runPanel(&windows::salesAnalysis);
}

RunOutcome runPurchasesAnalysis() {
    return runPanel(&windows::purchasesAnalysis);
}

template <class F>
SaProcedure proc(F* address) {
    // SA_INIT takes two arguments, so its address is only stored in this type and must be cast
    // back to SaInitProc before a call.
    return reinterpret_cast<SaProcedure>(address);
}

const std::vector<Procedure>& rows() {
    // Set before any procedure runs: each is found here first.
    static const bool chartLinked = (lookups::setChartOpener(&openSalesChart), true);
    (void)chartLinked;
    // The rows do not follow the ordinals; lookups here go by name. SA_INIT and SA_KILL have a
    // null body: they are listed for the host but cannot be run by name. A new procedure needs
    // both its export above and a row here.
    static const std::vector<Procedure> all = {
        {1, "SA_INIT", proc(&SA_INIT), SA_KIND_ENTRY, nullptr, "", nullptr},
        {2, "SA_KILL", proc(&SA_KILL), SA_KIND_ENTRY, nullptr, "", nullptr},
        reportRow<reports::CustomerAnalysis>(10, &RPT_CUSTOMERANALYSIS, "customer-analysis"),
        reportRow<reports::SupplierAnalysis>(9, &RPT_SUPPLIERANALYSIS, "supplier-analysis"),
        reportRow<reports::ProductSalesAnalysis>(17, &RPT_PRODUCTSALESANALYSIS,
                                                 "product-sales-analysis"),
        reportRow<reports::ProductPurchasesAnalysis>(8, &RPT_PRODUCTPURCHASESANALYSIS,
                                                     "product-purchase-analysis"),
        reportRow<reports::ProductSalesSummary>(13, &RPT_PRODUCTSALESSUMMARY,
                                                "product-sales-summary"),
        reportRow<reports::CustomerSummary>(5, &RPT_CUSTOMERSUMMARY, "customer-summary"),
        reportRow<reports::ItemSalesSummary>(20, &RPT_ITEMSALESSUMMARY, "item-sales-summary"),
        reportRow<reports::CustomerMonthly>(7, &RPT_CUSTOMERMONTHLY, "customer-monthly"),
        monthlyRow<&reports::productCustomerMonthly>(18, &RPT_PRODUCTCUSTOMERMONTHLYANALYSIS,
                                                     "product-customer-monthly"),
        monthlyRow<&reports::supplierProductMonthly>(11, &RPT_SUPPLIERPRODUCTMONTHLYANALYSIS,
                                                     "supplier-product-monthly"),
        monthlyRow<&reports::customerProductMonthly>(6, &RPT_CUSTOMERPRODUCTMONTHLYANALYSIS,
                                                     "customer-product-monthly"),
        {12, "WIN_SELECTCRITERIA", &WIN_SELECTCRITERIA, SA_KIND_WINDOW, nullptr,
         "Win_SelectCriteria", &runSelectCriteria},
        {15, "SELECT_SUPPLIERS", &SELECT_SUPPLIERS, SA_KIND_WINDOW, nullptr, "Select_Suppliers",
         &runSelectSuppliers},
        {21, "SELECT_CUSTOMERS", &SELECT_CUSTOMERS, SA_KIND_WINDOW, nullptr, "Select_Customers",
         &runSelectCustomers},
        {4, "WIN_ANALYSISUPDATE", &WIN_ANALYSISUPDATE, SA_KIND_UPDATE, "update",
         update::text::kSettingsName.data(), &runUpdate},
        {3, "WIN_RESETTOTALS", &WIN_RESETTOTALS, SA_KIND_UTILITY, "reset-totals",
         utilities::text::reset::kSettingsName.data(), &runReset},
        {19, "WIN_REINDEX", &WIN_REINDEX, SA_KIND_UTILITY, "reindex",
         utilities::text::reindex::kSettingsName.data(), &runReindex},
        {16, "SALESANALYSIS", &SALESANALYSIS, SA_KIND_PANEL, nullptr, "SalesAnalysis",
         &runSalesAnalysis},
        {14, "PURCHASESANALYSIS", &PURCHASESANALYSIS, SA_KIND_PANEL, nullptr, "PurchasesAnalysis",
         &runPurchasesAnalysis},
        // Beyond the suite's table.
        {22, "WIN_SALESCHART", &WIN_SALESCHART, SA_KIND_WINDOW, nullptr, "SalesChart",
         &runSalesChart},
    };
    return all;
}

}  // namespace

std::span<const Procedure> procedures() {
    return rows();
}

const Procedure* findProcedure(std::string_view name) {
    for (const auto& row : rows()) {
        // Rows without a body are passed over, so SA_INIT and SA_KILL are not found. The match is
        // exact, case included.
        if (row.body && name == row.name)
            return &row;
    }
    return nullptr;
}

RunOutcome runToOutcome(const Procedure& procedure) {
    // Compared with the count after the run: 2 before and 3 after marks the run as failed, even if
    // the body returned a completed outcome.
    const std::size_t unansweredBefore = window::unansweredQuestions();
    RunOutcome outcome;
    // When the body throws, the assignment does not happen: the outcome keeps its initial tally
    // and texts, and only its end is set below.
    bool ran = runProcedure(procedure.settingsName, [&] { outcome = procedure.body(); });
    // A question nobody answered ended the procedure where it stood.
    if (!ran || window::unansweredQuestions() != unansweredBefore)
        outcome.end = SA_RUN_FAILED;
    return outcome;
}

}  // namespace sa::module
