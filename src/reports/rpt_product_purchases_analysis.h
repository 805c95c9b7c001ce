#pragma once
// RPT_PRODUCTPURCHASESANALYSIS: per product and supplier, month to date and
// year to date of the products in the purchase analysis, with shares, and
// the report totals beside the control record's year purchase totals.
#include "reports/frame/report_frame.h"

namespace sa::reports {

class ProductPurchasesAnalysis : public ReportUnit {
  public:
    const ReportSpec& spec() const override;
    const report::Layout& layout() const override;
    void start(const RunContext& run, report::Record& line) override;
    bool compute(const RunContext& run, report::Record& line) override;
};

RunSummary runProductPurchasesAnalysis(FrameOptions options = {});

}  // namespace sa::reports
