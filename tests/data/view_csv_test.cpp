// Report views, the number-text rule, and CSV import and export.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "company_fixture.h"
#include "data/csv_io.h"
#include "data/view.h"

namespace sa::data {
namespace {

using test::CompanyTest;

// Checks reading through joins and filters and moving tables to and from CSV text, once per store.
// Tests put CSV text into a file in the fixture's folder with write(), load it with importCsv(),
// and then read it through a View or turn it back into text with exported(). A View delivers its
// line in the shared buffers of the primary and joined files, so the tests look there after each
// next().
class ViewCsvTest : public CompanyTest {
  protected:
    std::string write(const std::string& name, const std::string& text) {
        std::string p = folder().file(name);
        // Binary mode keeps the line ends exactly as given. The stream is a temporary and closes
        // at the end of this statement, so the file is complete before its path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::string exported(FileId table) {
        std::ostringstream out;
        exportCsv(table, out);
        return out.str();
    }
};

INSTANTIATE_TEST_SUITE_P(Stores, ViewCsvTest, test::allStores(), test::storeName);

// Needs no company and no store, hence a plain TEST outside the fixture.
TEST(TextAsNumber, BlankOrUnreadableTextCountsAsZero) {
    struct Case {
        const char* text;
        const char* number;
    };
    for (const Case& c : {Case{"", "0"}, Case{"   ", "0"}, Case{"abc", "0"}, Case{"000123", "123"},
                          Case{" 42 ", "42"}, Case{"12.5", "12.5"}, Case{"-3", "-3"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textAsNumber(c.text), Decimal::parse(c.number));
    }
    EXPECT_EQ(compareNumberText(Decimal(5), ""), 1);
    EXPECT_EQ(compareNumberText(Decimal(0), " "), 0);
    EXPECT_EQ(compareNumberText(Decimal(99), "100"), -1);  // as numbers, not as texts
}

TEST_P(ViewCsvTest, AnalysisViewFiltersByYearAndRangeAndKeepsLinesOfMissingCustomers) {
    importCsv(file("CUSTOMER"), write("c.csv", "CUSNO,NAME\n1,One\n2,Two\n10,Ten\n"));
    importCsv(file("ANALYSIS"), write("a.csv",
                                      "EOY,TYPE,SUPCUSNO,PROCODE,QTY_P01\n"
                                      "202406,C,10,B,1.00\n202406,C,2,A,2.00\n202406,C,3,A,3.00\n"
                                      "202306,C,2,A,4.00\n202406,S,2,Z,5.00\n202406,C,1,A,6.00\n"));
    const FieldId CUSNO = field("CUS:CUSNO"), NAME = field("CUS:NAME"), EOY = field("ANS:EOY"),
                  QTY = field("ANS:QTY_P01");
    // A range on the joined customer number, given as text the way a user would enter it. Compared
    // as text, "10" sorts before "2" and the first case would find nothing. No product is
    // imported, yet the lines stay, so a missing joined record does not drop its line.
    struct Case {
        const char* name;
        std::string from, to;
        std::vector<std::string> expected;  // QTY_P01/NAME
    };
    const Case cases[] = {
        {"range 2..10 compares as numbers", "2", "10", {"2.00Two", "5.00Two", "1.00Ten"}},
        // A missing customer counts as number 0, inside a range from blank.
        {"blank start counts as 0", "", "2", {"6.00One", "2.00Two", "5.00Two", "3.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View view({.primary = file("ANALYSIS"),
                   .order = key("ANS:SUPCUS_KEY"),
                   .joins = {CUSNO, field("PRO:PROCODE")},
                   .filter = {equals(EOY, std::string("202406"), 6), atLeast(CUSNO, c.from),
                              atMost(CUSNO, c.to)}});
        std::vector<std::string> got;
        while (view.next() == Result::Ok)
            got.push_back(buffer("ANALYSIS").decimal(QTY).toString() +
                          std::string(buffer("CUSTOMER").text(NAME)));
        EXPECT_EQ(got, c.expected);
        // count() gives the number of lines that pass the filter, even after the view has been
        // read to its end.
        EXPECT_EQ(view.count(), static_cast<std::int64_t>(c.expected.size()));
    }
    // Without the range, customer 3 (no record) still gives its line, blank.
    View all({.primary = file("ANALYSIS"),
              .order = key("ANS:SUPCUS_KEY"),
              .joins = {CUSNO},
              .filter = {equals(EOY, std::string("202406  ")),
                         equals(field("ANS:TYPE"), std::string("C"))}});
    std::vector<std::string> got;
    while (all.next() == Result::Ok)
        got.push_back(std::to_string(buffer("CUSTOMER").number(CUSNO)) + "/" +
                      std::string(buffer("CUSTOMER").text(NAME)));
    EXPECT_EQ(got, (std::vector<std::string>{"1/One", "2/Two", "0/", "10/Ten"}));
    // A join through a field of INLINE is refused when the view is built, before any read.
    EXPECT_THROW(View({.primary = file("ANALYSIS"), .joins = {field("INL:INHNO")}}), DataError);
}

TEST_P(ViewCsvTest, ImportRefusesABadFileWholeNamingLineAndField) {
    struct Case {
        const char* name;
        const char* table;
        std::string csv;
        long line;
        const char* field;
    };
    const Case cases[] = {
        {"unknown column", "CUSTOMER", "CUSNO,NICKNAME\n1,x\n", 1, "NICKNAME"},
        {"text too long", "CUSTOMER", "CUSNO,ID\n1,A\n2,AB\n", 3, "CUS:ID"},
        {"date that does not exist", "INHEAD", "INHNO,DATE\n1,2025-02-28\n2,2025-02-30\n", 3,
         "INH:DATE"},
        {"more places than the field", "INLINE", "INHNO,QTY\n1,1.5\n1,1.234\n", 3, "INL:QTY"},
        {"too large", "INLINE", "INHNO,QTY\n1,100000.00\n", 2, "INL:QTY"},
        {"not a number", "INLINE", "INHNO,QTY\n1,1,5\n", 2, ""},
        {"duplicate in the file", "PRODUCT", "PROCODE,DESC\nA1,x\nB2,y\nA1,z\n", 4, "PRO:PROCODE"},
        {"quoted value across lines keeps the start line", "CUSTOMER",
         "CUSNO,NAME\n1,\"two\nlines\"\nx,y\n", 4, "CUS:CUSNO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = write("bad.csv", c.csv);
        try {
            importCsv(file(c.table), p);
            ADD_FAILURE() << "imported";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.file(), p);
            EXPECT_EQ(error.line(), c.line) << error.what();
            EXPECT_EQ(error.field(), c.field) << error.what();
        }
        // Good lines ahead of the bad one must not remain either. This also leaves the table empty
        // for the next case that uses it.
        EXPECT_EQ(countRecords(file(c.table)), 0);
    }
    // A duplicate of a record already there is refused too.
    importCsv(file("PRODUCT"), write("p.csv", "PROCODE\nA1\n"));
    // B1 is new and comes before the duplicate A1, so the count of 1 below shows that B1 was taken
    // back too.
    EXPECT_THROW(importCsv(file("PRODUCT"), write("p2.csv", "PROCODE\nB1\nA1\n")), ImportError);
    EXPECT_EQ(countRecords(file("PRODUCT")), 1);
}

TEST_P(ViewCsvTest, ExportOfAnImportGivesTheSameValuesInKeyOrder) {
    std::string csv =
        "INHNO,DOCNO,DOCTYPE,CUSNO,DATE,TYPE,READY,SAUPDATED\n"
        "7,1007,I,3,2024-07-01,,1,0\n"
        "2,1002,C,-1,,X,0,1\n";
    importCsv(file("INHEAD"), write("h.csv", csv));
    EXPECT_EQ(exported(file("INHEAD")),
              "INHNO,DOCNO,DOCTYPE,CUSNO,DATE,TYPE,READY,SAUPDATED\n"
              "2,1002,C,-1,,X,0,1\n"
              "7,1007,I,3,2024-07-01,,1,0\n");
    // Columns may come in any order and may be left out; the export uses its own fixed order and
    // writes zero for absent or empty numbers. Decimals get the places of their field, 0.5
    // becoming 0.50, and the code with a leading blank is quoted.
    importCsv(file("SUPPLINE"),
              write("l.csv", "PROCODE,INHNO,PRICE,QTY\n\" lead\",1,-1234.5678,0.5\nzz,1,,\n"));
    std::string out = exported(file("SUPPLINE"));
    EXPECT_EQ(out,
              "INHNO,PROCODE,QTY,PRICE,DISCOUNT,TAX,COST\n"
              "1,\" lead\",0.50,-1234.5678,0.00,0.00,0.00\n"
              "1,zz,0.00,0.0000,0.00,0.00,0.00\n");
    // And back again: the same text.
    CompanyTest::TearDown();
    // The second company starts empty, so the text compared below can only come from the import.
    // TearDown() has been called by hand and runs again when the test ends, so it must stand a
    // second call, and folder() must stay usable after the first.
    openCompany(folder().file("second.db"), {.createIfMissing = true});
    importCsv(file("SUPPLINE"), write("again.csv", out));
    EXPECT_EQ(exported(file("SUPPLINE")), out);
    // Supplier invoice headers without the column are invoices.
    importCsv(file("SUPPHEAD"), write("s.csv", "INHNO\n1\n"));
    EXPECT_EQ(exported(file("SUPPHEAD")),
              "INHNO,DOCNO,SUPNO,DATE,DOCTYPE,READY,PAUPDATED\n"
              "1,0,0,,I,0,0\n");
}

}  // namespace
}  // namespace sa::data
