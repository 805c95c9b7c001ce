#pragma once
// RPT_CUSTOMERANALYSIS: per customer and product, month to date and year to
// date with margins and shares, on the report frame.
#include "reports/frame/report_frame.h"

namespace sa::reports {

class CustomerAnalysis : public ReportUnit {
  public:
    const ReportSpec& spec() const override;
    const report::Layout& layout() const override;
    bool compute(const RunContext& run, report::Record& line) override;
};

// The whole procedure on the calling thread; returns the frame's summary.
RunSummary runCustomerAnalysis(FrameOptions options = {});

}  // namespace sa::reports
