// What `sa import` lets in: clean text only, and never the same lines twice.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"
#include "platform/core/utf8.h"

namespace {

using sa::test::readFile;
using sa::test::runSa;
using sa::test::TempDir;
using sa::test::writeFile;

// Drops CR and LF so that textFault judges the characters inside the lines of a message or report,
// not the breaks between them.
std::string withoutLineEnds(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch != '\r' && ch != '\n')
            out += ch;
    }
    return out;
}

// Each case gets its own TempDir and so its own company, which keeps a row let in by one case from
// showing up in the export of the next.
TEST(ImportChecks, TextThatIsNotCleanIsRefusedWithFileLineAndField) {
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because the NUL case needs its length given:
        // "A\0B" with length 3 would otherwise end after the A.
        std::string value;  // the NAME of the second customer (line 3)
        std::string why;
    };
    // The bad byte is character 101, past the sixty that a message quotes, so this case shows that
    // a long value is cut even when its fault lies beyond the cut.
    const std::string longLatin1 = std::string(100, 'a') + "\xE9";
    // Positions count from 1, so in "Caf\xE9" the stray byte is character 4, and the message shows
    // it as U+FFFD. C0 AF is a two-byte form of a character that fits in one, and ED A0 80 encodes
    // a surrogate; UTF-8 forbids both. The literal "A\x01" is split before "B" because a hex
    // escape would take the B as another digit.
    for (const auto& c : std::vector<Case>{
             {"Latin-1", "Caf\xE9", "not valid UTF-8 at character 4: \"Caf\xEF\xBF\xBD\""},
             {"NUL", std::string("A\0B", 3), "a NUL character (U+0000) at character 2"},
             {"control",
              "A\x01"
              "B",
              "a control character (U+0001) at character 2"},
             {"escape", "A\x1B[2J", "a control character (U+001B) at character 2"},
             {"overlong", "\xC0\xAF", "not valid UTF-8 at character 1"},
             {"surrogate", "\xED\xA0\x80", "not valid UTF-8 at character 1"},
             {"long", longLatin1, "\"" + std::string(60, 'a') + "\"..."},
         }) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("c.csv"), "CUSNO,NAME\n1,Acme\n2,\"" + c.value + "\"\n");
        auto r = runSa({"--db", dir.file("co.db"), "import", "CUSTOMER", dir.file("c.csv")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(dir.file("c.csv") + ", line 3, field CUS:NAME: "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        // The message quotes the refused value, so it must itself be free of raw bytes and escapes
        // that could upset a terminal or a log.
        EXPECT_FALSE(sa::textFault(withoutLineEnds(r.err)).has_value()) << "a clean message";
        // Acme stands before the bad line, so its absence shows that rows read ahead of the fault
        // are not kept.
        EXPECT_EQ(runSa({"--db", dir.file("co.db"), "export", "CUSTOMER"}).out.find("Acme"),
                  std::string::npos)
            << "nothing of the file is imported";
    }
    TempDir dir;
    // A tab, a two-byte and a three-byte character all pass: the check does not refuse every
    // control character or everything outside ASCII.
    writeFile(dir.file("c.csv"), "CUSNO,NAME\n1,\"Tab\there, caf\xC3\xA9 \xE2\x82\xAC\"\n");
    auto clean = runSa({"--db", dir.file("co.db"), "import", "CUSTOMER", dir.file("c.csv")});
    EXPECT_EQ(clean.status, 0) << clean.err;
}

TEST(ImportChecks, AValueTooLongIsQuotedToSixtyCharacters) {
    TempDir dir;
    writeFile(dir.file("c.csv"), "CUSNO,BALANCE_1\n1," + std::string(200, '9') + "\n");
    auto r = runSa({"--db", dir.file("co.db"), "import", "CUSTOMER", dir.file("c.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"" + std::string(60, '9') + "\"..."), std::string::npos) << r.err;
    // The search above proves at least sixty digits are quoted; finding no run of 61 proves there
    // are no more.
    EXPECT_EQ(r.err.find(std::string(61, '9')), std::string::npos) << r.err;
}

TEST(ImportChecks, TheSameLinesImportedTwiceAreRefused) {
    struct Case {
        const char* table;
        const char* header;
    };
    for (const auto& c : std::vector<Case>{{"INLINE", "INHNO,PROCODE,QTY,PRICE"},
                                           {"SUPPLINE", "INHNO,PROCODE,QTY,PRICE"}}) {
        SCOPED_TRACE(c.table);
        TempDir dir;
        // The steps below share this company and build on one another, so their order matters.
        const std::string db = dir.file("co.db");
        // Two equal lines in one file are two lines of one invoice: kept.
        writeFile(dir.file("a.csv"),
                  std::string(c.header) + "\n1,P1,2.00,3.00\n1,P1,2.00,3.00\n2,P2,1.00,5.00\n");
        auto first = runSa({"--db", db, "import", c.table, dir.file("a.csv")});
        ASSERT_EQ(first.status, 0) << first.err;
        // The state after the first import, against which the refused imports are compared further
        // down.
        std::string once = runSa({"--db", db, "export", c.table}).out;

        // A file whose third line was imported before: refused at that line.
        writeFile(dir.file("b.csv"), std::string(c.header) + "\n3,P3,1.00,1.00\n2,P2,1.00,5.00\n");
        auto again = runSa({"--db", db, "import", c.table, dir.file("b.csv")});
        EXPECT_EQ(again.status, 1);
        EXPECT_NE(again.err.find(dir.file("b.csv") +
                                 ", line 3: every field equals a record "
                                 "already in " +
                                 c.table),
                  std::string::npos)
            << again.err;
        auto twice = runSa({"--db", db, "import", c.table, dir.file("a.csv")});
        EXPECT_EQ(twice.status, 1);
        EXPECT_NE(twice.err.find(dir.file("a.csv") + ", line 2: "), std::string::npos) << twice.err;
        // An unchanged export shows that the refused a.csv added nothing and that the new P3 row
        // of b.csv was not kept either.
        EXPECT_EQ(runSa({"--db", db, "export", c.table}).out, once);

        // A line differing in one field is not the same line.
        writeFile(dir.file("c.csv"), std::string(c.header) + "\n2,P2,1.00,5.01\n");
        EXPECT_EQ(runSa({"--db", db, "import", c.table, dir.file("c.csv")}).status, 0);

        // The option lets the same file in again whole: all 3 rows count, the two equal ones
        // included.
        auto allowed =
            runSa({"--db", db, "import", c.table, dir.file("a.csv"), "--allow-duplicates"});
        EXPECT_EQ(allowed.status, 0) << allowed.err;
        EXPECT_NE(allowed.err.find("3 records imported"), std::string::npos) << allowed.err;
    }
}

// A name that got into a company before imports were checked (an older
// company, another program) prints as U+FFFD: every format is written and
// the XML stays well-formed.
TEST(ImportChecks, ABadStringAlreadyInTheCompanyNeverFailsAReport) {
    TempDir dir;
    std::string db = sa::test::makePostedCompany(dir.path(), "c.db", "small");
    // Writes through the sqlite3 tool, since sa import would refuse these bytes. The cast stores
    // them unchecked: "Ca", then E9, 01 and 1B. There is no WHERE, so every customer gets the name
    // and a report cannot miss it.
    ASSERT_EQ(std::system(("sqlite3 '" + db +
                           "' \"UPDATE CUSTOMER SET NAME = CAST(X'4361E9011B' AS TEXT)\"")
                              .c_str()),
              0);
    for (const char* format : {"pdf", "xml", "text", "html", "xlsx", "csv"}) {
        SCOPED_TRACE(format);
        std::string out = dir.file(std::string("ca.") + format);
        auto r = runSa({"--db", db, "--today", "2024-03-07", "report", "customer-analysis",
                        "--format", format, "--out", out});
        EXPECT_EQ(r.status, 0) << r.err;
        // These two formats are read back as plain text; for the others the exit status is the
        // whole check.
        if (std::string(format) == "xml" || std::string(format) == "text") {
            std::string text = readFile(out);
            // One U+FFFD stands for each of the three bad bytes; they are not merged into one or
            // dropped.
            EXPECT_NE(text.find("Ca\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos);
            EXPECT_FALSE(sa::textFault(withoutLineEnds(text)).has_value());
        }
    }
}

}  // namespace
