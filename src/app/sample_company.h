#pragma once
// A realistic sample company written as CSV files in the import format, one
// file per table (CONTROL.csv, CUSTOMER.csv, INHEAD.csv, ...). The same
// options give byte-identical files: the generator uses its own random
// numbers, integer arithmetic and exact decimals, never the clock or the
// locale.
//
// The company: a hardware wholesaler whose financial year runs from
// 1 July 2025 to 30 June 2026, standing at period 12 (June 2026). Nothing is
// posted yet: the control totals are 0 and every invoice of the year waits
// for the analysis update. The customer, supplier and product records carry
// the period, year and last-year totals that the invoicing side would have
// kept, computed from the ready invoices of the year.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"

namespace sa::app {

enum class SampleSize { Small, Medium, Large };

// "small", "medium", "large"; std::nullopt for anything else.
std::optional<SampleSize> parseSampleSize(std::string_view text);
std::string_view sampleSizeName(SampleSize size);

struct SampleOptions {
    SampleSize size = SampleSize::Small;
    std::uint64_t seed = 1;
};

// Declared type of a column, as the import reads it.
enum class SampleColumnType : std::uint8_t { String, Long, Date, Byte, Decimal };

struct SampleColumn {
    std::string name;  // without prefix: "AMT_P01"
    SampleColumnType type = SampleColumnType::String;
    int size = 0;    // String: characters; Decimal: digits
    int places = 0;  // Decimal: places after the point
};

struct SampleTable {
    std::string name;    // "CUSTOMER"; the file is CUSTOMER.csv
    std::string prefix;  // "CUS", for messages
    std::vector<SampleColumn> columns;
};

// Every file the generator writes with its columns, in writing order.
std::span<const SampleTable> sampleTables();

// Where one case that the posting and the reports care about lives.
struct SampleCase {
    std::string name;   // "credit note", "lower-case product code", ...
    std::string where;  // "INHEAD INHNO 12 (DOCNO 800001)", "PRODUCT promo-kit"
};

struct SampleSummary {
    struct Count {
        std::string table;
        std::int64_t rows = 0;
    };
    std::vector<Count> tables;  // in writing order
    DayNumber yearStart = kNoDate;
    DayNumber yearEnd = kNoDate;
    int period = 0;
    std::int64_t salesLinesInYear = 0;  // lines of sales invoices dated in the year
    std::vector<SampleCase> cases;

    std::int64_t rows(std::string_view table) const;
};

// Writes the files into `dir` (created when missing). Each file goes to a
// temporary file in `dir` first and is renamed into place only when every
// file is complete; on failure none is replaced and the temporary files are
// removed. Throws std::runtime_error naming the file on an I/O error.
SampleSummary writeSampleCompany(const SampleOptions& options, const std::string& dir);

// A few lines for the user: files and rows, the year, the special cases.
std::string describeSample(const SampleSummary& summary);

}  // namespace sa::app
