#pragma once
// The way to the sales chart (WIN_SALESCHART) for the windows below the
// layer that draws it: the customer pick list and the monthly reports'
// preview. The module sets the opener once, before any procedure runs;
// where none is set (a layer tested on its own) they offer no chart.
#include <cstdint>
#include <string>

namespace sa::lookups {

// What a sales chart shows: the company (the sum over its customers), one
// customer or one product.
enum class ChartOf { Company, Customer, Product };

struct ChartSubject {
    ChartOf of = ChartOf::Company;
    std::int32_t customer = 0;  // CUS:CUSNO, for ChartOf::Customer
    std::string product;        // PRO:PROCODE, for ChartOf::Product
};

// Runs the chart on the calling thread, its window over the caller's, and
// returns when it closes.
using ChartOpener = void (*)(const ChartSubject& subject);

void setChartOpener(ChartOpener opener);
bool chartAvailable();
// False, doing nothing, when no opener is set. The caller's procedure name
// stands again for file errors once the chart has closed.
bool openChart(const ChartSubject& subject);

}  // namespace sa::lookups
