#pragma once
// RPT_CUSTOMERSUMMARY: one line per customer from the totals kept in the
// customer record (invoices and net sales of the month and of the year,
// with the customer's share of the company's sales), grouped by customer
// group with group totals, grand totals and a count of the lines printed.
// The selection window chooses the customers and their order.
#include "reports/customer_selection.h"

namespace sa::reports {

class CustomerSummary : public SelectedCustomersReport {
  public:
    void shapeView(const RunContext& run, data::ViewSpec& view) const override;
    const ReportSpec& spec() const override;
    const report::Layout& layout() const override;
    void start(const RunContext& run, report::Record& line) override;
    bool compute(const RunContext& run, report::Record& line) override;
};

RunSummary runCustomerSummary(FrameOptions options = {});

}  // namespace sa::reports
