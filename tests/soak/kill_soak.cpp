// `make soak`: the kill test of the analysis update at length. SA_SOAK_KILLS
// kills (default 1000), SA_SOAK_SEED the seed of their moments.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

// Runs the soak and maps its report to the exit status that make sees: 0 only when both failure
// texts are empty, 1 for a failure or an exception.
int main() {
    const char* kills = std::getenv("SA_SOAK_KILLS");
    const char* seed = std::getenv("SA_SOAK_SEED");
    // Text that is not a number makes atoi give 0, while an unset variable gives 1000.
    int count = kills ? std::atoi(kills) : 1000;
    auto random = static_cast<std::uint32_t>(seed ? std::strtoul(seed, nullptr, 10) : 20261222);
    setenv("LC_ALL", "C", 1);
    setenv("TZ", "UTC", 1);
    try {
        // The folder has to outlive killSoak, which gets its path; it is removed on every way out
        // of the try block.
        sa::test::TempDir dir;
        sa::test::KillReport report = sa::test::killSoak(count, random, dir.path());
        std::printf("kills: %d, runs that finished before their kill: %d\n", report.kills,
                    report.finished);
        if (!report.failure.empty() || !report.finalFailure.empty()) {
            std::printf("FAILED: %s %s\n", report.failure.c_str(), report.finalFailure.c_str());
            return 1;
        }
        std::printf("every kill left whole invoices only; the end equals a quiet run\n");
        return 0;
    } catch (const std::exception& error) {
        std::printf("FAILED: %s\n", error.what());
        return 1;
    }
}
