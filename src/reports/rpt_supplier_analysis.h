#pragma once
// RPT_SUPPLIERANALYSIS: per supplier and product, month to date and year to
// date with the supplier's, the product's and the company's shares.
#include "reports/frame/report_frame.h"

namespace sa::reports {

class SupplierAnalysis : public ReportUnit {
  public:
    const ReportSpec& spec() const override;
    const report::Layout& layout() const override;
    bool compute(const RunContext& run, report::Record& line) override;
};

RunSummary runSupplierAnalysis(FrameOptions options = {});

}  // namespace sa::reports
