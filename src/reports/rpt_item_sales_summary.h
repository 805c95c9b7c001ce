#pragma once
// RPT_ITEMSALESSUMMARY: one line per product of a range of product codes
// from the totals kept in the product record: month and year sales
// quantity and amount, the average selling price of each and the
// product's share of the company's sales, with report totals and the
// control record's totals.
#include "reports/frame/report_frame.h"

namespace sa::reports {

class ItemSalesSummary : public ReportUnit {
  public:
    void shapeView(const RunContext& run, data::ViewSpec& view) const override;
    const ReportSpec& spec() const override;
    const report::Layout& layout() const override;
    void start(const RunContext& run, report::Record& line) override;
    bool compute(const RunContext& run, report::Record& line) override;
};

RunSummary runItemSalesSummary(FrameOptions options = {});

}  // namespace sa::reports
