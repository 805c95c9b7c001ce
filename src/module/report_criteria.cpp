/*
 * Turns a report's spec into the flat criteria record that the export table hands out.
 * reportCriteria has make fill a zeroed record, whose range, year and device fields depend on the
 * spec's criteria kind, and keeps it in static storage so that the returned pointer outlives the
 * call. The records do not own their formats or options: they point at the static tables here,
 * which must stay unchanged.
 */
#include "module/report_criteria.h"

#include <deque>
#include <vector>

#include "lookups/select_criteria.h"
#include "platform/report/formats.h"

namespace sa::module {
namespace {

// The conversion runs on the first call only. The vector must not change afterwards, because every
// record made here keeps its data pointer and size.
const std::vector<SaFormat>& reportFormats() {
    static const std::vector<SaFormat> all = [] {
        std::vector<SaFormat> formats;
        for (const auto& info : report::formats()) {
            int output = info.output == report::OutputKind::File      ? SA_OUTPUT_FILE
                         : info.output == report::OutputKind::Folder  ? SA_OUTPUT_FOLDER
                         : info.output == report::OutputKind::Printer ? SA_OUTPUT_PRINTER
                                                                      : SA_OUTPUT_PREVIEW;
            formats.push_back({info.name, info.extension, output});
        }
        return formats;
    }();
    return all;
}

constexpr SaOptionWord kColumns[] = {{"A", "A"}, {"M", "M"}, {"Y", "Y"}};
constexpr SaOptionWord kOrders[] = {{"A", "A"}, {"C", "C"}};
constexpr SaOptionWord kChoices[] = {{"amount", "1"}, {"quantity", "2"}, {"both", "3"}};

constexpr SaReportOption kSelectionOptions[] = {
    {"columns", lookups::selection_ids::kColumns, kColumns, std::size(kColumns)},
    {"order", lookups::selection_ids::kOrder, kOrders, std::size(kOrders)},
};
constexpr SaReportOption kChoiceOptions[] = {
    {"choice", reports::ids::kChoice, kChoices, std::size(kChoices)},
};

SaReportCriteria make(const reports::ReportSpec& spec, bool selection) {
    namespace ids = reports::ids;
    SaReportCriteria c{};
    c.target = ids::kTarget;
    c.file = ids::kFile;
    c.queue = ids::kQueue;
    c.mailQuestion = reports::kMailQuestion;
    c.formats = reportFormats().data();
    c.formatCount = reportFormats().size();
    switch (spec.criteria) {
        case reports::Criteria::YearAndRange:
            c.year = ids::kPeriod;
            // A year-and-range report needs the range names too, so it goes on into the next case.
            [[fallthrough]];
        case reports::Criteria::Range:
            c.rangeStart = reports::rangeStartName(spec.range);
            c.rangeEnd = reports::rangeEndName(spec.range);
            break;
        case reports::Criteria::PrintTo:
            c.device = ids::kDevice;
            break;
        case reports::Criteria::MonthlyAnalysis:
            c.device = ids::kDevice;
            c.year = ids::kAnalysisPeriod;
            // Without a text range the three range fields keep the zero values from `c{}`.
            if (spec.textRange) {
                c.rangeStart = spec.textRange->start;
                c.rangeEnd = spec.textRange->end;
                c.rangeWidth = spec.textRange->width;
            }
            c.options = kChoiceOptions;
            c.optionCount = std::size(kChoiceOptions);
            break;
    }
    // Straight to the queue: a batch run has nobody to look at a preview.
    if (c.device)
        c.deviceDirect = "Printer";
    // Replaces whatever options the switch set instead of adding to them: with `selection`, a
    // monthly analysis offers columns and order but not choice.
    if (selection) {
        c.options = kSelectionOptions;
        c.optionCount = std::size(kSelectionOptions);
    }
    return c;
}

}  // namespace

const SaReportCriteria* reportCriteria(const reports::ReportSpec& spec, bool selection) {
    // A deque keeps every criteria where it was built.
    static std::deque<SaReportCriteria> built;
    // Each call adds a record, even for a spec already seen.
    return &built.emplace_back(make(spec, selection));
}

}  // namespace sa::module
