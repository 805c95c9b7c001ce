/*
 * Builds the argument lists that the demo runs one after another, without running anything itself.
 * Posting comes first because the reports, exports and final check need the posted analysis.
 */
#include "app/demo_steps.h"

namespace sa::app {

std::vector<std::vector<std::string>> demoSteps(const SaExportTable& table,
                                                const std::string& dir) {
    std::vector<std::vector<std::string>> steps{{"update", "--yes"}};
    const std::string reports = dir + "/reports/";
    for (std::size_t i = 0; i < table.count; ++i) {
        const SaExport& entry = table.entries[i];
        // The batch name is what `sa report` is called with, so an entry without one cannot be a
        // step.
        if (entry.kind != SA_KIND_REPORT || !entry.batchName || !entry.report)
            continue;
        const SaReportCriteria& criteria = *entry.report;
        for (std::size_t f = 0; f < criteria.formatCount; ++f) {
            const SaFormat& format = criteria.formats[f];
            // Formats that leave no file or folder, such as a printer, are passed over.
            if (format.output != SA_OUTPUT_FILE && format.output != SA_OUTPUT_FOLDER)
                continue;
            steps.push_back({"report", entry.batchName, "--format", format.name, "--out",
                             reports + entry.batchName + format.extension});
        }
    }
    steps.push_back({"export", "ANALYSIS", "--out", dir + "/ANALYSIS.csv"});
    steps.push_back({"export", "CONTROL", "--out", dir + "/CONTROL.csv"});
    // Last: the proof that the totals reported are what the invoices give.
    steps.push_back({"verify"});
    return steps;
}

}  // namespace sa::app
