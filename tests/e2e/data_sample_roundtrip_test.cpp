// The sample company through `sa import` and `sa export`: every value of
// every table comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "e2e/run_sa.h"
#include "platform/core/decimal.h"
#include "support/csv.h"
#include "support/files.h"

namespace {

using sa::test::runSa;
using sa::test::TempDir;

using Record = std::map<std::string, std::string>;

// A number compares by value (49.95 is 49.950000), any other text as is;
// a column the file does not have counts as its empty value.
std::string normal(const std::string& value) {
    auto number = sa::Decimal::tryParse(value);
    // The # marks values that parsed as numbers, so 49.95 and 49.950000 both end up as the same
    // marked text.
    return number ? "#" + number->normalized().toString() : value;
}

// Turns each record into one string, built from the named columns in the order given. Columns
// outside that list are ignored, and the result is sorted, so neither column order nor record
// order affects a comparison.
std::vector<std::string> records(const std::string& text, const std::vector<std::string>& columns) {
    auto rows = sa::test::readCsv(text);
    std::vector<std::string> out;
    if (rows.empty())
        return out;
    const auto& header = rows.front();
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::string line;
        for (const auto& column : columns) {
            auto at = std::find(header.begin(), header.end(), column);
            std::string value =
                at == header.end() ? "" : rows[r][static_cast<std::size_t>(at - header.begin())];
            // The separator keeps neighbouring cells apart: without it, "ab" and "c" would equal
            // "a" and "bc".
            line += normal(value) + "\x1f";
        }
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

using ::sa::test::readFile;

TEST(DataSampleRoundTrip, EveryValueOfEveryTableComesBack) {
    TempDir dir;
    auto sample = runSa({"sample", "--size", "small", "--seed", "5", "--dir", dir.file("csv")});
    ASSERT_EQ(sample.status, 0) << sample.err;
    int tables = 0;
    // The folder is listed in no particular order and every table goes into the same company, so
    // an import must not depend on another table having been loaded first.
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("csv"))) {
        std::string table = entry.path().stem().string();
        SCOPED_TRACE(table);
        std::string db = dir.file("co.db");
        auto imported = runSa({"--db", db, "import", table, entry.path().string()});
        ASSERT_EQ(imported.status, 0) << imported.err;
        auto exported = runSa({"--db", db, "export", table});
        ASSERT_EQ(exported.status, 0) << exported.err;
        std::string original = readFile(entry.path().string());
        // The sample file's own header decides what is compared. Columns that only the export has
        // are left out.
        auto columns = sa::test::readCsv(original).front();
        EXPECT_EQ(records(exported.out, columns), records(original, columns));
        ++tables;
    }
    // An empty or nearly empty folder would otherwise pass, with few or no comparisons made.
    EXPECT_GE(tables, 10);
}

}  // namespace
