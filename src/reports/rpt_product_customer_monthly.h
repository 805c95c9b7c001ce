#pragma once
// RPT_PRODUCTCUSTOMERMONTHLYANALYSIS: per product of a range of codes, a
// row for each customer who bought it in the chosen year, with the
// product's totals and last year's buckets in its footer.
#include "reports/monthly_analysis.h"

namespace sa::reports {

const MonthlyShape& productCustomerMonthly();
RunSummary runProductCustomerMonthly(FrameOptions options = {});

}  // namespace sa::reports
