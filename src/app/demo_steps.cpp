#include "app/demo_steps.h"

#include "app/report_names.h"

namespace sa::app {

std::vector<std::vector<std::string>> demoSteps(const std::string& dir) {
    std::vector<std::vector<std::string>> steps{{"update", "--yes"}};
    const std::string reports = dir + "/reports/";
    for (const ReportName& report : reportNames()) {
        for (const char* format : {"pdf", "html", "xml", "text", "xlsx", "csv"}) {
            std::string extension = format == std::string("text") ? "txt" : format;
            steps.push_back({"report", report.shortName, "--format", format, "--out",
                             reports + report.shortName + "." + extension});
        }
    }
    steps.push_back({"export", "ANALYSIS", "--out", dir + "/ANALYSIS.csv"});
    steps.push_back({"export", "CONTROL", "--out", dir + "/CONTROL.csv"});
    // Last: the proof that the totals reported are what the invoices give.
    steps.push_back({"verify"});
    return steps;
}

}  // namespace sa::app
