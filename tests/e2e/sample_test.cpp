// `sa sample`: the sample company's files as `sa import` reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>

#include "e2e/run_sa.h"
#include "platform/core/decimal.h"
#include "support/csv.h"
#include "support/files.h"

namespace {

using sa::Decimal;
using sa::test::runSa;
using sa::test::TempDir;

// Runs the sample generator into temporary folders and judges the CSV files it leaves there: their
// names, columns and value forms, the cases they must contain, and whether the totals in the
// master records agree with the invoices. A test first calls sample() and asserts its status, then
// reads the tables through Company, which parses each file when it is first asked for. masters()
// gathers the numbers, codes and year limits that the invoice checks look up. The last test feeds
// the same files to the import and counts what comes back.
const std::vector<std::string> kTables = {"CONTROL",  "CUSGROUP", "SUPGROUP", "PROGROUP",
                                          "CUSTOMER", "SUPPLIER", "PRODUCT",  "INHEAD",
                                          "INLINE",   "SUPPHEAD", "SUPPLINE"};

using ::sa::test::readFile;

// A CSV file: quoted fields may hold commas and doubled quotes.
struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    // Finds a column by its header name, so the tests do not depend on column order. An unknown
    // name throws and fails the test instead of reading a wrong cell.
    std::size_t col(const std::string& name) const {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i] == name)
                return i;
        throw std::runtime_error("no column " + name);
    }
};

// Splits the parsed rows into the header, which is the first row, and the records after it. Empty
// text gives a Csv with neither.
Csv parseCsv(const std::string& text) {
    Csv csv;
    std::vector<std::vector<std::string>> rows = sa::test::readCsv(text);
    if (rows.empty())
        return csv;
    csv.header = std::move(rows[0]);
    // Starts at the second row, which is valid only because the empty case has returned above.
    csv.rows.assign(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end()));
    return csv;
}

class Company {
  public:
    explicit Company(const std::string& dir) : dir_(dir) {}
    // Parses a table's file on first use and keeps it. A std::map does not move its elements when
    // others are added, so references to several tables can be held at once while more are loaded.
    // They last as long as the Company does. The file must exist before the first access, as later
    // changes to it are not seen.
    const Csv& operator[](const std::string& table) {
        auto it = tables_.find(table);
        if (it == tables_.end())
            it = tables_.emplace(table, parseCsv(readFile(dir_ + "/" + table + ".csv"))).first;
        return it->second;
    }

  private:
    std::string dir_;
    std::map<std::string, Csv> tables_;
};

// Returns the result unchecked: callers assert the status before they read files from `dir`.
sa::test::SaResult sample(const std::string& size, const std::string& seed,
                          const std::string& dir) {
    return runSa({"sample", "--size", size, "--seed", seed, "--dir", dir});
}

TEST(Sample, SameSeedGivesTheSameFiles) {
    TempDir a, b;
    ASSERT_EQ(sample("small", "42", a.path()).status, 0);
    auto second = sample("small", "42", b.path());
    ASSERT_EQ(second.status, 0) << second.err;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(a.path()))
        names.insert(entry.path().filename().string());
    std::set<std::string> expected;
    for (const auto& t : kTables)
        expected.insert(t + ".csv");
    // Comparing whole sets catches a missing table as well as an extra file.
    EXPECT_EQ(names, expected) << "no temporary file is left behind";
    for (const auto& t : kTables) {
        SCOPED_TRACE(t);
        std::string first = readFile(a.file(t + ".csv"));
        // Two empty files would compare equal, so emptiness is ruled out first.
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first, readFile(b.file(t + ".csv")));
    }
}

TEST(Sample, OtherSeedGivesOtherInvoices) {
    TempDir a, b;
    ASSERT_EQ(sample("small", "42", a.path()).status, 0);
    ASSERT_EQ(sample("small", "43", b.path()).status, 0);
    // One invoice table and one master table stand for the data that depends on the seed.
    EXPECT_NE(readFile(a.file("INLINE.csv")), readFile(b.file("INLINE.csv")));
    EXPECT_NE(readFile(a.file("CUSTOMER.csv")), readFile(b.file("CUSTOMER.csv")));
    // The company itself does not change with the seed.
    EXPECT_EQ(readFile(a.file("CONTROL.csv")), readFile(b.file("CONTROL.csv")));
}

TEST(Sample, BadArgumentsExitTwo) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // Each case breaks one thing: a size that does not exist, no --dir at all, and a seed that is
    // not a number.
    for (const auto& c : std::vector<Case>{
             {"unknown size", {"sample", "--size", "huge", "--dir", dir.path()}},
             {"no folder", {"sample", "--size", "small"}},
             {"seed not a number", {"sample", "--seed", "abc", "--dir", dir.path()}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runSa(c.args).status, 2);
    }
    // The refused runs that did name the folder must have stopped before creating any file in it.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Every file has the declared columns; every value has its type's form.
TEST(Sample, FilesHaveTheImportFormat) {
    TempDir dir;
    ASSERT_EQ(sample("small", "5", dir.path()).status, 0);
    Company company(dir.path());
    const std::regex isoDate(R"(\d{4}-\d{2}-\d{2})");
    // Two to eight digits after the point. regex_match wants the whole cell to fit, so 1.50 passes
    // while 1.5 and 12 fail.
    const std::regex decimal(R"(-?\d+\.\d{2,8})");
    const std::regex integer(R"(-?\d+)");
    // What one table must show. The three lists name only some of its columns, while `columns` is
    // the exact width of its header.
    struct Expect {
        const char* table;
        std::vector<std::string> dates, decimals, integers;
        std::size_t columns;
    };
    for (const auto& e : std::vector<Expect>{
             {"CONTROL",
              {"SYSDATE", "EOMDATE", "YEARSTART", "YEAREND"},
              {"TY_SALES_NET", "MTD_PURCH_COP"},
              {"PERIOD"},
              26},
             {"CUSTOMER",
              {},
              {"BALANCE_1", "YTDAMT", "LYRAMT", "AMT_P01", "NET_P12", "LY_QTY_P06", "LY_AMT_P12",
               "MTDQTY", "YTDQTY"},
              {"CUSNO"},
              13 + 48},
             {"SUPPLIER",
              {},
              {"BALANCE_4", "NET_P01", "LY_QTY_P12", "LY_AMT_P01"},
              {"SUPNO"},
              9 + 36},
             {"PRODUCT",
              {},
              {"MTDQTY_SALES", "YTDAMT_SALES", "SALES_AMT_P12", "PURCH_AMT_P01", "LY_SALES_QTY_P01",
               "LY_SALES_AMT_P12"},
              {"PURCH_ANALYSIS"},
              10 + 48},
             {"INHEAD", {"DATE"}, {}, {"INHNO", "DOCNO", "CUSNO", "READY", "SAUPDATED"}, 8},
             {"INLINE", {}, {"QTY", "PRICE", "DISCOUNT", "TAX", "COST"}, {"INHNO"}, 7},
             {"SUPPHEAD", {"DATE"}, {}, {"INHNO", "DOCNO", "SUPNO", "READY", "PAUPDATED"}, 7},
             {"SUPPLINE", {}, {"QTY", "PRICE", "DISCOUNT", "TAX", "COST"}, {"INHNO"}, 7}}) {
        SCOPED_TRACE(e.table);
        const Csv& csv = company[e.table];
        EXPECT_EQ(csv.header.size(), e.columns);
        // Without this, a table that has no records would pass, since the loop below would check
        // nothing.
        ASSERT_FALSE(csv.rows.empty());
        for (const auto& row : csv.rows) {
            // Stops before the cells are read: col() gives a position in the header, which a
            // shorter row would not have.
            ASSERT_EQ(row.size(), csv.header.size());
            for (const auto& c : e.dates)
                EXPECT_TRUE(std::regex_match(row[csv.col(c)], isoDate)) << c << row[csv.col(c)];
            for (const auto& c : e.decimals)
                EXPECT_TRUE(std::regex_match(row[csv.col(c)], decimal)) << c << row[csv.col(c)];
            for (const auto& c : e.integers)
                EXPECT_TRUE(std::regex_match(row[csv.col(c)], integer)) << c << row[csv.col(c)];
        }
    }
    // For these three tables the exact order of the columns is checked as well, not just their
    // number.
    EXPECT_EQ(company["INHEAD"].header,
              (std::vector<std::string>{"INHNO", "DOCNO", "DOCTYPE", "CUSNO", "DATE", "TYPE",
                                        "READY", "SAUPDATED"}));
    EXPECT_EQ(company["SUPPHEAD"].header,
              (std::vector<std::string>{"INHNO", "DOCNO", "DOCTYPE", "SUPNO", "DATE", "READY",
                                        "PAUPDATED"}));
    EXPECT_EQ(
        company["INLINE"].header,
        (std::vector<std::string>{"INHNO", "PROCODE", "QTY", "PRICE", "DISCOUNT", "TAX", "COST"}));
}

// What the invoice checks need from the master tables. The dates stay as YYYY-MM-DD text, and
// outsidePurchases is a subset of products.
struct Sales {
    std::set<std::string> customers, suppliers, products, outsidePurchases;
    std::string yearStart, yearEnd;
};

// Takes the Company by non-const reference because looking a table up may load it.
Sales masters(Company& company) {
    Sales s;
    const Csv& control = company["CONTROL"];
    // at(0) throws if CONTROL has no record, so the test fails here and not later on empty dates.
    s.yearStart = control.rows.at(0)[control.col("YEARSTART")];
    s.yearEnd = control.rows.at(0)[control.col("YEAREND")];
    for (const auto& r : company["CUSTOMER"].rows)
        s.customers.insert(r[company["CUSTOMER"].col("CUSNO")]);
    for (const auto& r : company["SUPPLIER"].rows)
        s.suppliers.insert(r[company["SUPPLIER"].col("SUPNO")]);
    const Csv& product = company["PRODUCT"];
    for (const auto& r : product.rows) {
        s.products.insert(r[product.col("PROCODE")]);
        // A product with "0" here goes into both sets: it exists, but is marked as left out of the
        // purchase analysis.
        if (r[product.col("PURCH_ANALYSIS")] == "0")
            s.outsidePurchases.insert(r[product.col("PROCODE")]);
    }
    return s;
}

// The cases that the posting and the reports must meet, in the small company
// of several seeds.
TEST(Sample, HoldsTheCasesThatMatter) {
    // Several seeds, because a case present under one seed could be absent under another.
    for (const char* seed : {"1", "2", "99"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        TempDir dir;
        ASSERT_EQ(sample("small", seed, dir.path()).status, 0);
        Company company(dir.path());
        Sales s = masters(company);
        EXPECT_EQ(s.yearStart, "2025-07-01");
        EXPECT_EQ(s.yearEnd, "2026-06-30");

        const Csv& head = company["INHEAD"];
        // The pointers lead into the rows that `company` holds, so the map must not outlive it.
        std::map<std::string, const std::vector<std::string>*> headers;
        int credits = 0, before = 0, after = 0, notReady = 0, posted = 0;
        for (const auto& h : head.rows) {
            // emplace does not insert a key that is already there, and its `second` is then false,
            // which is how a repeated INHNO shows up.
            EXPECT_TRUE(headers.emplace(h[head.col("INHNO")], &h).second) << "INHNO unique";
            EXPECT_TRUE(s.customers.count(h[head.col("CUSNO")])) << "every customer exists";
            // Each comparison adds 0 or 1. Every DOCTYPE other than "I" counts as a credit.
            credits += h[head.col("DOCTYPE")] != "I";
            // ISO dates sort as text in date order, so plain string comparison works: "2025-06-30"
            // is before "2025-07-01". A document dated on either limit counts as inside the year.
            before += h[head.col("DATE")] < s.yearStart;
            after += h[head.col("DATE")] > s.yearEnd;
            notReady += h[head.col("READY")] == "0";
            posted += h[head.col("SAUPDATED")] != "0";
        }
        EXPECT_GT(credits, 0);
        EXPECT_GT(before, 0);
        EXPECT_GT(after, 0);
        EXPECT_GT(notReady, 0);
        EXPECT_EQ(posted, 0) << "nothing is posted yet";

        const Csv& lines = company["INLINE"];
        std::set<std::pair<std::string, std::string>> seen;
        // These start false and turn true once any line shows the case. They are checked after the
        // loop, since a single line is enough.
        bool missing = false, twice = false, lowerCase = false;
        for (const auto& l : lines.rows) {
            const std::string& inhno = l[lines.col("INHNO")];
            const std::string& code = l[lines.col("PROCODE")];
            EXPECT_TRUE(headers.count(inhno)) << "every line has its header";
            // A line may name a product that PRODUCT does not hold. That is one of the wanted
            // cases, not an error in the data.
            missing = missing || !s.products.count(code);
            // The pair of invoice and product fails to insert the second time it turns up, which
            // marks two lines of one product on one invoice. The same product on different
            // invoices does not count.
            twice = twice || !seen.emplace(inhno, code).second;
            // The code must also exist in PRODUCT, so that a missing product cannot stand in for a
            // lower-case one that was sold.
            lowerCase = lowerCase ||
                        (s.products.count(code) &&
                         code.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos);
            // Margins are sensible: a line costs less than it sells for.
            Decimal net =
                Decimal::parse(l[lines.col("QTY")]) * Decimal::parse(l[lines.col("PRICE")]) -
                Decimal::parse(l[lines.col("DISCOUNT")]);
            // COST is compared with the net of the whole line, not with the unit price. With QTY
            // 3, PRICE 10.00 and DISCOUNT 2.00 the net is 28.00, and COST must be strictly below
            // that.
            EXPECT_LT(Decimal::parse(l[lines.col("COST")]), net) << inhno << " " << code;
            // Holds for credit notes as well: their lines carry positive quantities, and the sign
            // comes from the header's DOCTYPE.
            EXPECT_GT(Decimal::parse(l[lines.col("QTY")]), Decimal(0));
        }
        EXPECT_TRUE(missing) << "a line for a missing product";
        EXPECT_TRUE(twice) << "two lines of one product on one invoice";
        EXPECT_TRUE(lowerCase) << "a lower-case product code sold";

        std::set<std::string> shared;
        for (const auto& n : s.customers)
            if (s.suppliers.count(n))
                shared.insert(n);
        // Stops here when no number is shared, because the check on sharedDocs further down could
        // then only fail as well.
        ASSERT_FALSE(shared.empty()) << "a customer and a supplier with the same number";
        EXPECT_FALSE(s.outsidePurchases.empty());

        const Csv& shd = company["SUPPHEAD"];
        std::set<std::string> sharedDocs;
        int supplierCredits = 0, supplierNotReady = 0, supplierAfter = 0;
        for (const auto& h : shd.rows) {
            EXPECT_TRUE(s.suppliers.count(h[shd.col("SUPNO")]));
            // Collects the supplier documents of the shared numbers. A number in both master
            // tables is not enough: it must also have supplier invoices.
            if (shared.count(h[shd.col("SUPNO")]))
                sharedDocs.insert(h[shd.col("INHNO")]);
            supplierCredits += h[shd.col("DOCTYPE")] != "I";
            supplierNotReady += h[shd.col("READY")] == "0";
            supplierAfter += h[shd.col("DATE")] > s.yearEnd;
        }
        EXPECT_FALSE(sharedDocs.empty()) << "the shared number buys from us and sells to us";
        EXPECT_GT(supplierCredits, 0);
        EXPECT_GT(supplierNotReady, 0);
        EXPECT_GT(supplierAfter, 0);
        const Csv& snl = company["SUPPLINE"];
        bool outside = false;
        // A purchase line must use one of the products marked "0" in PURCH_ANALYSIS; otherwise
        // that mark would never be put to use in the sample.
        for (const auto& l : snl.rows)
            outside = outside || s.outsidePurchases.count(l[snl.col("PROCODE")]);
        EXPECT_TRUE(outside) << "a supplier line outside the purchase analysis";
    }
}

// The customer and product records hold what the ready invoices of the year
// add up to, as the invoicing side keeps them.
TEST(Sample, MasterTotalsMatchTheInvoices) {
    TempDir dir;
    ASSERT_EQ(sample("small", "11", dir.path()).status, 0);
    Company company(dir.path());
    Sales s = masters(company);
    const Csv& head = company["INHEAD"];
    std::map<std::string, int> sign;  // INHNO -> +1 / -1 for booked documents
    std::map<std::string, std::string> customerOf;
    for (const auto& h : head.rows) {
        const std::string& date = h[head.col("DATE")];
        // Both limits belong to the year. A document outside it, or one not ready, gets no entry
        // in `sign`, and that is what leaves its lines out of the sums below.
        if (date < s.yearStart || date > s.yearEnd || h[head.col("READY")] != "1")
            continue;
        // Amounts on credit notes are positive, so any DOCTYPE other than "I" is turned into a
        // subtraction here.
        sign[h[head.col("INHNO")]] = h[head.col("DOCTYPE")] == "I" ? 1 : -1;
        customerOf[h[head.col("INHNO")]] = h[head.col("CUSNO")];
    }
    std::map<std::string, Decimal> byCustomer, byProduct;
    const Csv& lines = company["INLINE"];
    for (const auto& l : lines.rows) {
        // Uses find, since indexing the map would add an entry of 0 for each skipped document.
        auto it = sign.find(l[lines.col("INHNO")]);
        if (it == sign.end())
            continue;
        // Each line is rounded to cents before it is added, and the order matters: two lines of
        // 1.004 give 1.00 + 1.00 = 2.00, while rounding their sum of 2.008 would give 2.01.
        Decimal net = (Decimal::parse(l[lines.col("QTY")]) * Decimal::parse(l[lines.col("PRICE")]) -
                       Decimal::parse(l[lines.col("DISCOUNT")]))
                          .rounded(2);
        byCustomer[customerOf[it->first]] += Decimal(it->second) * net;
        // A code that PRODUCT lacks gets a sum of its own here, which is never compared, because
        // the final loop runs over the product records.
        byProduct[l[lines.col("PROCODE")]] += Decimal(it->second) * net;
    }
    // Adds up the twelve monthly columns whose names begin with `stem`. The month is written with
    // two digits, so "NET_P" and 3 read the column NET_P03.
    auto yearOf = [](const Csv& csv, const std::vector<std::string>& row, const std::string& stem) {
        Decimal sum;
        for (int k = 1; k <= 12; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%02d", stem.c_str(), k);
            sum += Decimal::parse(row[csv.col(name)]);
        }
        return sum;
    };
    const Csv& customer = company["CUSTOMER"];
    for (const auto& r : customer.rows) {
        SCOPED_TRACE("customer " + r[customer.col("CUSNO")]);
        // Customers without booked documents are checked too: indexing the map gives them a fresh
        // Decimal, and their months must add up to that.
        EXPECT_EQ(yearOf(customer, r, "NET_P"), byCustomer[r[customer.col("CUSNO")]]);
        // NET_P is held against the invoices, while AMT_P is held against the record's own yearly
        // total; the two series are checked separately.
        EXPECT_EQ(yearOf(customer, r, "AMT_P"), Decimal::parse(r[customer.col("YTDAMT")]));
        EXPECT_EQ(yearOf(customer, r, "LY_AMT_P"), Decimal::parse(r[customer.col("LYRAMT")]));
    }
    const Csv& product = company["PRODUCT"];
    for (const auto& r : product.rows) {
        SCOPED_TRACE("product " + r[product.col("PROCODE")]);
        // Products are the other way round from customers: here the AMT series is the one that
        // must equal the sum of net lines.
        EXPECT_EQ(yearOf(product, r, "SALES_AMT_P"), byProduct[r[product.col("PROCODE")]]);
        EXPECT_EQ(yearOf(product, r, "SALES_AMT_P"),
                  Decimal::parse(r[product.col("YTDAMT_SALES")]));
        // The current month is the last of the year, so the month-to-date amount must equal period
        // 12.
        EXPECT_EQ(Decimal::parse(r[product.col("SALES_AMT_P12")]),
                  Decimal::parse(r[product.col("MTDAMT_SALES")]));
    }
}

// Medium: a few thousand invoices; its sales lines of the year are exact.
TEST(Sample, MediumHasAFewThousandInvoices) {
    TempDir dir;
    auto result = sample("medium", "3", dir.path());
    ASSERT_EQ(result.status, 0) << result.err;
    Company company(dir.path());
    Sales s = masters(company);
    const Csv& head = company["INHEAD"];
    // The range covers every header, including credit notes and documents outside the year, so it
    // is wider than the exact line count below.
    EXPECT_GE(head.rows.size(), 2000u);
    EXPECT_LE(head.rows.size(), 9000u);
    std::set<std::string> invoicesOfTheYear;
    for (const auto& h : head.rows) {
        const std::string& date = h[head.col("DATE")];
        // READY is not looked at: invoices of the year that are not ready count towards the 12000
        // lines as well.
        if (date >= s.yearStart && date <= s.yearEnd && h[head.col("DOCTYPE")] == "I")
            invoicesOfTheYear.insert(h[head.col("INHNO")]);
    }
    std::size_t lines = 0;
    const Csv& inl = company["INLINE"];
    // count() on a set is 0 or 1, so this adds one for each line whose invoice is in the set.
    // Lines of credit notes and of other years add nothing.
    for (const auto& l : inl.rows)
        lines += invoicesOfTheYear.count(l[inl.col("INHNO")]);
    EXPECT_EQ(lines, 12000u);
    // The printed summary must agree with what was just counted in the files.
    EXPECT_NE(result.out.find("Sales invoice lines dated in the year: 12000"), std::string::npos);
    // Repeat buyers: the biggest customer has many more invoices than the median one.
    std::map<std::string, int> perCustomer;
    // Counts every document of a customer, credit notes included. Customers without any do not
    // appear, so they do not pull the median down.
    for (const auto& h : head.rows)
        ++perCustomer[h[head.col("CUSNO")]];
    std::vector<int> counts;
    for (const auto& [number, count] : perCustomer)
        counts.push_back(count);
    std::sort(counts.begin(), counts.end());
    // After the sort the last entry is the largest and the one at size / 2 is the median, or the
    // upper of the two middle ones for an even number. With a median of 5, the biggest customer
    // needs more than 100 documents.
    EXPECT_GT(counts.back(), 20 * counts[counts.size() / 2]);
}

}  // namespace

namespace {

// The files are what `sa import` takes: every table imports whole, and its
// export gives back as many records.
TEST(Sample, ImportsIntoACompany) {
    TempDir dir;
    ASSERT_EQ(sample("small", "21", dir.path()).status, 0);
    const std::string db = dir.file("company.db");
    // One database takes all the tables in turn, in the order of kTables: the master tables come
    // before the invoices, and headers before their lines.
    for (const auto& t : kTables) {
        SCOPED_TRACE(t);
        auto imported = runSa({"--db", db, "import", t, dir.file(t + ".csv")});
        ASSERT_EQ(imported.status, 0) << imported.err;
        auto exported = runSa({"--db", db, "export", t});
        ASSERT_EQ(exported.status, 0) << exported.err;
        // Only the number of records is compared; the exported values are not looked at here.
        EXPECT_EQ(parseCsv(exported.out).rows.size(),
                  parseCsv(readFile(dir.file(t + ".csv"))).rows.size());
    }
}

}  // namespace
