#pragma once
// The reports the command line knows, by procedure and short name. A new
// report adds its row in report_names.cpp; `sa report` and `sa demo` read it.
#include <span>
#include <string>

namespace sa::app {

struct ReportName {
    const char* procedure;  // the export name
    const char* shortName;
    const char* rangeStart;  // the use variables --from and --to preset; null: no range
    const char* rangeEnd;
    bool year = true;                    // takes --year
    bool selection = false;              // takes --columns and --order (the selection window)
    const char* yearUse = "LOC:Period";  // the use variable --year presets
    int rangeWidth = 0;                  // --from / --to: at most this many characters (0: any)
    bool choice = false;                 // takes --choice amount|quantity|both
};

std::span<const ReportName> reportNames();
// By short name or procedure name (any case, ':' for '_'); null when unknown.
const ReportName* findReport(const std::string& name);

}  // namespace sa::app
