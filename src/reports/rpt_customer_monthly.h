#pragma once
// RPT_CUSTOMERMONTHLY: per customer the gross sales of each of the twelve
// periods of this financial year against the same period of last year,
// with the stored year totals, from the customer record. The period
// columns are headed with the month names from the month the financial
// year starts in. The selection window chooses the customers and their
// order.
#include "reports/customer_selection.h"

namespace sa::reports {

class CustomerMonthly : public SelectedCustomersReport {
  public:
    void shapeView(const RunContext& run, data::ViewSpec& view) const override;
    const ReportSpec& spec() const override;
    const report::Layout& layout() const override;
    void start(const RunContext& run, report::Record& line) override;
    bool compute(const RunContext& run, report::Record& line) override;
};

RunSummary runCustomerMonthly(FrameOptions options = {});

}  // namespace sa::reports
