#pragma once
// How a procedure's run ended, as the module tells its host. Decided from
// what the run did (its results and tallies), never from the texts it showed.
#include <string>
#include <vector>

#include "module/export_table.h"
#include "platform/core/threads.h"
#include "reports/frame/report_frame.h"
#include "update/analysis_update.h"
#include "utilities/reindex.h"
#include "utilities/reset_totals.h"
#include "windows/task_panel.h"

namespace sa::module {

struct RunOutcome {
    SaRunEnd end = SA_RUN_CANCELLED;
    SaTally tally{};
    std::vector<std::string> files;    // written
    std::vector<std::string> summary;  // one fact a line
};

RunOutcome reportOutcome(const reports::RunSummary& run);
RunOutcome updateOutcome(const update::AnalysisUpdate& update, Response response);
RunOutcome resetOutcome(utilities::ResetTotals::Outcome outcome);
RunOutcome reindexOutcome(const utilities::Reindex::Report& report);
// Pick lists, panels and other windows: completed when they said so.
RunOutcome responseOutcome(Response response);

// A panel: failed when a click was refused or a task it started failed;
// what the tasks did (their tallies, files and summaries) is the panel's.
RunOutcome panelOutcome(const windows::PanelRun& run, const std::vector<RunOutcome>& tasks);

// Into the host's form; a text that does not fit loses whole lines.
void copyOutcome(const RunOutcome& from, SaRunOutcome& to);

}  // namespace sa::module
