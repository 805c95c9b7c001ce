#pragma once
// RPT_CUSTOMERPRODUCTMONTHLYANALYSIS: per customer of a range of alpha
// codes, a row for each product it bought in the chosen year, with the
// customer's totals and last year's buckets in its footer.
#include "reports/monthly_analysis.h"

namespace sa::reports {

const MonthlyShape& customerProductMonthly();
RunSummary runCustomerProductMonthly(FrameOptions options = {});

}  // namespace sa::reports
