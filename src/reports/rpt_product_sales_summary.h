#pragma once
// RPT_PRODUCTSALESSUMMARY: the customers' sales lines of each product, each
// product closed by its summary line with its share of the company's
// monthly and yearly sales, and the report totals beside the control
// record's year sales totals.
#include "reports/frame/report_frame.h"

namespace sa::reports {

class ProductSalesSummary : public ReportUnit {
  public:
    const ReportSpec& spec() const override;
    const report::Layout& layout() const override;
    void start(const RunContext& run, report::Record& line) override;
    bool compute(const RunContext& run, report::Record& line) override;
};

RunSummary runProductSalesSummary(FrameOptions options = {});

}  // namespace sa::reports
