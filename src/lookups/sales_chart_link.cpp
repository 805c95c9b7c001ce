#include "lookups/sales_chart_link.h"

#include <atomic>

#include "platform/core/error.h"

namespace sa::lookups {
namespace {

std::atomic<ChartOpener> gOpener{nullptr};

}  // namespace

void setChartOpener(ChartOpener opener) {
    gOpener.store(opener);
}

bool chartAvailable() {
    return gOpener.load() != nullptr;
}

bool openChart(const ChartSubject& subject) {
    ChartOpener opener = gOpener.load();
    if (!opener)
        return false;
    ErrorClass* errors = currentErrors();
    const std::string caller = errors ? errors->procedureName() : std::string();
    opener(subject);
    // The chart cleared the name as it ended; errors now are the caller's again.
    if (errors && !caller.empty())
        errors->setProcedureName(caller);
    return true;
}

}  // namespace sa::lookups
