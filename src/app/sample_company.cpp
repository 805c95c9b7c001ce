/*
 * Invents a year's trading of a wholesale company from a seed and writes it as one CSV file per
 * table. Generator first builds products, customers and suppliers in memory, then streams sales
 * and purchase documents to their files while adding the ready ones dated in the year to period
 * buckets on those records, and writes the master files last from the totals. CsvFile checks each
 * value against the table's declared columns, so declarations and writers must keep the same
 * order. Random choices come from one Rng, so adding, removing or moving a draw changes what
 * follows it.
 */
#include "app/sample_company.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/core/decimal.h"
#include "platform/core/output_file.h"

namespace sa::app {
namespace {

using Type = SampleColumnType;
// Buckets, the column families and the period loops take their length from this, but season() has
// a table of twelve weights and writeCustomers() and writeSuppliers() address the latest months as
// indexes 8 to 11, so those must change with it.
constexpr int kPeriods = 12;

// ---------------------------------------------------------------- tables

SampleColumn str(const char* name, int length) {
    // For a string the size is the longest text in bytes; CsvFile::text() refuses anything longer.
    return {name, Type::String, length, 0};
}
SampleColumn lng(const char* name) {
    return {name, Type::Long, 0, 0};
}
SampleColumn date(const char* name) {
    return {name, Type::Date, 0, 0};
}
SampleColumn byte(const char* name) {
    return {name, Type::Byte, 0, 0};
}
// Digits counts both sides of the point: 11 digits with 2 places leaves nine before it.
SampleColumn dec(const char* name, int digits = 11, int places = 2) {
    return {name, Type::Decimal, digits, places};
}

// A bucket family: STEM01 .. STEM12, decimal 11.2 each.
void buckets(std::vector<SampleColumn>& columns, const std::string& stem) {
    // Periods count from 1 in the names but from 0 in the Buckets arrays, so AMT_P01 is filled
    // from index 0. Both suffix digits are worked out by hand: 7 gives "07" and 12 gives "12".
    for (int k = 1; k <= kPeriods; ++k) {
        char suffix[3] = {static_cast<char>('0' + k / 10), static_cast<char>('0' + k % 10), 0};
        columns.push_back({stem + suffix, Type::Decimal, 11, 2});
    }
}

// The order of the columns here is the order in which the write functions must supply values.
// CsvFile checks type and count but not names, so swapping two neighbouring decimals here without
// changing the writer would put figures under the wrong heading with no error.
std::vector<SampleTable> makeTables() {
    std::vector<SampleTable> t;
    t.push_back({"CONTROL",
                 "CTL",
                 {str("CONAME", 40), byte("PERIOD"), date("SYSDATE"), date("EOMDATE"),
                  date("YEARSTART"), date("YEAREND")}});
    // Adds 2 sides x 2 spans x 5 measures, or 20 decimals, from TY_SALES_QTY to MTD_PURCH_COP.
    // writeControl() fills them with a loop of 20 zeros, so a further measure needs that count
    // raised too.
    for (const char* side : {"SALES", "PURCH"}) {
        for (const char* span : {"TY", "MTD"}) {
            for (const char* measure : {"QTY", "AMT", "NET", "DIS", "COS"}) {
                std::string m = measure;
                // The fifth measure is called COS on the sales side and COP on the purchase side.
                if (m == "COS" && std::string(side) == "PURCH")
                    m = "COP";
                // t.back() is still CONTROL at this point; pushing another table before this loop
                // would give these columns to that one.
                t.back().columns.push_back(
                    {std::string(span) + "_" + side + "_" + m, Type::Decimal, 11, 2});
            }
        }
    }
    t.push_back({"CUSGROUP", "CGR", {str("CGRCODE", 5), str("DESC", 20)}});
    t.push_back({"SUPGROUP", "SGR", {str("SGRCODE", 5), str("DESC", 20)}});
    t.push_back({"PROGROUP", "PGR", {str("PGRCODE", 5), str("DESC", 20)}});

    // Thirteen single columns are followed by four families of twelve, 61 in all. writeCustomers()
    // emits the families in this same order.
    SampleTable customer{
        "CUSTOMER",
        "CUS",
        {lng("CUSNO"), str("ID", 1), str("NAME", 40), str("ALPHA", 5), str("CGRCODE", 5),
         dec("BALANCE_1"), dec("BALANCE_2"), dec("BALANCE_3"), dec("BALANCE_4"), dec("MTDQTY"),
         dec("YTDQTY"), dec("YTDAMT"), dec("LYRAMT")}};
    buckets(customer.columns, "AMT_P");
    buckets(customer.columns, "NET_P");
    buckets(customer.columns, "LY_QTY_P");
    buckets(customer.columns, "LY_AMT_P");
    t.push_back(customer);

    SampleTable supplier{
        "SUPPLIER",
        "SUP",
        {lng("SUPNO"), str("ID", 1), str("NAME", 40), str("ALPHA", 5), str("SGRCODE", 5),
         dec("BALANCE_1"), dec("BALANCE_2"), dec("BALANCE_3"), dec("BALANCE_4")}};
    buckets(supplier.columns, "NET_P");
    buckets(supplier.columns, "LY_QTY_P");
    buckets(supplier.columns, "LY_AMT_P");
    t.push_back(supplier);

    SampleTable product{"PRODUCT",
                        "PRO",
                        {str("PROCODE", 10), str("DESC", 20), str("ALPHA", 10), str("LONGDESC", 40),
                         str("PGRCODE", 5), byte("PURCH_ANALYSIS"), dec("MTDQTY_SALES"),
                         dec("MTDAMT_SALES"), dec("YTDQTY_SALES"), dec("YTDAMT_SALES")}};
    buckets(product.columns, "SALES_AMT_P");
    buckets(product.columns, "PURCH_AMT_P");
    buckets(product.columns, "LY_SALES_QTY_P");
    buckets(product.columns, "LY_SALES_AMT_P");
    t.push_back(product);

    t.push_back({"INHEAD",
                 "INH",
                 {lng("INHNO"), lng("DOCNO"), str("DOCTYPE", 1), lng("CUSNO"), date("DATE"),
                  str("TYPE", 1), byte("READY"), byte("SAUPDATED")}});
    // INLINE and SUPPLINE have the same sequence of column types, which lets lineRow() write both.
    // They differ in PRICE, which has 8 places here and 4 there; amount() applies whichever the
    // table declares.
    t.push_back({"INLINE",
                 "INL",
                 {lng("INHNO"), str("PROCODE", 10), dec("QTY", 7, 2), dec("PRICE", 15, 8),
                  dec("DISCOUNT", 7, 2), dec("TAX", 7, 2), dec("COST", 7, 2)}});
    t.push_back({"SUPPHEAD",
                 "SHD",
                 {lng("INHNO"), lng("DOCNO"), str("DOCTYPE", 1), lng("SUPNO"), date("DATE"),
                  byte("READY"), byte("PAUPDATED")}});
    t.push_back({"SUPPLINE",
                 "SNL",
                 {lng("INHNO"), str("PROCODE", 10), dec("QTY", 7, 2), dec("PRICE", 11, 4),
                  dec("DISCOUNT", 7, 2), dec("TAX", 7, 2), dec("COST", 7, 2)}});
    return t;
}

// Built on the first call and kept until the program ends. That lifetime matters: each CsvFile
// holds a reference to its table and sampleTables() hands out a span over this vector.
const std::vector<SampleTable>& allTables() {
    static const std::vector<SampleTable> tables = makeTables();
    return tables;
}

// ---------------------------------------------------------------- random numbers

// xoshiro256** seeded through splitmix64: the same numbers on every
// platform and library version.
class Rng {
  public:
    // The four state words come from four different values of x through a mixing step that maps
    // different inputs to different outputs, so at most one can be zero. The generator would be
    // stuck at zero if all four were, and this holds for a seed of 0 too.
    explicit Rng(std::uint64_t seed) {
        std::uint64_t x = seed;
        for (auto& s : state_) {
            x += 0x9e3779b97f4a7c15ULL;
            std::uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            s = z ^ (z >> 31);
        }
    }

    std::uint64_t next() {
        // The result is taken from the state before it advances. The updates below are
        // order-dependent, as later lines use words already changed by earlier ones; reordering
        // them gives another sequence.
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }

    // 0 .. n-1 (n > 0).
    std::uint64_t below(std::uint64_t n) {
        // Scales a 64-bit draw to the range by keeping the upper half of a 128-bit product: a draw
        // of 2^63 with n = 10 gives 5. It takes exactly one draw and never retries, so the number
        // of draws does not depend on the values drawn.
        return static_cast<std::uint64_t>((static_cast<UInt128>(next()) * n) >> 64);
    }
    // lo .. hi inclusive.
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        // Needs lo <= hi. The + 1 makes hi reachable: between(1, 7) is 1 plus a number from 0 to
        // 6.
        return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo + 1)));
    }
    // Uses up a draw even when the outcome is certain, as with a labourChance of 0. chance(1, 8)
    // is true when the draw below 8 is 0.
    bool chance(std::uint64_t num, std::uint64_t den) { return below(den) < num; }

    // Goes from the back, swapping each place with one at or before it, which makes every order
    // equally likely. It is written out because the result of std::shuffle may differ between
    // standard libraries, and the sample must not depend on that. Empty and one-element vectors
    // take no draws.
    template <class T>
    void shuffle(std::vector<T>& v) {
        for (std::size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[below(i)]);
    }

  private:
    // k must lie in 1 to 63, since with 0 the right shift would be by the full 64 bits, which is
    // undefined.
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::array<std::uint64_t, 4> state_{};
};

// Picks an index with probability proportional to integer weights.
class Picker {
  public:
    // Keeps running totals: weights 3 and 2 are stored as 3 and 5. The index is the caller's own
    // number and need not match the position, because entries without weight are left out.
    void add(int index, std::uint64_t weight) {
        // An entry of weight zero is dropped, so it can never be picked, and a Picker given
        // nothing but zero weights stays empty.
        if (weight == 0)
            return;
        total_ += weight;
        cumulative_.push_back(total_);
        index_.push_back(index);
    }
    bool empty() const { return cumulative_.empty(); }
    // Must not be called on an empty Picker, as there would be no entry to return. Otherwise r is
    // below the last total, so the search for the first total above r always finds one: with
    // totals 3 and 5, draws 0 to 2 give the first entry and 3 or 4 the second.
    int pick(Rng& rng) const {
        std::uint64_t r = rng.below(total_);
        auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), r);
        return index_[static_cast<std::size_t>(it - cumulative_.begin())];
    }

  private:
    std::uint64_t total_ = 0;
    std::vector<std::uint64_t> cumulative_;
    std::vector<int> index_;
};

// A Zipf-like weight for a popularity rank (0 the most popular).
std::uint64_t zipfWeight(std::int64_t rank, std::int64_t offset) {
    // Whole-number division keeps the weights identical on every platform. The offset must make
    // the divisor positive and flattens the top of the list: with offset 3, rank 0 weighs
    // 333,333,333 and rank 3 half as much; with offset 1, rank 3 weighs a quarter of rank 0.
    return 1'000'000'000ULL / static_cast<std::uint64_t>(rank + offset);
}

// The list must not be empty, and the result refers into it. Listing a value twice doubles its
// chance, which several tables below rely on.
template <class T>
const T& oneOf(Rng& rng, const std::vector<T>& items) {
    return items[rng.below(items.size())];
}

// ---------------------------------------------------------------- CSV output

// One table's file: the header row, then rows checked against the declared
// columns (type, length, digits and places), so that every file imports.
class CsvFile {
  public:
    CsvFile(const SampleTable& table, const std::filesystem::path& dir)
        : table_(table), file_((dir / (table.name + ".csv")).string()) {
        // One spec and one name per column, so that both vectors share the column's index. The
        // prefixed name, such as CUS:NAME, is the one shown in error messages.
        for (const auto& c : table.columns) {
            specs_.push_back(FieldSpec{c.size, c.places});
            names_.push_back(table.prefix + ":" + c.name);
        }
        // The header goes to the buffer, not to the row count, so rows() counts data rows alone.
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            if (i)
                buffer_ += ',';
            buffer_ += table.columns[i].name;
        }
        buffer_ += '\n';
    }
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;
    void text(std::string_view value) {
        // Beginning the column first means that a failure below names this field rather than the
        // one before it.
        const SampleColumn& c = column(Type::String);
        // The length is checked on the raw value, so quotes added for CSV do not count against it.
        // A trailing space is refused, which is why trimmed() strips spaces after cutting.
        if (value.size() > static_cast<std::size_t>(c.size) ||
            (!value.empty() && value.back() == ' '))
            fail("text \"" + std::string(value) + "\" does not fit");
        // Text with a comma, a quote or a line break is enclosed in quotes and inner quotes are
        // doubled: 1/2" BSP becomes "1/2"" BSP". Other text goes out as it is.
        if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
            buffer_ += value;
            return;
        }
        buffer_ += '"';
        for (char ch : value) {
            if (ch == '"')
                buffer_ += '"';
            buffer_ += ch;
        }
        buffer_ += '"';
    }
    void number(std::int64_t value) {
        column(Type::Long);
        // The Long type is a signed 32-bit number, although the parameter is wider so that a value
        // too large is caught here instead of being cut short.
        if (value < INT32_MIN || value > INT32_MAX)
            fail("number out of range");
        appendInteger(value);
    }
    void day(DayNumber value) {
        column(Type::Date);
        // A missing date becomes an empty field; the column still counts towards the row.
        if (value != kNoDate)
            buffer_ += isoDate(value);
    }
    void flag(int value) {
        column(Type::Byte);
        if (value < 0 || value > 255)
            fail("byte out of range");
        appendInteger(value);
    }
    // At least two places, at most the field's; rounded as a store rounds.
    void amount(const Decimal& value) {
        // column() moves column_ on, so the index must be saved first to fetch the spec and name
        // of this field and not the next.
        std::size_t index = column_;
        column(Type::Decimal);
        Decimal stored = specs_[index].store(value, names_[index]);
        // Surplus zeros go first, then at least two places are restored: 12.5 is written as 12.50,
        // while a price of 0.3517 keeps its four places.
        Decimal shown = stored.normalized();
        if (shown.scale() < 2)
            shown = shown.rounded(2);
        appendDecimal(shown);
    }
    void endRow() {
        // Catches a writer that skipped a column. Too many values are caught earlier, in column().
        if (column_ != table_.columns.size())
            fail("row has " + std::to_string(column_) + " values");
        buffer_ += '\n';
        column_ = 0;
        ++rows_;
        // Flushing happens only here and in close(), so a write to the file ends at a row
        // boundary. The buffer may pass the limit by the length of one row.
        if (buffer_.size() >= kFlushAt)
            flush();
    }

    std::int64_t rows() const { return rows_; }
    const std::string& table() const { return table_.name; }

    // Every file is closed before any is put in place.
    void close() {
        // The rest of the buffer must reach the stream before it is closed. Rows added after this
        // would not be part of the published file.
        flush();
        file_.closeStream();
    }
    void publish() { file_.commitClosed(); }

  private:
    static constexpr std::size_t kFlushAt = 1 << 20;

    // Every value passes through here: it checks that a column is left and has the expected type,
    // writes the separating comma and moves on. Empty text or dates therefore still take up their
    // place in the row.
    const SampleColumn& column(Type type) {
        if (column_ >= table_.columns.size())
            fail("too many values in a row");
        const SampleColumn& c = table_.columns[column_];
        if (c.type != type)
            fail("value of the wrong type");
        if (column_)
            buffer_ += ',';
        ++column_;
        return c;
    }
    // The field named is the one last begun.
    [[noreturn]] void fail(const std::string& what) const {
        // rows_ counts finished rows, hence the + 1 in the message for the row being written.
        // Before the first value of a row there is no field to name, so the table's name stands
        // in.
        std::string field = column_ > 0 ? names_[column_ - 1] : table_.name;
        throw std::logic_error("sample " + table_.name + " row " + std::to_string(rows_ + 1) +
                               " field " + field + ": " + what);
    }
    void appendInteger(std::int64_t value) {
        // A 64-bit number needs at most 20 characters with its sign, plus the terminator.
        char digits[24];
        int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
        buffer_.append(digits, static_cast<std::size_t>(n));
    }
    // The values here have at most 15 digits: plain 64-bit formatting.
    void appendDecimal(const Decimal& value) {
        Int128 m = value.mantissa();
        bool negative = m < 0;
        std::uint64_t magnitude = static_cast<std::uint64_t>(negative ? -m : m);
        char digits[32];
        int pos = 0;
        int scale = value.scale();
        // Digits come out last first, and the loop goes on until there is at least one in front of
        // the point. For 0.05 the mantissa is 5 with scale 2, so it produces 5, 0, 0, which the
        // next loop turns round to 0.05.
        do {
            digits[pos++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0 || pos <= scale);
        if (negative)
            buffer_ += '-';
        for (int i = pos - 1; i >= 0; --i) {
            buffer_ += digits[i];
            // The point follows the digit that has exactly `scale` digits after it; the second
            // test leaves it out when there are no places.
            if (i == scale && i != 0)
                buffer_ += '.';
        }
    }
    void flush() {
        file_.write(buffer_);
        buffer_.clear();
    }

    // Refers to an entry of allTables(), which outlives the file.
    const SampleTable& table_;
    OutputFile file_;
    std::string buffer_;
    std::vector<FieldSpec> specs_;
    std::vector<std::string> names_;
    // The next column to be written; 0 between rows.
    std::size_t column_ = 0;
    std::int64_t rows_ = 0;
};

// ---------------------------------------------------------------- the company

constexpr int kYear = 2025;  // the financial year starts on 1 July of this year
// Moving the start month takes more than this line: the year end is set as day 30 of the month
// before, and the holidays and the early and late documents use literal dates.
constexpr int kStartMonth = 7;
// June, as period 1 is July. The month-to-date figures are read from the bucket one below this
// number.
constexpr int kCurrentPeriod = 12;
constexpr const char* kCompanyName = "Harbourside Hardware Wholesale Pty Ltd";
constexpr const char* kMissingProduct = "OBS-00417";  // deleted from the product file
constexpr const char* kLowerCaseProduct = "promo-kit";
constexpr std::int32_t kSharedNumber = 1001;  // a customer who is also a supplier

// Whole cents to an exact decimal: 4995 becomes 49.95.
Decimal money(std::int64_t cents) {
    return Decimal::fromParts(cents, 2);
}
// Whole percent to a factor: 10 becomes 0.10.
Decimal percent(std::int64_t value) {
    return Decimal::fromParts(value, 2);
}
// Thousandths to a factor: 25 becomes 0.025, a discount of 2.5 percent.
Decimal permille(std::int64_t value) {
    return Decimal::fromParts(value, 3);
}

using Buckets = std::array<Decimal, kPeriods>;

// The rest of the code needs more than three products, because three are reserved for special
// items, and at least two suppliers, because indexes 0 and 1 have fixed roles.
struct Sizes {
    int customers;
    int suppliers;
    int products;
    std::int64_t salesLines;  // lines of the sales invoices of the year
};

// A value outside the enumeration falls through to the small sizes.
Sizes sizesFor(SampleSize size) {
    switch (size) {
        case SampleSize::Small:
            return {12, 6, 30, 135};
        case SampleSize::Medium:
            return {400, 40, 2500, 12'000};
        case SampleSize::Large:
            return {6000, 250, 20'000, 1'000'000};
    }
    return {12, 6, 30, 135};
}

struct CustomerGroup {
    const char* code;
    const char* desc;
    // Relative weight in the draw of a customer's group. The five add up to 100, so they can be
    // read as percentages.
    int weight;
    int labourChance;  // in 100
};
// An index into the list below, not a code: moving the EXP row without changing this would make
// another group free of tax.
constexpr int kExportGroup = 4;  // sold free of tax
// Codes may have 5 characters and descriptions 20; "Government & Schools" uses all 20. Index 0 is
// also assigned by number, to the first customer.
const std::vector<CustomerGroup> kCustomerGroups = {
    {"TRADE", "Trade Accounts", 40, 2}, {"BUILD", "Builders", 25, 4},
    {"RETL", "Retail Stores", 18, 0},   {"GOVT", "Government & Schools", 9, 3},
    {"EXP", "Export Customers", 8, 0},
};

// A kind of item with the sizes it comes in and what the long description adds.
struct Item {
    const char* noun;
    // The range the price is drawn from, before it is rounded to a selling price. Items below 100
    // cents, like the hex nut at 8 to 60, are priced to four places.
    std::int64_t lowCents, highCents;
    std::vector<const char*> sizes;
    std::vector<const char*> details;
};

struct ProductGroup {
    const char* code;
    const char* desc;
    // Three letters, a dash and five digits make a product code of 9 characters, within the 10 of
    // PROCODE.
    const char* prefix;
    int weight;
    // With 480 and 700 an item sold at 10.00 costs between 4.80 and 7.00.
    int marginLow, marginHigh;  // cost as permille of the price
    std::vector<Item> items;
};
// The weights add up to 100. The services group is absent because products are drawn from this
// list; writeGroups() adds its row by hand. Each group needs at least one item, and each item at
// least one size and one detail, since oneOf() cannot draw from an empty list.
const std::vector<ProductGroup> kProductGroups = {
    {"FASTN",
     "Fasteners",
     "FAS",
     18,
     480,
     700,
     {{"Hex Bolt",
       1800,
       6500,
       {"M6x25", "M8x40", "M10x50", "M12x75"},
       {"Zinc Plated, box 100", "Galvanised, box 50", "Stainless 304, box 20"}},
      {"Coach Screw",
       2200,
       5500,
       {"10x50", "10x75", "12x100"},
       {"Galvanised, box 50", "Zinc Plated, box 50"}},
      {"Wood Screw",
       900,
       3500,
       {"8gx30", "10gx50", "14gx65"},
       {"Zinc, box 200", "Stainless 304, box 100"}},
      {"Hex Nut",
       8,
       60,
       {"M6", "M8", "M10", "M12"},
       {"Zinc Plated, box 100", "Stainless 316, box 50"}},
      {"Flat Washer",
       5,
       40,
       {"M6", "M8", "M10", "M12"},
       {"Zinc Plated, box 200", "Galvanised, box 100"}},
      {"Wall Anchor", 900, 2900, {"6mm", "8mm", "10mm"}, {"Nylon, pk 100", "Masonry, pk 50"}},
      {"Roofing Screw",
       2500,
       6000,
       {"12gx35", "12gx50", "14gx65"},
       {"Class 4, box 100", "Colorbond Monument, box 100"}},
      {"Nail Plate",
       150,
       900,
       {"50x100", "75x150", "100x200"},
       {"Galvanised, each", "Galvanised, pk 20"}}}},
    {"ELEC",
     "Electrical",
     "ELE",
     14,
     600,
     780,
     {{"Power Point",
       600,
       4500,
       {"Single", "Double", "Double USB"},
       {"White", "Black", "Weatherproof IP53"}},
      {"LED Downlight",
       900,
       3900,
       {"10W", "13W", "Dimmable 10W"},
       {"Warm White", "Cool White", "Tri-colour"}},
      {"TPS Cable", 9900, 39900, {"1.5mm 100m", "2.5mm 100m", "4mm 50m"}, {"Twin & Earth", "Grey"}},
      {"Circuit Breaker",
       1500,
       9900,
       {"10A", "16A", "20A", "32A"},
       {"Single Pole 6kA", "RCBO 30mA"}},
      {"Extension Lead", 1500, 7900, {"3m", "10m", "20m"}, {"Heavy Duty 10A", "Orange, 15A"}},
      {"Junction Box", 500, 2500, {"4 Way", "6 Way"}, {"Grey, IP56", "White"}},
      {"Conduit",
       400,
       1500,
       {"20mm 4m", "25mm 4m", "32mm 4m"},
       {"Grey PVC, heavy duty", "Orange"}}}},
    {"PLUMB",
     "Plumbing",
     "PLU",
     14,
     580,
     760,
     {{"Ball Valve",
       900,
       4500,
       {"15mm", "20mm", "1/2\" BSP", "3/4\" BSP"},
       {"Brass, lever handle", "Lead Free"}},
      {"PVC Elbow",
       150,
       1200,
       {"40mm 90deg", "50mm 90deg", "100mm 45deg"},
       {"DWV Grey", "Pressure, white"}},
      {"Copper Pipe", 3500, 12000, {"15mm 6m", "20mm 6m", "25mm 6m"}, {"Type B", "Type A"}},
      {"Mixer Tap",
       8900,
       49900,
       {"Basin", "Kitchen", "Shower"},
       {"Chrome, WELS 5 star", "Matte Black"}},
      {"Flexi Hose",
       800,
       2500,
       {"300mm", "450mm", "600mm"},
       {"Braided, 1/2\" F x 15mm", "Lead Free"}},
      {"Pipe Clip", 300, 1200, {"15mm", "20mm", "25mm"}, {"Copper, pk 10", "Nylon, pk 25"}},
      {"Floor Waste Grate",
       1500,
       6900,
       {"100mm", "150mm"},
       {"Stainless, square", "Chrome, round"}}}},
    {"HARDW",
     "Builders Hardware",
     "HAR",
     12,
     450,
     680,
     {{"Butt Hinge",
       500,
       2500,
       {"75mm", "100mm"},
       {"Satin Chrome, pair", "Brass, pair", "Black, pair"}},
      {"Cabinet Handle", 300, 2200, {"96mm", "128mm", "160mm"}, {"Brushed Nickel", "Matte Black"}},
      {"Padlock",
       900,
       6900,
       {"40mm", "50mm", "Long Shackle"},
       {"Laminated Steel", "Brass, keyed alike"}},
      {"Gate Latch", 1200, 5900, {"Standard", "Pool Safe"}, {"Galvanised", "Black powder coat"}},
      {"Shelf Bracket", 300, 1500, {"150mm", "200mm", "250mm"}, {"White steel", "Zinc, pair"}},
      {"Door Stop", 200, 1500, {"Floor", "Wall", "Hinge Pin"}, {"Satin Chrome", "Rubber tip"}},
      {"Chain",
       400,
       2500,
       {"3mm per m", "5mm per m", "8mm per m"},
       {"Galvanised", "Stainless 316"}}}},
    {"TOOLS",
     "Tools",
     "TOO",
     12,
     620,
     800,
     {{"Claw Hammer",
       1900,
       7900,
       {"16oz", "20oz", "22oz"},
       {"Fibreglass Handle", "Steel, one piece"}},
      {"Cordless Drill",
       9900,
       49900,
       {"18V", "18V Hammer", "12V Compact"},
       {"Brushless, skin only", "Kit, 2 x 4.0Ah"}},
      {"Spirit Level",
       2500,
       14900,
       {"600mm", "1200mm", "1800mm"},
       {"Aluminium, 3 vial", "Box Beam, magnetic"}},
      {"Tape Measure", 900, 4900, {"5m", "8m", "10m"}, {"Metric/Imperial", "Heavy duty blade"}},
      {"Hand Saw", 1900, 5900, {"550mm", "600mm"}, {"Hardpoint, 8 TPI", "Fine cut, 11 TPI"}},
      {"Chisel Set", 2900, 12900, {"4 pce", "6 pce"}, {"Bevel edge, wallet", "Pro Series"}},
      {"Angle Grinder",
       6900,
       29900,
       {"115mm", "125mm", "230mm"},
       {"Corded 1200W", "18V, skin only"}},
      {"Socket Set",
       4900,
       24900,
       {"1/4\" 40 pce", "1/2\" 24 pce", "3/8\" 32 pce"},
       {"Chrome Vanadium, case", "Metric/AF"}}}},
    {"PAINT",
     "Paint & Sundries",
     "PAI",
     8,
     560,
     740,
     {{"Acrylic Paint",
       2500,
       19900,
       {"1L", "4L", "10L"},
       {"Low Sheen White", "Semi Gloss White", "Exterior, Satin"}},
      {"Primer Sealer", 2200, 14900, {"1L", "4L", "10L"}, {"Undercoat, water based", "Oil based"}},
      {"Roller Kit", 1200, 3900, {"230mm", "270mm"}, {"Microfibre, tray and frame", "Lambswool"}},
      {"Paint Brush", 500, 3500, {"38mm", "50mm", "75mm"}, {"Synthetic bristle", "Pure bristle"}},
      {"Drop Sheet", 900, 4900, {"3.6 x 2.7m", "3.6 x 3.6m"}, {"Canvas", "Plastic, pk 3"}},
      {"Sandpaper",
       500,
       1800,
       {"P80", "P120", "P240"},
       {"Aluminium oxide, pk 10", "Wet & dry, pk 5"}}}},
    {"GARDN",
     "Garden",
     "GAR",
     8,
     540,
     720,
     {{"Garden Hose",
       2500,
       8900,
       {"12mm 15m", "18mm 30m"},
       {"Premium, kink resistant", "Reinforced"}},
      {"Hose Fitting", 300, 2500, {"12mm", "18mm"}, {"Brass, click-on", "Plastic, pk 4"}},
      {"Spade",
       2900,
       8900,
       {"Long Handle", "Short D Grip"},
       {"Steel, fibreglass shaft", "Timber handle"}},
      {"Wheelbarrow", 8900, 24900, {"85L", "100L"}, {"Steel tray, pneumatic tyre", "Poly tray"}},
      {"Pruning Shears", 1500, 6900, {"Bypass", "Anvil"}, {"Steel blades", "Heavy Duty"}},
      {"Potting Mix", 800, 2500, {"25L", "50L"}, {"Premium, Australian Standard", "Organic"}},
      {"Sprinkler", 900, 4900, {"Oscillating", "Impulse", "Spike"}, {"Metal base", "Plastic"}}}},
    {"SAFTY",
     "Safety Wear",
     "SAF",
     6,
     500,
     700,
     {{"Safety Glasses",
       400,
       2500,
       {"Clear", "Smoke", "Amber"},
       {"Anti-fog, AS/NZS 1337", "Wraparound"}},
      {"Work Gloves",
       500,
       2500,
       {"Medium", "Large", "XL"},
       {"Cut Resistant, level 5", "Leather rigger"}},
      {"Hi-Vis Vest",
       800,
       3900,
       {"Large", "XL", "2XL"},
       {"Day/Night Class D/N", "Day only, orange"}},
      {"Ear Muffs", 1500, 5900, {"Class 4", "Class 5"}, {"Adjustable headband", "Helmet mount"}},
      {"Dust Mask",
       1200,
       3500,
       {"P1 pk 10", "P2 pk 10", "P2 valved pk 10"},
       {"Disposable", "AS/NZS 1716"}},
      {"Hard Hat", 1500, 4900, {"White", "Yellow"}, {"Vented, ratchet harness", "Standard"}}}},
    {"TIMBR",
     "Timber",
     "TIM",
     8,
     600,
     780,
     {{"Pine Framing",
       350,
       900,
       {"70x35", "90x35", "90x45"},
       {"MGP10, per metre", "MGP12, per metre"}},
      {"Treated Pine",
       400,
       1500,
       {"70x35", "90x45", "140x45"},
       {"H3, per metre", "H4 in-ground, per metre"}},
      {"Hardwood Decking",
       900,
       1900,
       {"86x19", "140x19"},
       {"Merbau, per metre", "Spotted Gum, per metre"}},
      {"Pine Dressed",
       250,
       900,
       {"42x19", "66x19", "90x19"},
       {"Clear, per metre", "Finger jointed, per metre"}},
      {"Dowel",
       150,
       700,
       {"9mm", "12mm", "19mm"},
       {"Tasmanian Oak, per metre", "Pine, per metre"}}}},
};

const std::vector<const char*> kSurnames = {
    "Baxter", "Nguyen",   "O'Brien", "Patel", "Kowalski",  "Rossi",  "Murphy",    "Chen",
    "Walsh",  "Fraser",   "Kelly",   "Singh", "Papadakis", "Morgan", "Hughes",    "Tanaka",
    "Dawson", "McGregor", "Santos",  "Ahmed", "Fletcher",  "Burke",  "Lindqvist", "Reid",
    "Barnes", "Quinn",    "Novak",   "Hart",  "Kumar",     "Lee",    "Sullivan",  "Grant"};
const std::vector<const char*> kPlaces = {
    "Northside", "Bayview",  "Riverside", "Coastal",  "Southern", "Westgate", "Hilltop",
    "Eastwood",  "Parkside", "Lakeside",  "Highland", "Seaview",  "Valley",   "Metro",
    "Redgum",    "Ironbark", "Bluegum",   "Sunrise",  "Harbour",  "Central"};
const std::vector<const char*> kTrades = {
    "Plumbing",    "Electrical",  "Building",      "Carpentry", "Landscaping", "Roofing",
    "Painting",    "Maintenance", "Constructions", "Joinery",   "Fencing",     "Tiling",
    "Renovations", "Concreting",  "Glazing",       "Hardware",  "Handyman",    "Property"};
// "Pty Ltd" stands twice among seven entries and so is twice as likely as any other.
const std::vector<const char*> kSuffixes = {"Pty Ltd", "Pty Ltd", "& Sons", "Services",
                                            "Co",      "Group",   ""};
const std::vector<const char*> kSupplyTrades = {"Wholesale",     "Imports",  "Distributors",
                                                "Manufacturing", "Supplies", "Trading"};

std::string trimmed(std::string text, std::size_t length) {
    // Cutting comes before stripping, since the cut itself may leave a space at the end, which
    // CsvFile::text() would refuse.
    if (text.size() > length)
        text.resize(length);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Cut at a word boundary when the text is too long.
std::string fitted(std::string text, std::size_t length) {
    if (text.size() <= length)
        return text;
    // The search starts at position `length`, one past the last kept character, so a word that
    // ends exactly at the limit survives. At 20 characters "Floor Waste Grate 100mm" is cut at the
    // space in position 17, leaving "Floor Waste Grate". Text with no usable space is cut hard.
    std::size_t space = text.rfind(' ', length);
    return trimmed(space == std::string::npos || space == 0 ? text : text.substr(0, space), length);
}

// Keeps letters alone, in upper case, up to the length: "Nguyen, Walsh & Partners" gives NGUYE at
// 5. A name with fewer letters gives a shorter code. The plain ranges make it independent of the
// locale.
std::string alphaCode(const std::string& name, std::size_t length) {
    std::string code;
    for (char ch : name) {
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        if (ch >= 'A' && ch <= 'Z')
            code += ch;
        if (code.size() == length)
            break;
    }
    return code;
}

std::string businessName(Rng& rng, const std::vector<const char*>& trades) {
    std::string first;
    // A surname, a place or a pair of surnames, each one time in three.
    switch (rng.below(3)) {
        case 0:
            first = oneOf(rng, kSurnames);
            break;
        case 1:
            first = oneOf(rng, kPlaces);
            break;
        default:
            first = std::string(oneOf(rng, kSurnames)) + " & " + oneOf(rng, kSurnames);
            break;
    }
    std::string name = first + " " + oneOf(rng, trades);
    std::string suffix = oneOf(rng, kSuffixes);
    if (!suffix.empty())
        name += " " + suffix;
    // NAME holds 40 characters, and two surnames with a long trade and a suffix can exceed that.
    return trimmed(name, 40);
}

// A name no other business of the company has.
std::string uniqueName(Rng& rng, const std::vector<const char*>& trades,
                       std::set<std::string>& taken) {
    std::string name;
    for (int attempt = 0; attempt < 20; ++attempt) {
        name = businessName(rng, trades);
        // insert() reports whether the name was new, so testing and reserving are one step. The
        // set is shared by customers and suppliers.
        if (taken.insert(name).second)
            return name;
    }
    // After 20 clashes the last name gets a branch number, counted up until one is free. Cutting
    // to 32 leaves 8 characters for " No " and up to four digits, within the field's 40.
    for (int branch = 2;; ++branch) {
        std::string numbered = trimmed(name, 32) + " No " + std::to_string(branch);
        if (taken.insert(numbered).second)
            return numbered;
    }
}

// Decides how many units a line carries, in salesQty() for sales and restockQty() for purchases.
// makeProducts() derives it from the price, apart from timber and the special products.
enum class QtyKind : std::uint8_t { Bulk, Small, Medium, Large, Metre, Hours, Each };

struct Customer {
    std::int32_t number = 0;
    std::string name, alpha;
    // Index into kCustomerGroups, unlike a supplier's group, which is held as the code itself.
    int group = 0;
    int discount = 0;     // permille of the line amount
    // Sales are allowed from this period on. 1 is an established customer, 3 to 11 one who is new
    // this year.
    int firstPeriod = 1;  // 13: no sales this year
    // Last year's figures as a percentage of this year's: 80 means the customer bought less last
    // year.
    int lastYearPercent = 100;
    // Indexes into products_, possibly with repeats. invoiceLines() takes about three lines in ten
    // from these, which gives a customer recurring purchases.
    std::array<int, 6> favourites{};
    // Index 0 is July. amt includes tax and net does not; credit notes are subtracted from all
    // three.
    Buckets amt{}, net{}, qty{};
    // Invoices per period; credit notes are not counted.
    std::array<int, kPeriods> invoices{};
};

struct Supplier {
    std::int32_t number = 0;
    std::string name, alpha;
    std::string group;
    int discount = 0;
    int lastYearPercent = 100;
    // The goods this supplier delivers, weighted by how well they sell. It can be empty, so test
    // empty() before picking.
    Picker products;
    Buckets net{}, qty{};
};

struct Product {
    std::string code, desc, alpha, longdesc, group;
    // False for freight and labour, which emitPurchase() reports as lying outside the purchase
    // analysis.
    bool purchaseAnalysis = true;
    Decimal price;
    Decimal unitCost;  // 4 places
    QtyKind kind = QtyKind::Each;
    int supplier = 0;
    int lastYearPercent = 100;
    // Dead stock: it gets no weight in the pickers, and writeProducts() makes up its sales of last
    // year.
    bool soldLastYearOnly = false;
    Buckets salesAmt{}, salesQty{}, purchAmt{};
};

struct Line {
    int product = -1;  // -1: the deleted product
    // Discount, tax and cost are amounts for the whole line, not rates or unit values.
    Decimal qty, price, discount, tax, cost;
    // Not rounded: a price with four places gives more than two here, so callers round to cents
    // before adding up.
    Decimal net() const { return qty * price - discount; }
};

// A kind of special document: the number of the first one and how many there were.
struct CaseLog {
    std::string name;
    std::string table;
    std::int32_t first = 0;
    std::int64_t count = 0;
    std::string detail;
};

class Generator {
  public:
    Generator(const SampleOptions& options, const std::filesystem::path& dir)
        : rng_(options.seed ^ 0x5341u), sizes_(sizesFor(options.size)), dir_(dir) {
        yearStart_ = dayNumber(kYear, kStartMonth, 1);
        yearEnd_ = dayNumber(kYear + 1, kStartMonth - 1, 30);
        // Opens the files in the order of allTables(), which is also the order in which the
        // summary lists them.
        for (const auto& t : allTables())
            files_.push_back(std::make_unique<CsvFile>(t, dir_));
        // These four are written once per document or line, so the search by name is done once.
        // The pointers stay valid because files_ holds each CsvFile through a unique_ptr.
        inhead_ = &out("INHEAD");
        inline_ = &out("INLINE");
        supphead_ = &out("SUPPHEAD");
        suppline_ = &out("SUPPLINE");
    }

    SampleSummary run() {
        // The order matters. Customers draw their favourites from the product picker, suppliers
        // need the product weights, and both streams need all three. The master files come after
        // the streams because their totals are collected there.
        makeProducts();
        makeCustomers();
        makeSuppliers();
        writeControl();
        writeGroups();
        salesStream();
        supplierStream();
        writeCustomers();
        writeSuppliers();
        writeProducts();
        // Closing everything first brings out a late write error while no file has yet been put in
        // place, so a failed run does not mix new files with old ones.
        for (auto& f : files_)
            f->close();
        for (auto& f : files_)
            f->publish();
        return summary();
    }

  private:
    CsvFile& out(std::string_view table) {
        for (auto& f : files_)
            if (f->table() == table)
                return *f;
        // Reached only through a table name that allTables() does not have.
        throw std::logic_error("sample: no file " + std::string(table));
    }

    // July gives (7 - 7 + 12) % 12 + 1 = 1 and June (6 - 7 + 12) % 12 + 1 = 12; adding 12 keeps
    // the left side from going negative. The year is ignored, so callers must check that the day
    // lies in the financial year before using the result for a bucket.
    int periodOf(DayNumber day) const { return (monthOf(day) - kStartMonth + 12) % 12 + 1; }

    // ------------------------------------------------------------ masters

    void makeProducts() {
        Picker groups;
        for (std::size_t g = 0; g < kProductGroups.size(); ++g)
            groups.add(static_cast<int>(g), static_cast<std::uint64_t>(kProductGroups[g].weight));
        std::vector<int> nextNumber(kProductGroups.size(), 0);
        // Leaves room for freight, labour and the promotion kit, so that the total matches the
        // requested size.
        const int regular = sizes_.products - 3;
        for (int i = 0; i < regular; ++i) {
            int g = groups.pick(rng_);
            const ProductGroup& group = kProductGroups[static_cast<std::size_t>(g)];
            // Steps of 1 to 7 within each group leave gaps in the numbering, as in FAS-00003,
            // FAS-00008.
            nextNumber[static_cast<std::size_t>(g)] += static_cast<int>(rng_.between(1, 7));
            Product p;
            char code[16];
            std::snprintf(code, sizeof code, "%s-%05d", group.prefix,
                          nextNumber[static_cast<std::size_t>(g)] % 100000);
            p.code = code;
            const Item& item = oneOf(rng_, group.items);
            std::string noun = item.noun;
            std::string variant = oneOf(rng_, item.sizes);
            // Cut at a word to fit DESC; the long description below starts with the same words and
            // has room for the detail.
            p.desc = fitted(noun + " " + variant, 20);
            p.longdesc = fitted(noun + " " + variant + " " + oneOf(rng_, item.details), 40);
            p.group = group.code;
            // Cheap items are many: the square of a uniform number skews low.
            std::int64_t u = rng_.between(0, 999);
            // For a range of 1800 to 6500 and u = 500 this gives 1800 + 4700 x 0.25 = 2975, well
            // under the middle of 4150. Multiplying before dividing keeps the fraction. As u stops
            // at 999, the upper limit is not quite reached.
            std::int64_t cents =
                item.lowCents + (item.highCents - item.lowCents) * u * u / 1'000'000;
            // From 20.00 up, prices end in 95 cents: 2975 becomes 2995.
            if (cents >= 2000)
                cents = cents / 100 * 100 + 95;
            else
                cents = std::max<std::int64_t>(5, cents / 5 * 5);
            // 35 cents with an extra draw of 17 becomes 0.3517.
            if (cents < 100) {
                // Priced per piece to four places.
                p.price = Decimal::fromParts(cents * 100 + rng_.between(0, 99), 4);
            } else {
                p.price = money(cents);
            }
            // The group's cost range applied to the price: 29.95 at 600 permille costs 17.97. Four
            // places keep a meaningful cost for items worth a few cents.
            p.unitCost =
                (p.price * permille(rng_.between(group.marginLow, group.marginHigh))).rounded(4);
            // Timber is tested first, as its low prices would otherwise make it Bulk or Small. The
            // rest goes by price: under 2.00, under 30.00, under 300.00 and above.
            if (std::string(group.code) == "TIMBR")
                p.kind = QtyKind::Metre;
            else if (cents < 200)
                p.kind = QtyKind::Bulk;
            else if (cents < 3000)
                p.kind = QtyKind::Small;
            else if (cents < 30000)
                p.kind = QtyKind::Medium;
            else
                p.kind = QtyKind::Large;
            products_.push_back(std::move(p));
        }
        // From here on a product is known by its index, so sorting has to come before any index is
        // stored and must not be repeated later.
        std::sort(products_.begin(), products_.end(),
                  [](const Product& a, const Product& b) { return a.code < b.code; });
        for (auto& p : products_) {
            char alpha[16];
            std::snprintf(alpha, sizeof alpha, "B%06d", static_cast<int>(rng_.between(1, 999999)));
            p.alpha = alpha;
        }

        // The three special products are appended after the sort, and each index is taken just
        // before the product is added. Freight has no weight in the product picker; it gets onto
        // documents through invoiceLines() and the purchase functions.
        Product freight;
        freight.code = "FREIGHT";
        freight.desc = "Freight";
        freight.longdesc = "Freight and delivery";
        freight.group = "SERV";
        freight.purchaseAnalysis = false;
        freight.price = money(2500);
        // 180000 with four places is 18.0000.
        freight.unitCost = Decimal::fromParts(180000, 4);
        freight.kind = QtyKind::Each;
        freight.alpha = "FRT";
        freightIndex_ = static_cast<int>(products_.size());
        products_.push_back(freight);

        Product labour;
        labour.code = "LABOUR";
        labour.desc = "Labour per hour";
        labour.longdesc = "Installation labour, per hour";
        labour.group = "SERV";
        labour.purchaseAnalysis = false;
        labour.price = money(9500);
        labour.unitCost = Decimal::fromParts(520000, 4);
        labour.kind = QtyKind::Hours;
        labour.alpha = "LAB";
        labourIndex_ = static_cast<int>(products_.size());
        products_.push_back(labour);

        // Unlike freight and labour it stays in the purchase analysis and takes part in the normal
        // draw. Its code tests that lower-case letters survive.
        Product promo;
        promo.code = kLowerCaseProduct;
        promo.desc = "Promo Starter Kit";
        promo.longdesc = "Trade promotion starter kit, assorted";
        promo.group = "HARDW";
        promo.price = money(4995);
        promo.unitCost = Decimal::fromParts(275000, 4);
        promo.kind = QtyKind::Medium;
        promo.alpha = "PROMO";
        promoIndex_ = static_cast<int>(products_.size());
        products_.push_back(promo);

        // Popularity: a shuffled rank per product, Zipf-like, with the last
        // tenth never sold this year (dead stock, sold last year only).
        std::vector<int> order(static_cast<std::size_t>(regular));
        for (int i = 0; i < regular; ++i)
            order[static_cast<std::size_t>(i)] = i;
        rng_.shuffle(order);
        // With 27 regular products the minimum of 2 applies; with 2497 it is 249.
        const int dead = std::max(2, regular / 10);
        // Starts everything at zero, so whatever the loop passes over, dead stock included, cannot
        // be drawn.
        productWeight_.assign(products_.size(), 0);
        for (int rank = 0; rank < regular; ++rank) {
            int index = order[static_cast<std::size_t>(rank)];
            if (rank >= regular - dead) {
                products_[static_cast<std::size_t>(index)].soldLastYearOnly = true;
                continue;
            }
            productWeight_[static_cast<std::size_t>(index)] = zipfWeight(rank, 3);
        }
        // Places the kit as if a quarter of the way down the popularity list: with 27 regular
        // products, rank 6 and a weight of 1,000,000,000 / 9.
        productWeight_[static_cast<std::size_t>(promoIndex_)] = zipfWeight(regular / 4, 3);
        for (std::size_t i = 0; i < products_.size(); ++i) {
            // Picker::add() ignores the zero weights of dead stock, so those products are absent
            // from the picker and are not chosen as favourites either.
            if (static_cast<int>(i) != freightIndex_ && static_cast<int>(i) != labourIndex_)
                productPicker_.add(static_cast<int>(i), productWeight_[i]);
            products_[i].lastYearPercent = static_cast<int>(rng_.between(60, 130));
        }
    }

    void makeCustomers() {
        Picker groups;
        for (std::size_t g = 0; g < kCustomerGroups.size(); ++g)
            groups.add(static_cast<int>(g), static_cast<std::uint64_t>(kCustomerGroups[g].weight));
        const int count = sizes_.customers;
        for (int i = 0; i < count; ++i) {
            Customer c;
            // The first customer gets the number that makeSuppliers() also gives to its first
            // supplier.
            c.number = kSharedNumber + i;
            c.name = uniqueName(rng_, kTrades, names_);
            c.group = groups.pick(rng_);
            // In permille. Half of the ten entries are 0, so about half the customers pay full
            // price; 125 is 12.5 percent.
            static const std::vector<int> discounts = {0, 0, 0, 0, 0, 25, 50, 50, 100, 125};
            c.discount = oneOf(rng_, discounts);
            c.lastYearPercent = static_cast<int>(rng_.between(70, 125));
            for (auto& f : c.favourites)
                f = productPicker_.pick(rng_);
            customers_.push_back(std::move(c));
        }
        // Fixed names replace generated ones before the alpha codes are derived, so the codes
        // match. The second name contains a comma and so exercises the quoting in the CSV file.
        customers_[0].name = "Harbour Traders Pty Ltd";
        customers_[0].group = 0;
        if (count > 1)
            customers_[1].name = "Nguyen, Walsh & Partners";
        for (auto& c : customers_)
            c.alpha = alphaCode(c.name, 5);
        // A few customers are new this year, a few bought last year only.
        const int lapsed = std::max(1, count / 25);
        const int fresh = std::max(1, count / 12);
        // Lapsed customers are taken from the end of the list and the new ones from just before
        // them. With 12 customers, index 11 has lapsed and index 10 is new.
        for (int i = 0; i < lapsed; ++i)
            customers_[static_cast<std::size_t>(count - 1 - i)].firstPeriod = 13;
        // The last test keeps indexes 0 and 1 established for the whole year. pickCustomer()
        // depends on that for customer 0.
        for (int i = 0; i < fresh && count - 1 - lapsed - i > 1; ++i)
            customers_[static_cast<std::size_t>(count - 1 - lapsed - i)].firstPeriod =
                static_cast<int>(rng_.between(3, 11));

        std::vector<int> order;
        // Lapsed customers are left out of the picker altogether and so get no documents this
        // year.
        for (int i = 0; i < count; ++i)
            if (customers_[static_cast<std::size_t>(i)].firstPeriod <= kPeriods)
                order.push_back(i);
        rng_.shuffle(order);
        // The customer who is also a supplier is among the biggest buyers.
        auto shared = std::find(order.begin(), order.end(), 0);
        // Customer 0 is always in the list, as it never lapses. It is moved to rank 2, the
        // third-largest buyer, or to the last place if there are fewer than three.
        std::swap(*shared, order[std::min<std::size_t>(2, order.size() - 1)]);
        for (std::size_t rank = 0; rank < order.size(); ++rank)
            customerPicker_.add(order[rank], zipfWeight(static_cast<std::int64_t>(rank), 1));
    }

    void makeSuppliers() {
        const int count = sizes_.suppliers;
        for (int i = 0; i < count; ++i) {
            Supplier s;
            s.number = 5001 + i;
            s.name = uniqueName(rng_, kSupplyTrades, names_);
            // One supplier in three is an importer. The codes must exist among the rows that
            // writeGroups() puts in SUPGROUP.
            s.group = rng_.chance(1, 3) ? "IMPRT" : "LOCAL";
            s.discount = rng_.chance(1, 3) ? 25 : 0;
            s.lastYearPercent = static_cast<int>(rng_.between(75, 120));
            suppliers_.push_back(std::move(s));
        }
        // Index 0 carries the customer's number; index 1 is the carrier.
        suppliers_[0].number = kSharedNumber;
        suppliers_[0].name = "Harbour Traders Pty Ltd";
        suppliers_[0].group = "LOCAL";
        suppliers_[1].name = "Coastal Freight Lines";
        suppliers_[1].group = "SERV";
        for (auto& s : suppliers_)
            s.alpha = alphaCode(s.name, 5);

        // Decides who delivers which product. The carrier at index 1 is left out, so it is given
        // no goods; low indexes get the most.
        Picker bySize;
        for (int i = 0; i < count; ++i)
            if (i != 1)
                bySize.add(i, zipfWeight(i, 2));
        for (std::size_t p = 0; p < products_.size(); ++p) {
            // Freight and labour belong to the carrier. Neither has any weight, so the carrier's
            // own picker stays empty, and callers must treat supplier 1 separately.
            int s = static_cast<int>(p) == freightIndex_ || static_cast<int>(p) == labourIndex_
                        ? 1
                        : bySize.pick(rng_);
            products_[p].supplier = s;
            // Restocked in proportion to sales; dead stock is not reordered.
            std::uint64_t w = productWeight_[p];
            if (static_cast<int>(p) == freightIndex_)
                w = 0;
            suppliers_[static_cast<std::size_t>(s)].products.add(static_cast<int>(p), w);
        }
        for (int i = 0; i < count; ++i)
            supplierPicker_.add(i, zipfWeight(i == 1 ? count / 3 : i, 2));
    }

    // ------------------------------------------------------------ calendar

    // Trading days of the year with their weight: a season over the months,
    // Saturday mornings light, Sundays and public holidays closed.
    std::vector<std::pair<DayNumber, std::int64_t>> tradingDays() const {
        // Indexed by calendar month, so entry 0 is a filler. season() holds the same twelve
        // figures starting from July.
        static const int kMonthWeight[13] = {0, 6, 9, 11, 9, 10, 11, 9, 9, 10, 11, 12, 10};
        const DayNumber monday = dayNumber(2025, 6, 30);
        const DayNumber holidays[] = {dayNumber(2025, 12, 25), dayNumber(2025, 12, 26),
                                      dayNumber(2026, 1, 1),   dayNumber(2026, 1, 26),
                                      dayNumber(2026, 4, 3),   dayNumber(2026, 4, 6)};
        std::vector<std::pair<DayNumber, std::int64_t>> days;
        for (DayNumber d = yearStart_; d <= yearEnd_; ++d) {
            // 0 is Monday, 5 Saturday and 6 Sunday, counted from a known Monday. The outer % 7
            // would keep the result positive for earlier days too.
            int weekday = ((d - monday) % 7 + 7) % 7;
            if (weekday == 6 ||
                std::find(std::begin(holidays), std::end(holidays), d) != std::end(holidays))
                continue;
            // A weekday in November weighs 12 x 5 = 60 and a Saturday 12.
            days.emplace_back(d, kMonthWeight[monthOf(d)] * (weekday == 5 ? 1 : 5));
        }
        return days;
    }

    // Splits `total` over the trading days in proportion to their weight.
    template <class PerDay>
    void overTheYear(std::int64_t total, PerDay perDay) {
        auto days = tradingDays();
        std::int64_t weightSum = 0;
        for (const auto& d : days)
            weightSum += d.second;
        std::int64_t cumulative = 0, given = 0;
        for (std::size_t i = 0; i < days.size(); ++i) {
            cumulative += days[i].second;
            // Each share is the difference of two rounded-down running totals, so rounding errors
            // do not pile up and the shares add up to exactly `total`. Ten over three equal days
            // gives 3, 3 and 4. Some days may get 0, but perDay is still called, and the last day
            // is flagged.
            std::int64_t upTo = total * cumulative / weightSum;
            perDay(days[i].first, upTo - given, i + 1 == days.size());
            given = upTo;
        }
    }

    // ------------------------------------------------------------ line values

    Decimal salesQty(const Product& p) {
        switch (p.kind) {
            case QtyKind::Bulk: {
                // Repeated pack sizes are more likely: 10 and 50 come up twice as often as the
                // others.
                static const std::vector<int> packs = {10, 10, 20, 25, 50, 50, 100, 200, 500};
                return oneOf(rng_, packs);
            }
            case QtyKind::Small:
                // One line in eight is for 24, 36 or 48 pieces, the others for 1 to 12.
                return rng_.chance(1, 8) ? Decimal(12 * rng_.between(2, 4))
                                         : Decimal(rng_.between(1, 12));
            case QtyKind::Medium:
                return rng_.chance(3, 5) ? Decimal(1) : Decimal(rng_.between(2, 6));
            case QtyKind::Large:
                return rng_.chance(4, 5) ? 1 : 2;
            case QtyKind::Metre:
                // 1.2 to 36.0 metres in steps of 0.6.
                return Decimal::fromParts(6 * rng_.between(2, 60), 1);
            case QtyKind::Hours:
                // Half hours, from 0.5 to 8.0.
                return Decimal::fromParts(5 * rng_.between(1, 16), 1);
            case QtyKind::Each:
                return 1;
        }
        return 1;
    }

    Decimal restockQty(const Product& p) {
        // Larger than what salesQty() draws for the same kind: Bulk comes in hundreds from 500 to
        // 5000 and Small in dozens from 24 to 240.
        switch (p.kind) {
            case QtyKind::Bulk:
                return 100 * rng_.between(5, 50);
            case QtyKind::Small:
                return 12 * rng_.between(2, 20);
            case QtyKind::Medium:
                return rng_.between(4, 30);
            case QtyKind::Large:
                return rng_.between(2, 8);
            case QtyKind::Metre:
                return 6 * rng_.between(20, 200);
            case QtyKind::Hours:
            case QtyKind::Each:
                return 1;
        }
        return 1;
    }

    // A line's discount, tax and cost from its quantity and price; line
    // amounts stay within the 7.2 fields.
    static Line priced(int product, Decimal qty, const Decimal& price, const Decimal& unitCost,
                       int discount, bool taxed) {
        // 80,000.00, below the 99,999.99 that seven digits with two places can hold. A line whose
        // price or cost total exceeds it falls back to a single unit.
        Decimal limit = money(8'000'000);
        if (qty * unitCost > limit || qty * price > limit)
            qty = 1;
        Line l;
        l.product = product;
        l.qty = qty;
        l.price = price;
        // Tax is worked out on the amount after the rounded discount, so the order counts. For 3
        // at 29.95 with 25 permille off, gross is 89.85, the discount 2.25 and the tax 10 percent
        // of 87.60, or 8.76.
        Decimal gross = qty * price;
        l.discount = (gross * permille(discount)).rounded(2);
        l.tax = taxed ? ((gross - l.discount) * percent(10)).rounded(2) : Decimal(0);
        l.cost = (qty * unitCost).rounded(2);
        return l;
    }

    Line salesLine(int product, const Customer& c) {
        // The deleted product has no record to read, so its price of 45.00 and cost of 28.50 are
        // fixed here. Indexing products_ with -1 must be avoided everywhere a line is handled.
        if (product < 0) {
            return priced(-1, rng_.between(1, 4), money(4500), Decimal::fromParts(285000, 4),
                          c.discount, c.group != kExportGroup);
        }
        const Product& p = products_[static_cast<std::size_t>(product)];
        return priced(product, salesQty(p), p.price, p.unitCost, c.discount,
                      c.group != kExportGroup);
    }

    // ------------------------------------------------------------ sales

    void salesHeader(std::int32_t inhno, std::int32_t docno, bool credit, std::int32_t cusno,
                     DayNumber day, bool ready) {
        CsvFile& f = *inhead_;
        // The values follow the columns of INHEAD. DOCTYPE and TYPE get the same letter, and the
        // last flag, SAUPDATED, is 0 because nothing has been posted yet.
        f.number(inhno);
        f.number(docno);
        f.text(credit ? "C" : "I");
        f.number(cusno);
        f.day(day);
        f.text(credit ? "C" : "I");
        f.flag(ready ? 1 : 0);
        f.flag(0);
        f.endRow();
    }

    void lineRow(CsvFile& f, std::int32_t inhno, const Line& l) {
        f.number(inhno);
        // Both branches become one std::string, a temporary that lives until text() has copied it
        // into the buffer.
        f.text(l.product < 0 ? kMissingProduct
                             : products_[static_cast<std::size_t>(l.product)].code);
        f.amount(l.qty);
        f.amount(l.price);
        f.amount(l.discount);
        f.amount(l.tax);
        f.amount(l.cost);
        f.endRow();
    }

    // Into the masters, as the invoicing side keeps them for ready
    // documents of the year.
    void bookSale(int customer, DayNumber day, bool credit, const std::vector<Line>& lines) {
        // Periods start at 1 and buckets at 0. The caller has made sure that the day falls in the
        // year.
        int k = periodOf(day) - 1;
        Customer& c = customers_[static_cast<std::size_t>(customer)];
        if (!credit)
            ++c.invoices[static_cast<std::size_t>(k)];
        for (const Line& l : lines) {
            // Rounded line by line before adding, so the bucket equals the sum of the rounded
            // lines. Rounding the sum instead could differ by a cent.
            Decimal net = l.net().rounded(2);
            Decimal sign = credit ? -1 : 1;
            c.net[static_cast<std::size_t>(k)] += sign * net;
            // A credit line of 10.00 with 1.00 tax takes 10.00 off net and 11.00 off amt.
            c.amt[static_cast<std::size_t>(k)] += sign * (net + l.tax);
            c.qty[static_cast<std::size_t>(k)] += sign * l.qty;
            // A line for the deleted product counts for the customer but has no product to book it
            // to.
            if (l.product >= 0) {
                Product& p = products_[static_cast<std::size_t>(l.product)];
                p.salesAmt[static_cast<std::size_t>(k)] += sign * net;
                p.salesQty[static_cast<std::size_t>(k)] += sign * l.qty;
            }
        }
    }

    void note(const std::string& name, const std::string& table, std::int32_t number,
              const std::string& detail = {}) {
        // Case names act as keys: the first call records table, number and detail, and later ones
        // with the same name just raise the count.
        for (auto& c : cases_) {
            if (c.name == name) {
                ++c.count;
                return;
            }
        }
        cases_.push_back({name, table, number, 1, detail});
    }

    // One sales document: header and lines written, masters booked.
    void emitSale(int customer, DayNumber day, bool credit, bool ready,
                  const std::vector<Line>& lines) {
        // Invoices and credit notes share one run of header numbers, which ties lines to their
        // header, but have separate document numbers: 100001 onwards and 900001 onwards.
        std::int32_t inhno = ++salesHeaders_;
        std::int32_t docno = credit ? 900000 + ++creditNotes_ : 100000 + ++invoiceNumbers_;
        salesHeader(inhno, docno, credit, customers_[static_cast<std::size_t>(customer)].number,
                    day, ready);
        CsvFile& f = *inline_;
        for (const Line& l : lines)
            lineRow(f, inhno, l);
        // Documents outside the year or not ready are still written to the files; they just stay
        // out of the master totals.
        bool inYear = day >= yearStart_ && day <= yearEnd_;
        // Counts lines that are not ready as well, but no credit notes.
        if (inYear && !credit)
            linesInYear_ += static_cast<std::int64_t>(lines.size());
        if (inYear && ready)
            bookSale(customer, day, credit, lines);

        if (credit)
            note("credit note", "INHEAD", inhno);
        if (!ready)
            note("not ready (READY 0)", "INHEAD", inhno);
        if (day < yearStart_)
            note("dated before the year start", "INHEAD", inhno);
        if (day > yearEnd_)
            note("dated after the year end", "INHEAD", inhno);
        // Looks for the special cases in the lines as they turned out, so a product that came up
        // twice by chance is recorded as well. Lines for the deleted product do not count as a
        // repeat.
        bool missing = false, promo = false, twice = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            missing = missing || lines[i].product < 0;
            promo = promo || lines[i].product == promoIndex_;
            for (std::size_t j = 0; j < i; ++j)
                twice = twice || (lines[j].product >= 0 && lines[j].product == lines[i].product);
        }
        if (missing)
            note("sales line for a missing product", "INHEAD", inhno, kMissingProduct);
        if (promo)
            note("lower-case product code sold", "INHEAD", inhno, kLowerCaseProduct);
        if (twice)
            note("two lines of one product", "INHEAD", inhno);
        // Credit notes are not remembered, so a return is never itself returned. It also means
        // that the entry creditNote() refers to is not overwritten during its call here.
        if (lines.size() > 0 && !credit)
            remember(customer, lines);
    }

    struct Recent {
        int customer = 0;
        std::vector<Line> lines;
    };

    void remember(int customer, const std::vector<Line>& lines) {
        // A ring of 32: the 33rd invoice replaces the first. Slots fill from 0, so a draw below
        // recentCount_ always meets one in use.
        Recent& r = recent_[recentNext_++ % recent_.size()];
        r.customer = customer;
        r.lines = lines;
        if (recentCount_ < recent_.size())
            ++recentCount_;
    }

    // A return against a recent invoice: part or all of one or two lines.
    void creditNote(DayNumber day) {
        if (recentCount_ == 0)
            return;
        const Recent& r = recent_[rng_.below(recentCount_)];
        std::vector<Line> lines;
        // Usually one line, two in a quarter of the cases, and no more than the invoice has. They
        // are neighbours, starting at a place where they fit.
        std::size_t take = std::min<std::size_t>(r.lines.size(), rng_.chance(1, 4) ? 2 : 1);
        std::size_t from = rng_.below(r.lines.size() - take + 1);
        const Customer& c = customers_[static_cast<std::size_t>(r.customer)];
        for (std::size_t i = from; i < from + take; ++i) {
            const Line& original = r.lines[i];
            // The deleted product has no record to take a cost from, so its line cannot be
            // returned.
            if (original.product < 0)
                continue;
            Decimal qty = original.qty;
            // Half of the returns of 2 or more give back half, rounded to whole units: 6 becomes
            // 3. As the quantity is at least 2, the result is at least 1.
            if (qty >= Decimal(2) && rng_.chance(1, 2))
                qty = (qty * percent(50)).rounded(0);
            const Product& p = products_[static_cast<std::size_t>(original.product)];
            // Uses the price of the original line and works out discount, tax and cost afresh for
            // the returned quantity.
            lines.push_back(priced(original.product, qty, original.price, p.unitCost, c.discount,
                                   c.group != kExportGroup));
        }
        // Nothing is left if the deleted product was the only line chosen; then no credit note is
        // written.
        if (!lines.empty())
            emitSale(r.customer, day, true, true, lines);
    }

    int linesOnInvoice() {
        // Entry i is the weight of i + 1 lines, from 1 to 15. The weights add up to 101, so about
        // three invoices in ten have a single line, and the average is about 3.4.
        static const std::vector<int> weights = {30, 22, 15, 10, 7, 5, 3, 2, 1, 1, 1, 1, 1, 1, 1};
        static const Picker picker = [] {
            Picker p;
            for (std::size_t i = 0; i < weights.size(); ++i)
                p.add(static_cast<int>(i) + 1, static_cast<std::uint64_t>(weights[i]));
            return p;
        }();
        return picker.pick(rng_);
    }

    int pickCustomer(int period) {
        // Draws again when a customer has not started buying yet. After eight failures it settles
        // for customer 0, who may buy in any period.
        for (int attempt = 0; attempt < 8; ++attempt) {
            int c = customerPicker_.pick(rng_);
            if (customers_[static_cast<std::size_t>(c)].firstPeriod <= period)
                return c;
        }
        return 0;
    }

    // The lines of one invoice of `count` lines; `n` counts the invoices
    // of the year and places the cases the posting must meet.
    std::vector<Line> invoiceLines(int customer, int count, std::int64_t n) {
        const Customer& c = customers_[static_cast<std::size_t>(customer)];
        const CustomerGroup& group = kCustomerGroups[static_cast<std::size_t>(c.group)];
        std::vector<int> chosen;
        for (int i = 0; i < count; ++i) {
            int product = -1;
            // Up to four attempts at a product not yet on the invoice. The last draw is kept
            // whatever it is, so a repeat is possible and the line count stays as asked.
            for (int attempt = 0; attempt < 4; ++attempt) {
                product = rng_.chance(3, 10) ? c.favourites[rng_.below(c.favourites.size())]
                                             : productPicker_.pick(rng_);
                if (std::find(chosen.begin(), chosen.end(), product) == chosen.end())
                    break;
            }
            chosen.push_back(product);
        }
        // Labour and freight replace the last line instead of adding one, which keeps the count
        // and thus the day's share exact. Freight comes second and wins if both apply. An invoice
        // of one line is left alone, so it does not lose its only product.
        if (count >= 2 && rng_.chance(static_cast<std::uint64_t>(group.labourChance), 100))
            chosen[static_cast<std::size_t>(count - 1)] = labourIndex_;
        if (count >= 2 && rng_.chance(1, 12))
            chosen[static_cast<std::size_t>(count - 1)] = freightIndex_;
        // Placed cases at fixed intervals, so that even a small sample has them: invoices 3, 92
        // and so on sell the promotion kit.
        if (n % 89 == 3)
            chosen[0] = promoIndex_;
        // Invoices 7, 104 and so on repeat their first product. This follows the promotion step so
        // that the copy is of the final first line.
        if (n % 97 == 7 && count >= 2)
            chosen[1] = chosen[0];
        // Invoices 23, 234 and so on end in a line for the deleted product.
        if (n % 211 == 23)
            chosen[static_cast<std::size_t>(count - 1)] = -1;
        std::vector<Line> lines;
        lines.reserve(chosen.size());
        for (int product : chosen)
            lines.push_back(salesLine(product, c));
        return lines;
    }

    void salesStream() {
        // Late entries dated in the last days of the previous year, never posted.
        const std::int64_t before = std::max<std::int64_t>(2, sizes_.salesLines / 2500);
        // Dated 23 to 27 June 2025, before the year starts, so emitSale() leaves them out of the
        // masters. Numbering from 1000 keeps the small and medium samples clear of the placed
        // cases: 1000 to 1003 match none of the remainders in invoiceLines().
        for (std::int64_t i = 0; i < before; ++i) {
            DayNumber day = dayNumber(2025, 6, static_cast<int>(23 + i % 5));
            int customer = pickCustomer(1);
            emitSale(customer, day, false, true,
                     invoiceLines(customer, linesOnInvoice(), 1000 + i));
        }
        // Each day's share of the lines is carried until the next invoice,
        // drawn before it, fits; the last day takes what is left.
        std::int64_t n = 0, carried = 0;
        // The invoice that carries two lines of one product needs two lines.
        auto draw = [this](std::int64_t invoice) {
            int lines = linesOnInvoice();
            return invoice % 97 == 7 ? std::max(lines, 2) : lines;
        };
        int next = draw(0);
        overTheYear(sizes_.salesLines, [&](DayNumber day, std::int64_t share, bool lastDay) {
            int period = periodOf(day);
            carried += share;
            // With a share of 3 a day and a next invoice of 7 lines, nothing is written until the
            // third day, when 9 have gathered; 2 are carried on. On the last day the remainder is
            // used up whatever its size, so invoice lines in the year add up to exactly
            // salesLines.
            while (carried > 0 && (carried >= next || lastDay)) {
                int count = static_cast<int>(std::min<std::int64_t>(next, carried));
                carried -= count;
                // Invoices 11, 168 and so on are not ready, nor is the one that uses up the last
                // line of the year.
                bool ready = n % 157 != 11 && !(lastDay && carried == 0);
                int customer = pickCustomer(period);
                emitSale(customer, day, false, ready, invoiceLines(customer, count, n));
                // Returns come after invoices 13, 42 and so on and at random after one in 40 of
                // the rest. Their lines are extra and do not reduce the day's share.
                if (n % 29 == 13 || rng_.chance(1, 40))
                    creditNote(day);
                ++n;
                // Must follow the increment, as draw() looks at the number of the invoice it is
                // for.
                next = draw(n);
            }
        });
        // Entered ahead for the next year.
        const std::int64_t after = std::max<std::int64_t>(3, sizes_.salesLines / 2000);
        for (std::int64_t i = 0; i < after; ++i) {
            // Dated 1 to 3 July 2026, after the year end, and so kept out of the masters.
            DayNumber day = dayNumber(2026, 7, static_cast<int>(1 + i % 3));
            int customer = pickCustomer(1);
            emitSale(customer, day, false, true,
                     invoiceLines(customer, linesOnInvoice(), 2000 + i));
        }
    }

    // ------------------------------------------------------------ purchases

    Line purchaseLine(int product, const Supplier& s) {
        if (product < 0) {
            Decimal price = Decimal::fromParts(285000, 4);
            return priced(-1, 12 * rng_.between(1, 5), price, price, s.discount, true);
        }
        const Product& p = products_[static_cast<std::size_t>(product)];
        // A carriage charge has no standard price: one unit at a whole amount from 35 to 180,
        // without discount.
        if (product == freightIndex_) {
            Decimal price = money(rng_.between(35, 180) * 100);
            return priced(product, 1, price, price, 0, true);
        }
        // Goods are bought at the same unit cost that sales lines use for their cost, here without
        // any margin.
        Line l = priced(product, restockQty(p), p.unitCost, p.unitCost, s.discount, true);
        // priced() sets the cost before discount; a purchase costs what is paid after it, so it is
        // replaced.
        l.cost = l.net().rounded(2);
        return l;
    }

    void emitPurchase(int supplier, DayNumber day, bool credit, bool ready,
                      const std::vector<Line>& lines) {
        std::int32_t inhno = ++supplierHeaders_;
        // 400001 onwards for invoices and 700001 onwards for credit notes, apart from the ranges
        // used in sales.
        std::int32_t docno = credit ? 700000 + ++supplierCredits_ : 400000 + ++supplierInvoices_;
        Supplier& s = suppliers_[static_cast<std::size_t>(supplier)];
        CsvFile& h = *supphead_;
        // SUPPHEAD has one letter column where INHEAD has two, so salesHeader() cannot serve both.
        h.number(inhno);
        h.number(docno);
        h.text(credit ? "C" : "I");
        h.number(s.number);
        h.day(day);
        h.flag(ready ? 1 : 0);
        h.flag(0);
        h.endRow();
        CsvFile& f = *suppline_;
        bool missing = false, outside = false;
        for (const Line& l : lines) {
            lineRow(f, inhno, l);
            missing = missing || l.product < 0;
            outside = outside || (l.product >= 0 &&
                                  !products_[static_cast<std::size_t>(l.product)].purchaseAnalysis);
        }
        bool inYear = day >= yearStart_ && day <= yearEnd_;
        // As with sales, only ready documents of the year reach the buckets. The supplier gets net
        // and quantity, the product its purchase amount; tax is not kept.
        if (inYear && ready) {
            int k = periodOf(day) - 1;
            for (const Line& l : lines) {
                Decimal net = l.net().rounded(2);
                Decimal sign = credit ? -1 : 1;
                s.net[static_cast<std::size_t>(k)] += sign * net;
                s.qty[static_cast<std::size_t>(k)] += sign * l.qty;
                if (l.product >= 0)
                    products_[static_cast<std::size_t>(l.product)]
                        .purchAmt[static_cast<std::size_t>(k)] += sign * net;
            }
        }
        if (credit)
            note("supplier credit note (DOCTYPE C)", "SUPPHEAD", inhno);
        if (!ready)
            note("supplier invoice not ready", "SUPPHEAD", inhno);
        if (day < yearStart_)
            note("supplier invoice before the year start", "SUPPHEAD", inhno);
        if (day > yearEnd_)
            note("supplier invoice after the year end", "SUPPHEAD", inhno);
        if (missing)
            note("supplier line for a missing product", "SUPPHEAD", inhno, kMissingProduct);
        if (outside)
            note("supplier line outside the purchase analysis", "SUPPHEAD", inhno, "FREIGHT");
        if (s.number == kSharedNumber)
            note("supplier with a customer's number", "SUPPHEAD", inhno, "1001");
    }

    std::vector<Line> purchaseLines(int supplier, std::int64_t m) {
        const Supplier& s = suppliers_[static_cast<std::size_t>(supplier)];
        std::vector<Line> lines;
        // The carrier has no goods to draw from and bills a single freight line, whatever m is.
        if (supplier == 1) {
            lines.push_back(purchaseLine(freightIndex_, s));
            return lines;
        }
        int count = static_cast<int>(rng_.between(1, 8));
        std::vector<int> chosen;
        for (int i = 0; i < count; ++i) {
            // A supplier to whom no selling product fell draws from the whole range, since picking
            // from an empty Picker is not allowed.
            int product = s.products.empty() ? productPicker_.pick(rng_) : s.products.pick(rng_);
            // A repeat is dropped, not drawn again, so a bill may have fewer lines than count. The
            // first draw is always kept, so there is at least one.
            if (std::find(chosen.begin(), chosen.end(), product) != chosen.end())
                continue;
            chosen.push_back(product);
        }
        // Bills 3, 176 and so on carry a line for the deleted product.
        if (m % 173 == 3)
            chosen.push_back(-1);
        // Goods suppliers charge freight on bills 2, 6, 10 and so on, and on one in five of the
        // others.
        if (m % 4 == 2 || rng_.chance(1, 5))
            chosen.push_back(freightIndex_);
        for (int product : chosen)
            lines.push_back(purchaseLine(product, s));
        return lines;
    }

    void supplierReturn(int supplier, DayNumber day) {
        const Supplier& s = suppliers_[static_cast<std::size_t>(supplier)];
        // The caller passes supplier 0 in place of the carrier, so goods are returned and not
        // freight.
        int product = s.products.empty() ? productPicker_.pick(rng_) : s.products.pick(rng_);
        const Product& p = products_[static_cast<std::size_t>(product)];
        Decimal qty = p.kind == QtyKind::Bulk ? Decimal(100) : Decimal(rng_.between(1, 6));
        Line l = priced(product, qty, p.unitCost, p.unitCost, s.discount, true);
        l.cost = l.net().rounded(2);
        emitPurchase(supplier, day, true, true, {l});
    }

    void supplierStream() {
        // Counted in purchase lines, a sixth of the sales lines but at least 30: the small sample
        // uses the minimum, the medium one 2000.
        const std::int64_t budget = std::max<std::int64_t>(30, sizes_.salesLines / 6);
        // A few bills dated in the days before the year and after it.
        const std::int64_t edge = std::max<std::int64_t>(1, budget / 4000);
        // Starting at index 2 passes over the shared supplier and the carrier. The fixed 1 given
        // to purchaseLines() matches none of its placed cases.
        for (std::int64_t i = 0; i < edge; ++i)
            emitPurchase(static_cast<int>(2 + i) % sizes_.suppliers, dayNumber(2025, 6, 27), false,
                         true, purchaseLines(static_cast<int>(2 + i) % sizes_.suppliers, 1));
        std::int64_t m = 0, carried = 0;
        overTheYear(budget, [&](DayNumber day, std::int64_t share, bool) {
            carried += share;
            // Bills are written whole, so carried may drop below zero, and the excess is made up
            // by later shares. After a share of 2 and a bill of 5 lines it stands at -3. Unlike
            // sales, the total may therefore run over the budget by part of a bill.
            while (carried > 0) {
                // Bills 1, 51 and so on go to the supplier who is also a customer, so that this
                // case turns up in every size.
                int supplier = m % 50 == 1 ? 0 : supplierPicker_.pick(rng_);
                // The carrier bills freight alone; the placed cases need goods.
                if (supplier == 1 && (m % 173 == 3 || m % 23 == 4))
                    supplier = 0;
                std::vector<Line> doc = purchaseLines(supplier, m);
                carried -= static_cast<std::int64_t>(doc.size());
                // Bills 5, 136 and so on are not ready.
                emitPurchase(supplier, day, false, m % 131 != 5, doc);
                if (m % 23 == 4 || rng_.chance(1, 40))
                    supplierReturn(supplier == 1 ? 0 : supplier, day);
                ++m;
            }
        });
        // Here 2 is passed on, which meets the freight condition, so bills from suppliers other
        // than the carrier include a freight line.
        for (std::int64_t i = 0; i < edge; ++i)
            emitPurchase(static_cast<int>(3 + i) % sizes_.suppliers, dayNumber(2026, 7, 1), false,
                         true, purchaseLines(static_cast<int>(3 + i) % sizes_.suppliers, 2));
    }

    // ------------------------------------------------------------ writing masters

    void writeControl() {
        CsvFile& f = out("CONTROL");
        f.text(kCompanyName);
        f.flag(kCurrentPeriod);
        f.day(yearEnd_);  // the working date: the last day of the year
        f.day(yearEnd_);  // end of the current month, June
        f.day(yearStart_);
        f.day(yearEnd_);
        // Nothing posted yet: the analysis update fills the totals.
        for (int i = 0; i < 20; ++i)
            f.amount(0);
        f.endRow();
    }

    void writeGroups() {
        CsvFile& cg = out("CUSGROUP");
        for (const auto& g : kCustomerGroups) {
            cg.text(g.code);
            cg.text(g.desc);
            cg.endRow();
        }
        CsvFile& sg = out("SUPGROUP");
        // These codes are the ones makeSuppliers() assigns; a new one there needs a row here.
        for (const auto& [code, desc] : std::vector<std::pair<const char*, const char*>>{
                 {"IMPRT", "Importers"}, {"LOCAL", "Local Suppliers"}, {"SERV", "Services"}}) {
            sg.text(code);
            sg.text(desc);
            sg.endRow();
        }
        CsvFile& pg = out("PROGROUP");
        for (const auto& g : kProductGroups) {
            pg.text(g.code);
            pg.text(g.desc);
            pg.endRow();
        }
        // Freight and labour belong to this group, which is not in kProductGroups.
        pg.text("SERV");
        pg.text("Services & Freight");
        pg.endRow();
    }

    // Last year's figure for a bucket: this year's, scaled per record with
    // a little noise per period.
    Decimal lastYear(const Decimal& thisYear, int percentOfThisYear, int places = 2) {
        // The noise is in percentage points: at 90 with a draw of -5, a figure of 120.00 becomes
        // 102.00. A period with no sales stays at zero. Quantities are rounded to whole units by
        // passing 0 places.
        int p = percentOfThisYear + static_cast<int>(rng_.between(-8, 8));
        return (thisYear * percent(p)).rounded(places);
    }

    // A season for records with no sales this year to scale from.
    static Decimal season(int k, std::int64_t monthly) {
        // k counts from July. With 100,000 cents a month July gives 900.00 and November 1,200.00.
        static const int kWeight[12] = {9, 9, 10, 11, 12, 10, 6, 9, 11, 9, 10, 11};
        return money(monthly * kWeight[k] / 10);
    }

    void writeCustomers() {
        CsvFile& f = out("CUSTOMER");
        for (auto& c : customers_) {
            Buckets lyQty{}, lyAmt{};
            bool lapsed = c.firstPeriod > kPeriods;
            std::int64_t monthly = rng_.between(20'000, 400'000);
            for (int k = 0; k < kPeriods; ++k) {
                auto i = static_cast<std::size_t>(k);
                // Three kinds of customer: one who has lapsed gets made-up figures, an established
                // one this year's figures scaled, and a new one keeps zeros, having had no sales
                // last year.
                if (lapsed) {
                    lyAmt[i] = (season(k, monthly) * percent(rng_.between(80, 120))).rounded(2);
                    lyQty[i] = Decimal(rng_.between(5, 60));
                } else if (c.firstPeriod == 1) {
                    lyAmt[i] = lastYear(c.amt[i], c.lastYearPercent);
                    lyQty[i] = lastYear(c.qty[i], c.lastYearPercent, 0);
                }
            }
            Decimal ytdAmt, lyrAmt;
            std::int64_t ytdInvoices = 0;
            for (int k = 0; k < kPeriods; ++k) {
                ytdAmt += c.amt[static_cast<std::size_t>(k)];
                lyrAmt += lyAmt[static_cast<std::size_t>(k)];
                ytdInvoices += c.invoices[static_cast<std::size_t>(k)];
            }
            f.number(c.number);
            f.text("");
            f.text(c.name);
            f.text(c.alpha);
            f.text(kCustomerGroups[static_cast<std::size_t>(c.group)].code);
            // Ageing: current, 30, 60 and 90 days.
            f.amount((c.amt[11] * percent(rng_.between(40, 100))).rounded(2) +
                     (lapsed && &c == &customers_.back() ? money(-14850) : Decimal(0)));
            f.amount((c.amt[10] * percent(rng_.between(0, 35))).rounded(2));
            f.amount((c.amt[9] * percent(rng_.between(0, 8))).rounded(2));
            // One customer in twenty still owes something from March, index 8.
            f.amount(rng_.chance(1, 20) ? (c.amt[8] * percent(rng_.between(5, 30))).rounded(2)
                                        : Decimal(0));
            // MTDQTY and YTDQTY hold numbers of invoices for a customer, not quantities of goods;
            // those are in the LY_QTY family.
            f.amount(c.invoices[kCurrentPeriod - 1]);
            f.amount(ytdInvoices);
            f.amount(ytdAmt);
            f.amount(lyrAmt);
            // The four families must follow the order of the declaration; since they are all
            // decimals, CsvFile could not notice a swap.
            for (const auto& v : c.amt)
                f.amount(v);
            for (const auto& v : c.net)
                f.amount(v);
            for (const auto& v : lyQty)
                f.amount(v);
            for (const auto& v : lyAmt)
                f.amount(v);
            f.endRow();
        }
    }

    void writeSuppliers() {
        CsvFile& f = out("SUPPLIER");
        for (auto& s : suppliers_) {
            f.number(s.number);
            f.text("");
            f.text(s.name);
            f.text(s.alpha);
            f.text(s.group);
            // Buckets hold purchases without tax, while balances and last year's amounts include
            // it: 1000.00 net stands for 1100.00.
            Decimal gross = percent(110);
            f.amount((s.net[11] * gross * percent(rng_.between(50, 100))).rounded(2));
            f.amount((s.net[10] * gross * percent(rng_.between(0, 30))).rounded(2));
            f.amount(0);
            f.amount(0);
            for (const auto& v : s.net)
                f.amount(v);
            for (const auto& v : s.qty)
                f.amount(lastYear(v, s.lastYearPercent, 0));
            // Noise is drawn afresh for amounts, so last year's quantity and amount of a period do
            // not move by quite the same percentage.
            for (const auto& v : s.net)
                f.amount(lastYear(v * gross, s.lastYearPercent));
            f.endRow();
        }
    }

    void writeProducts() {
        CsvFile& f = out("PRODUCT");
        for (auto& p : products_) {
            Decimal ytdQty, ytdAmt;
            for (int k = 0; k < kPeriods; ++k) {
                ytdQty += p.salesQty[static_cast<std::size_t>(k)];
                ytdAmt += p.salesAmt[static_cast<std::size_t>(k)];
            }
            f.text(p.code);
            f.text(p.desc);
            f.text(p.alpha);
            f.text(p.longdesc);
            f.text(p.group);
            f.flag(p.purchaseAnalysis ? 1 : 0);
            f.amount(p.salesQty[kCurrentPeriod - 1]);
            f.amount(p.salesAmt[kCurrentPeriod - 1]);
            f.amount(ytdQty);
            f.amount(ytdAmt);
            for (const auto& v : p.salesAmt)
                f.amount(v);
            for (const auto& v : p.purchAmt)
                f.amount(v);
            // The base quantity for dead stock, drawn for every product but used for dead stock
            // alone.
            std::int64_t monthly = rng_.between(1, 40);
            for (int k = 0; k < kPeriods; ++k) {
                const Decimal& q = p.salesQty[static_cast<std::size_t>(k)];
                // Repeats over three months in whole units: a base of 5 gives 2, 5 and 7, as the
                // halves are cut off.
                f.amount(p.soldLastYearOnly ? Decimal(monthly * (k % 3 + 1) / 2)
                                            : lastYear(q, p.lastYearPercent, 0));
            }
            for (int k = 0; k < kPeriods; ++k) {
                const Decimal& a = p.salesAmt[static_cast<std::size_t>(k)];
                // The quantity formula must stay the same as above, so that amount equals price
                // times quantity for dead stock.
                f.amount(p.soldLastYearOnly
                             ? (p.price * Decimal(monthly * (k % 3 + 1) / 2)).rounded(2)
                             : lastYear(a, p.lastYearPercent));
            }
            f.endRow();
        }
    }

    // ------------------------------------------------------------ summary

    SampleSummary summary() const {
        SampleSummary s;
        for (const auto& f : files_)
            s.tables.push_back({f->table(), f->rows()});
        s.yearStart = yearStart_;
        s.yearEnd = yearEnd_;
        s.period = kCurrentPeriod;
        s.salesLinesInYear = linesInYear_;
        const Customer& shared = customers_[0];
        s.cases.push_back({"customer and supplier with the same number",
                           "CUSTOMER " + std::to_string(shared.number) + " and SUPPLIER " +
                               std::to_string(suppliers_[0].number)});
        s.cases.push_back({"lower-case product code", std::string("PRODUCT ") + kLowerCaseProduct});
        s.cases.push_back({"products outside the purchase analysis",
                           "PRODUCT FREIGHT and LABOUR (PURCH_ANALYSIS 0)"});
        s.cases.push_back(
            {"product missing from the product file", std::string("PROCODE ") + kMissingProduct});
        // Counted from the same fields that steered the generation, so the report agrees with the
        // files.
        int lapsed = 0, deadStock = 0;
        for (const auto& c : customers_)
            lapsed += c.firstPeriod > kPeriods;
        for (const auto& p : products_)
            deadStock += p.soldLastYearOnly;
        // Lapsed customers fill the end of the number range, so the highest number and the count
        // are enough to find them.
        s.cases.push_back({"customers with sales last year only",
                           std::to_string(lapsed) + ", from CUSTOMER " +
                               std::to_string(customers_.back().number) + " down"});
        s.cases.push_back({"products not sold this year", std::to_string(deadStock)});
        for (const auto& c : cases_) {
            std::string where = c.table + " INHNO " + std::to_string(c.first);
            // Names the first document and how many follow: a count of 4 reads "and 3 more".
            if (c.count > 1)
                where += " and " + std::to_string(c.count - 1) + " more";
            if (!c.detail.empty())
                where += " (" + c.detail + ")";
            s.cases.push_back({c.name, where});
        }
        return s;
    }

    // The single source of random numbers for the whole run.
    Rng rng_;
    Sizes sizes_;
    std::filesystem::path dir_;
    DayNumber yearStart_ = kNoDate, yearEnd_ = kNoDate;
    std::vector<std::unique_ptr<CsvFile>> files_;
    // Not owners: they point into files_.
    CsvFile *inhead_ = nullptr, *inline_ = nullptr, *supphead_ = nullptr, *suppline_ = nullptr;

    // Indexes into this vector serve as product numbers throughout, in lines, favourites, weights
    // and pickers, so after makeProducts() it must not be sorted or shortened.
    std::vector<Product> products_;
    // Runs parallel to products_; zero means the product is not drawn.
    std::vector<std::uint64_t> productWeight_;
    std::vector<Customer> customers_;
    std::set<std::string> names_;
    std::vector<Supplier> suppliers_;
    Picker productPicker_, customerPicker_, supplierPicker_;
    int freightIndex_ = -1, labourIndex_ = -1, promoIndex_ = -1;

    std::array<Recent, 32> recent_{};
    // recentNext_ grows without wrapping and is reduced when used; recentCount_ stops at the size
    // of the ring.
    std::size_t recentNext_ = 0, recentCount_ = 0;

    // Raised before use, so the first number of each series ends in 1.
    std::int32_t salesHeaders_ = 0, invoiceNumbers_ = 0, creditNotes_ = 0;
    std::int32_t supplierHeaders_ = 0, supplierInvoices_ = 0, supplierCredits_ = 0;
    std::int64_t linesInYear_ = 0;
    std::vector<CaseLog> cases_;
};

}  // namespace

// An exact match in lower case; anything else gives no value, leaving the caller to report it.
std::optional<SampleSize> parseSampleSize(std::string_view text) {
    if (text == "small")
        return SampleSize::Small;
    if (text == "medium")
        return SampleSize::Medium;
    if (text == "large")
        return SampleSize::Large;
    return std::nullopt;
}

// Returns the words that parseSampleSize() accepts, so a name can be read back.
std::string_view sampleSizeName(SampleSize size) {
    switch (size) {
        case SampleSize::Small:
            return "small";
        case SampleSize::Medium:
            return "medium";
        case SampleSize::Large:
            return "large";
    }
    return "small";
}

std::span<const SampleTable> sampleTables() {
    return allTables();
}

// An unknown table gives 0, just like a table without rows.
std::int64_t SampleSummary::rows(std::string_view table) const {
    for (const auto& t : tables)
        if (t.table == table)
            return t.rows;
    return 0;
}

SampleSummary writeSampleCompany(const SampleOptions& options, const std::string& dir) {
    std::error_code error;
    // The directory must exist before the Generator is built, as its constructor sets up the
    // files. An existing directory is not an error. The error_code form is used so that the
    // exception can carry the path in its message.
    std::filesystem::create_directories(dir, error);
    if (error)
        throw std::runtime_error("cannot create " + dir + ": " + error.message());
    Generator generator(options, dir);
    return generator.run();
}

// Plain text, one line per table and per special case, built from the summary alone without
// reading the files.
std::string describeSample(const SampleSummary& summary) {
    std::string text = "Financial year " + isoDate(summary.yearStart) + " to " +
                       isoDate(summary.yearEnd) + ", current period " +
                       std::to_string(summary.period) + "\n";
    for (const auto& t : summary.tables)
        text += "  " + t.table + ".csv: " + std::to_string(t.rows) + " rows\n";
    text +=
        "Sales invoice lines dated in the year: " + std::to_string(summary.salesLinesInYear) + "\n";
    for (const auto& c : summary.cases)
        text += "  " + c.name + ": " + c.where + "\n";
    return text;
}

}  // namespace sa::app
