#pragma once
// RPT_PRODUCTSALESANALYSIS: per product and customer, month to date and
// year to date with margins and shares, and the report totals beside the
// control record's year sales totals.
#include "reports/frame/report_frame.h"

namespace sa::reports {

class ProductSalesAnalysis : public ReportUnit {
  public:
    const ReportSpec& spec() const override;
    const report::Layout& layout() const override;
    void start(const RunContext& run, report::Record& line) override;
    bool compute(const RunContext& run, report::Record& line) override;
};

RunSummary runProductSalesAnalysis(FrameOptions options = {});

}  // namespace sa::reports
