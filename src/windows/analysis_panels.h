#pragma once
// The two task panels: SALESANALYSIS ("Sales Analysis", one window at a
// time) and PURCHASESANALYSIS ("Purchases Analysis Reporting", a window on
// every call). Each runs on the calling thread until its window closes.
#include "windows/task_panel.h"

namespace sa::windows {

// The inventory module's product browse, which both panels start.
inline constexpr const char* kProductBrowse = "BRW_PRODUCTS";

const PanelLayout& salesPanel();
const PanelLayout& purchasesPanel();

PanelRun salesAnalysis(const ProcedureLookup& lookup);
PanelRun purchasesAnalysis(const ProcedureLookup& lookup);

}  // namespace sa::windows
