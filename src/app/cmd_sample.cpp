// `sa sample`: a sample company as CSV files in the import format.
#include <chrono>
#include <cstdio>

#include "app/command.h"
#include "app/sample_company.h"

namespace sa::app {
namespace {

// size starts as one of the names that IsMember accepts below, so it is valid even when --size is
// not given.
struct SampleCommandOptions {
    std::string size = "small";
    std::uint64_t seed = 1;
    std::string dir;
};

void setupSample(CLI::App& root, Invocation& invocation) {
    // Static, so the inner lambda needs no capture and still finds the options when main calls it
    // after parsing.
    static SampleCommandOptions options;
    auto* sample =
        root.add_subcommand("sample", "Write a sample company as CSV files for `sa import`");
    // The parser turns away any other size, and the run function relies on that: it dereferences
    // the result of parseSampleSize without a test. A name added to this list must be known there
    // too.
    sample->add_option("--size", options.size, "small, medium or large")
        ->check(CLI::IsMember({"small", "medium", "large"}))
        ->capture_default_str();
    sample->add_option("--seed", options.seed, "The same seed gives the same files")
        ->capture_default_str();
    sample->add_option("--dir", options.dir, "Folder for the files (created when missing)")
        ->required();
    sample->callback([&invocation] {
        invocation.run = [] {
            SampleOptions sampleOptions;
            sampleOptions.size = *parseSampleSize(options.size);
            sampleOptions.seed = options.seed;
            // Wall time is reported, never written into the files.
            auto started = std::chrono::steady_clock::now();
            SampleSummary summary = writeSampleCompany(sampleOptions, options.dir);
            // A steady clock is not moved by changes of the system time. Whole milliseconds are
            // kept, then shown as seconds: 1534 ms prints as 1.5 s.
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            std::printf("Sample company (%s, seed %llu) written to %s in %.1f s\n%s",
                        options.size.c_str(), static_cast<unsigned long long>(options.seed),
                        options.dir.c_str(), static_cast<double>(elapsed.count()) / 1000.0,
                        describeSample(summary).c_str());
            return kExitOk;
        };
    });
}

}  // namespace

SA_COMMAND(810, setupSample);

}  // namespace sa::app
