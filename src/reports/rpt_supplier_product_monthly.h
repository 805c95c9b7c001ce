#pragma once
// RPT_SUPPLIERPRODUCTMONTHLYANALYSIS: per supplier of a range of alpha
// codes, a row for each product bought from it in the chosen year, with the
// supplier's totals and last year's buckets in its footer.
#include "reports/monthly_analysis.h"

namespace sa::reports {

const MonthlyShape& supplierProductMonthly();
RunSummary runSupplierProductMonthly(FrameOptions options = {});

}  // namespace sa::reports
