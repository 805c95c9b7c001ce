#pragma once
// WIN_SALESCHART, "Sales Chart": this year's sales against last year's,
// month by month, for the company (the sum over its customers of
// CUS:AMT_Pk and CUS:LY_AMT_Pk), one customer (the same fields of its
// record) or one product (PRO:SALES_AMT_Pk and PRO:LY_SALES_AMT_Pk). The
// months are headed from CTL:YEARSTART as the monthly reports head their
// columns.
//
// The window: the option "Chart of" (LOC:ChartOf: "Company", "Customer",
// "Product"), the customer number (LOC:ChartCustomer) and the product code
// (LOC:ChartProduct), the chart, "&Show" and "&Close". The figures are read
// on the procedure's thread, in one snapshot each time: when the window
// opens (the caller's subject) and at every "&Show". A customer or product
// that is not there is said so ("Customer NOT Found", "Product NOT Found",
// naming the number or code) and the chart is left empty.
#include <array>
#include <string>

#include "lookups/sales_chart_link.h"
#include "platform/core/decimal.h"
#include "platform/window/description.h"

namespace sa::windows {

inline constexpr const char* kChartOf = "LOC:ChartOf";
inline constexpr const char* kChartCustomer = "LOC:ChartCustomer";
inline constexpr const char* kChartProduct = "LOC:ChartProduct";
inline constexpr const char* kChartControl = "?Chart";

struct SalesFigures {
    bool found = false;  // the customer or product exists (the company always does)
    std::string name;    // the company's, customer's or product's name
    std::array<std::string, 12> months;
    std::array<Decimal, 12> thisYear{}, lastYear{};
};

// One snapshot of the subject's figures, on the calling thread.
SalesFigures salesFigures(const lookups::ChartSubject& subject);

// How a chart run ended: `shown` when the chart showed the figures last
// asked for, false after a subject that was not found.
struct ChartRun {
    bool shown = false;
};
ChartRun salesChart(const lookups::ChartSubject& subject);

}  // namespace sa::windows
