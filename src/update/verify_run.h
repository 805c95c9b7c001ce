#pragma once
// `sa verify`: the check of the stored analysis as a command, from the year
// asked for to the lines it prints and its exit status.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "update/verify.h"

namespace sa::update {

struct VerifyRequest {
    std::string year;  // "YYYYMM"; empty: the control record's year
    bool all = false;  // every difference, not only the largest
};

// How many differences are listed without `all`.
inline constexpr std::size_t kDifferencesShown = 10;

// Receives the lines: the report (`error` false) or why there is none.
using VerifyOutput = std::function<void(bool error, const std::string& line)>;

// The report of a check: the summary, then the differences (the largest
// `limit` first; every one when 0), then the control totals that differ.
std::vector<std::string> verifyReport(const VerifyResult& result, std::size_t limit);

// Runs the check on the calling thread's company (opened by the caller), in
// one read snapshot, while no analysis update runs. Exit status: 0 when the
// stored analysis agrees with the posted invoices, 1 when anything differs
// or the company cannot be checked, 2 when the year is not YYYYMM.
int runVerify(const VerifyRequest& request, const VerifyOutput& output);

}  // namespace sa::update
