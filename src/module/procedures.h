#pragma once
// The module's procedures, one row each: what the export table says of them
// and how a run of each ends. A new procedure is a row in procedures.cpp
// (a report on the frame: reportRow<Unit>) and its name in exports.map.
#include <span>
#include <string_view>

#include "module/export_table.h"
#include "module/run_outcome.h"

namespace sa::module {

struct Procedure {
    int ordinal;
    const char* name;  // the export name
    SaProcedure address;
    SaKind kind;
    const char* batchName;                       // null: none
    const char* settingsName;                    // errors of the run name it
    RunOutcome (*body)();                        // null for SA_INIT and SA_KILL
    const SaReportCriteria* criteria = nullptr;  // reports only
};

std::span<const Procedure> procedures();
// By export name; null when none (or for SA_INIT and SA_KILL).
const Procedure* findProcedure(std::string_view name);

// One run on the calling thread: an error that would leave it is reported
// through the current error manager and fails the run, as does a question
// nobody could answer.
RunOutcome runToOutcome(const Procedure& procedure);

}  // namespace sa::module
