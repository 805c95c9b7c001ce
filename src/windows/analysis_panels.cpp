/*
 * Describes two task panels as static data and runs each one through TaskPanel on the calling
 * thread. Small helpers build the task entries and the groups that both panels share, so a change
 * to a shared group reaches both. Each layout is built on its first request and handed out by
 * reference from then on. The sales run also passes two process-wide atomics, where the purchases
 * run passes nulls.
 */
#include "windows/analysis_panels.h"

namespace sa::windows {
namespace {

constexpr const char* kReport = "Printer8.ico";

// The tip comes last here so that it can be left out, but TaskEntry takes it second. All four are
// strings, so a swapped pair would still compile.
TaskEntry onThread(std::string text, std::string icon, std::string procedure,
                   std::string tip = {}) {
    return {std::move(text), std::move(tip), std::move(icon), std::move(procedure),
            TaskStart::NewThread};
}

TaskEntry direct(std::string text, std::string icon, std::string procedure) {
    return {std::move(text), {}, std::move(icon), std::move(procedure), TaskStart::Direct};
}

// Both panels' first group, and their last two but for one icon.
GroupEntry process() {
    return {"Process",
            "GLO:DW_PROCESS",
            {onThread("Analysis Update", "Analysis.ICO", "WIN_ANALYSISUPDATE")}};
}

GroupEntry utilities(const char* resetIcon) {
    return {"Utilities",
            "GLO:DW_UTILITIES",
            {direct("Re-Index", "Reindex.ICO", "WIN_REINDEX"),
             direct("Reset Totals", resetIcon, "WIN_RESETTOTALS")}};
}

GroupEntry related() {
    return {"Related", "GLO:DW_RELATED", {direct("Products", "Sponsor.ico", kProductBrowse)}};
}

// These live outside the panel object so that calls made from different threads share the same
// pair; both start at zero.
std::atomic<long> gSalesThread{0};
std::atomic<window::WindowHandle> gSalesWindow{0};

}  // namespace

const PanelLayout& salesPanel() {
    // A local static is initialised once even when threads race for it, and the returned reference
    // stays good for the rest of the run.
    static const PanelLayout layout{
        "Sales Analysis",
        "SalesAnalysis",
        "pie-chart.ico",
        {process(),
         {"Sales Reports",
          "GLO:DW_SALES",
          {onThread("Product Analysis", kReport, "RPT_PRODUCTSALESANALYSIS"),
           onThread("Customer Analysis", kReport, "RPT_CUSTOMERANALYSIS"),
           onThread("Product Summary", kReport, "RPT_ITEMSALESSUMMARY"),
           onThread("Customer Summary", kReport, "RPT_CUSTOMERSUMMARY"),
           onThread("Customer Monthly", kReport, "RPT_CUSTOMERMONTHLY",
                    "Customer monthly comparison")}},
         {"More Reports",
          "",
          {onThread("Product Monthly", kReport, "RPT_PRODUCTCUSTOMERMONTHLYANALYSIS"),
           onThread("Cust/Prod Analysis", kReport, "RPT_CUSTOMERPRODUCTMONTHLYANALYSIS",
                    "Customer Product Monthly analysis")}},
         utilities("Reset.ico"),
         related()}};
    return layout;
}

const PanelLayout& purchasesPanel() {
    // The blank second group keeps both panels at five groups, so Process, Utilities and Related
    // stand at the same positions in each.
    static const PanelLayout layout{
        "Purchases Analysis Reporting",
        "PurchasesAnalysis",
        "pie-chart.ico",
        {process(),
         {"", "", {}},
         {"Purchase Reports",
          "GLO:DW_PURCHASES",
          {onThread("Prod Purchase Analysis", kReport, "RPT_PRODUCTPURCHASESANALYSIS"),
           onThread("Supplier Analysis", kReport, "RPT_SUPPLIERANALYSIS"),
           onThread("Supp/Prod Analysis", kReport, "RPT_SUPPLIERPRODUCTMONTHLYANALYSIS",
                    "Monthly Analysis Report")}},
         utilities("ClearAll.ICO"),
         related()}};
    return layout;
}

PanelRun salesAnalysis(const ProcedureLookup& lookup) {
    return TaskPanel(salesPanel(), lookup, &gSalesThread, &gSalesWindow).run();
}

PanelRun purchasesAnalysis(const ProcedureLookup& lookup) {
    // With no shared thread and window slots, one call leaves nothing behind for the next to find.
    return TaskPanel(purchasesPanel(), lookup, nullptr, nullptr).run();
}

}  // namespace sa::windows
