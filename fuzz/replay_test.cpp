// Every input of every harness's corpus, replayed: what a fuzzer once found
// (and what seeds it) stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "harnesses.h"

namespace {

namespace fs = std::filesystem;

// The name serves twice: as the corpus folder under SA_FUZZ_CORPUS and as the suffix of the test's
// name, so it must keep to letters, digits and underscores.
struct Harness {
    const char* name;
    int (*run)(const std::uint8_t*, std::size_t);
};

class Replay : public ::testing::TestWithParam<Harness> {};

TEST_P(Replay, EveryInputOfTheCorpusHolds) {
    const fs::path folder = fs::path(SA_FUZZ_CORPUS) / GetParam().name;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(folder))
        inputs.push_back(entry.path());
    // Without this an empty folder would pass with nothing replayed.
    ASSERT_FALSE(inputs.empty()) << folder;
    // Directory iteration has no fixed order. Sorting keeps runs repeatable, which matters because
    // csvImport and settings keep static state between inputs.
    std::sort(inputs.begin(), inputs.end());
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        std::ifstream in(input, std::ios::binary);
        // An empty file gives size 0 and possibly a null pointer, so a harness must look at the
        // size before it reads.
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        // ADD_FAILURE does not stop the loop, so one broken input does not hide the next. Other
        // exceptions leave the loop.
        try {
            GetParam().run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        } catch (const sa::fuzz::FuzzFailure& failure) {
            ADD_FAILURE() << failure.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpora, Replay,
                         ::testing::Values(Harness{"decimal", sa::fuzz::decimal},
                                           Harness{"picture", sa::fuzz::picture},
                                           Harness{"date", sa::fuzz::date},
                                           Harness{"csv_import", sa::fuzz::csvImport},
                                           Harness{"settings", sa::fuzz::settings}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
