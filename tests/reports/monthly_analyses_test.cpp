// The three monthly analyses (product by customer, supplier by product,
// customer by product) on a small posted company: every printed row, group
// header and footer worked out here from the records, for each choice and
// year; the messages of missing records; a read error part-way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "reports/fixture.h"
#include "reports/rpt_customer_product_monthly.h"
#include "reports/rpt_product_customer_monthly.h"
#include "reports/rpt_supplier_product_monthly.h"

namespace sa::reports::test {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using window::Button;
using window::Script;
using window::ScriptedBackend;
using Values = std::map<std::string, std::string>;

// An analysis row: amount of period p = seed * 10 + p, quantity = seed + p,
// unless the amounts are given.
struct Row {
    const char* eoy;
    const char* type;
    int number;
    const char* product;
    const char* group;
    // Seed 2 gives amounts 21 to 32, which add up to 318, and quantities 3 to 14, which add up to
    // 102. Different seeds keep the rows apart, so a figure taken from the wrong row shows up in
    // the comparison.
    int seed;
    bool zeroAmounts = false;  // amounts that cancel out, quantities kept
    Decimal amt(int p) const {
        // Periods 1 and 2 hold 10 and -10 and the rest zero, so the row has amounts in it although
        // its year sums to exactly zero. The quantities stay non-zero, which lets the tests see
        // that expectedBands() drops a row on its amount sum alone, even when quantities are
        // printed.
        if (zeroAmounts)
            return p == 1 ? Decimal(10) : p == 2 ? Decimal(-10) : Decimal{};
        return Decimal(seed * 10 + p);
    }
    Decimal qty(int p) const { return Decimal(seed + p); }
};

// The order of the list matters: expectedBands() sorts it stably, so two rows with the same sort
// value come out as written here. The rows for customer 200 and BOLT are such a pair, with the
// blank group first and RETL second.
const std::vector<Row>& rows() {
    static const std::vector<Row> list = {
        {"202606", "C", 7, "BOLT", "", 1},       {"202606", "C", 200, "BOLT", "", 2},
        {"202606", "C", 200, "NUT", "", 3},      {"202606", "C", 300, "BOLT", "", 4},
        {"202606", "C", 400, "NUT", "", 5},      {"202606", "C", 500, "BOLT", "", 6},
        {"202606", "C", 4242, "NUT", "", 7},      // no such customer
        {"202606", "C", 7, "GONE", "", 8},        // no such product
        {"202606", "C", 200, "BOLT", "RETL", 9},  // the customer changed group
        {"202606", "C", 7, "NUT", "", 1, true},   // quantities, amounts summing to 0
        {"202506", "C", 7, "BOLT", "", 10},       // an older year
        {"202606", "S", 200, "BOLT", "", 11},     // a supplier with a customer's number
        {"202606", "S", 900, "NUT", "", 12},     {"202606", "S", 900, "GONE", "", 13},
        {"202606", "C", 100, "oil", "", 14},
    };
    return list;
}

struct Party {
    int number;
    const char* name;
    const char* alpha;
    // For example, 70 gives amounts 71 to 82 with a total of 918. The quantities do not depend on
    // it and total 78 for every party.
    int lyBase;  // last year's amount of period p: lyBase + p; quantity: p
};

// The entries differ in how they sort and what they print: two share ACME, one has a blank alpha
// code and comes first, "lowco" falls outside the default range, and customer 600 has last year's
// figures but no analysis rows. Customer 4242 is left out on purpose, because rows() refers to it
// as a missing record.
const std::vector<Party>& customers() {
    static const std::vector<Party> list = {
        {7, "Seven Works", "SEVEN", 70},  {200, "Acme Builders", "ACME", 20},
        {300, "Acme Shared", "ACME", 30}, {400, "Blank Alpha", "", 40},
        {500, "Lower Co", "lowco", 50},   {600, "Last Year Only", "LYONL", 60},
        {100, "Oil Buyer", "OILB", 10},
    };
    return list;
}

// Number 200 is also a customer, so only the row type tells the two apart. By alpha code NINE
// comes before STEEL, so the groups print in the opposite order to this list.
const std::vector<Party>& suppliers() {
    static const std::vector<Party> list = {{200, "Two Hundred Steel", "STEEL", 25},
                                            {900, "Nine Supplies", "NINE", 90}};
    return list;
}

struct Product {
    const char* code;
    const char* description;
    const char* alpha;
    int lyBase;
};

// GONE must not be added here, since the tests for missing products rely on it. The lower-case
// "oil" sorts after the upper-case codes, and the product view still includes it.
const std::vector<Product>& products() {
    static const std::vector<Product> list = {{"BOLT", "Bolt 10 mm", "BOLTS", 100},
                                              {"NUT", "Nut 5 mm", "NUTS", 200},
                                              {"oil", "Oil can", "OIL", 300}};
    return list;
}

class MonthlyAnalyses : public ReportCompany {
  protected:
    // Builds the company that the expected bands are worked out from: control record, two periods,
    // masters and analysis rows. Tests that need it again run TearDown() and SetUp() first, so
    // that the same records are not inserted twice. An empty date argument leaves that control
    // date as clear() left it.
    void make(const char* yearStart = "2025-07-01", const char* yearEnd = "2026-06-30") {
        data::Buffer& ctl = data::buffer("CONTROL");
        ctl.clear();
        ctl.setText(data::field("CTL:CONAME"), "Fixture Hardware Ltd");
        ctl.setByte(data::field("CTL:PERIOD"), 3);
        ctl.setDate(data::field("CTL:SYSDATE"), dayNumber(2026, 3, 31));
        if (*yearStart)
            ctl.setDate(data::field("CTL:YEARSTART"), parseDate(yearStart));
        if (*yearEnd)
            ctl.setDate(data::field("CTL:YEAREND"), parseDate(yearEnd));
        insertOrFail(ctl);
        // These are the two years that rows() uses. 202606 has to stay the latest, because the
        // cases that leave the year to its default expect that year's rows.
        writePeriod("202506");
        writePeriod("202606");
        for (const Party& c : customers())
            party("CUSTOMER", "CUS", "CUSNO", "LY_AMT", "LY_QTY", c);
        for (const Party& s : suppliers())
            party("SUPPLIER", "SUP", "SUPNO", "LY_AMT", "LY_QTY", s);
        for (const Product& p : products()) {
            data::Buffer& b = data::buffer("PRODUCT");
            // The record is cleared on each pass so that values set for the previous product
            // cannot carry over into this one.
            b.clear();
            b.setText(data::field("PRO:PROCODE"), p.code);
            b.setText(data::field("PRO:LONGDESC"), p.description);
            b.setText(data::field("PRO:ALPHA"), p.alpha);
            for (int k = 1; k <= 12; ++k) {
                b.setDecimal(data::field(bucketName("PRO", "LY_SALES_AMT", k)),
                             Decimal(p.lyBase + k));
                b.setDecimal(data::field(bucketName("PRO", "LY_SALES_QTY", k)), Decimal(k));
            }
            insertOrFail(b);
        }
        // Rows go in whether or not their customer, supplier or product exists, which is how 4242
        // and GONE end up as references without a master record.
        for (const Row& r : rows()) {
            data::Buffer& a = data::buffer("ANALYSIS");
            a.clear();
            a.setText(data::field("ANS:EOY"), r.eoy);
            a.setText(data::field("ANS:TYPE"), r.type);
            a.setNumber(data::field("ANS:SUPCUSNO"), r.number);
            a.setText(data::field("ANS:PROCODE"), r.product);
            a.setText(data::field("ANS:GRPCODE"), r.group);
            for (int k = 1; k <= 12; ++k) {
                a.setDecimal(data::field(bucketName("ANS", "AMT", k)), r.amt(k));
                a.setDecimal(data::field(bucketName("ANS", "QTY", k)), r.qty(k));
            }
            insertOrFail(a);
        }
    }
    // Writes a customer or a supplier with the same code by building field names from the prefix:
    // "CUS" and "CUSNO" give "CUS:CUSNO". Both files therefore need the same NAME, ALPHA and
    // last-year field names behind their prefix.
    static void party(const char* file, const char* prefix, const char* number, const char* lyAmt,
                      const char* lyQty, const Party& p) {
        data::Buffer& b = data::buffer(file);
        std::string x = std::string(prefix) + ":";
        b.clear();
        b.setNumber(data::field(x + number), p.number);
        b.setText(data::field(x + "NAME"), p.name);
        b.setText(data::field(x + "ALPHA"), p.alpha);
        for (int k = 1; k <= 12; ++k) {
            b.setDecimal(data::field(bucketName(prefix, lyAmt, k)), Decimal(p.lyBase + k));
            b.setDecimal(data::field(bucketName(prefix, lyQty, k)), Decimal(k));
        }
        insertOrFail(b);
    }
    // Needs a full year-month-day text, as the numbers are set only by what sscanf reads. make()
    // skips the call for an empty string.
    static DayNumber parseDate(const char* text) {
        int y, m, dd;
        std::sscanf(text, "%d-%d-%d", &y, &m, &dd);
        return dayNumber(y, m, dd);
    }

    // Runs one report against a scripted window. The backend is a local object registered by
    // address, so it has to be unregistered before this method returns. Its problems and shown
    // texts are copied into the fixture for the same reason.
    RunSummary run(const MonthlyShape& shape, Script script,
                   MonthlyAnalysis::ReadNext readNext = {}) {
        ScriptedBackend face(std::move(script));
        window::setBackend(&face);
        RunSummary summary = runMonthlyAnalysis(shape, {}, std::move(readNext));
        window::setBackend(nullptr);
        problems_ = face.problems();
        shown_ = face.shown();
        return summary;
    }
    // Both hold the results of the last run() only, so a test must check them before it runs the
    // next report.
    std::vector<std::string> problems_, shown_;
};

// These names are compared as text in shapeNamed() and expectedBands(), so a new or renamed shape
// has to be changed in all three places.
const char* const kShapes[] = {"product-customer", "supplier-product", "customer-product"};

// Any name other than the first two gives the customer shape, and expectedBands() falls back in
// the same way.
const MonthlyShape& shapeNamed(const std::string& name) {
    return name == "product-customer"   ? productCustomerMonthly()
           : name == "supplier-product" ? supplierProductMonthly()
                                        : customerProductMonthly();
}

// Pads to six digits, as the printed codes are: 7 becomes "000007". Message captions are not
// padded, so the missing customer is looked for there as plain "4242".
std::string code(int number) {
    char text[8];
    std::snprintf(text, sizeof text, "%06d", number);
    return text;
}

// The bands a shape prints for a year and a choice over its default range.
std::vector<XmlBand> expectedBands(const std::string& shape, const std::string& year, int choice,
                                   bool lastYear) {
    // A common form for the three kinds of group. Products leave the number at 0 and parties leave
    // the product empty, and the row matching below uses whichever one is filled.
    struct Master {
        std::string key;  // sort key of the view
        std::string name, alpha, codeText;
        int number;
        std::string product;
        int lyBase;
    };
    std::vector<Master> masters;
    bool byProduct = shape == "product-customer";
    if (byProduct) {
        for (const Product& p : products())
            masters.push_back({p.code, p.description, p.alpha, p.code, 0, p.code, p.lyBase});
    } else {
        // Plain string comparison puts lower-case letters after upper-case ones, so "lowco" is
        // above "ZZZZZ" and customer 500 gets no group. Its BOLT row still counts in the product
        // view, which has no such limit.
        for (const Party& p : shape == "supplier-product" ? suppliers() : customers()) {
            // The default end is the highest alpha code not above "ZZZZZ".
            if (std::string(p.alpha) > "ZZZZZ")
                continue;
            masters.push_back({p.alpha, p.name, p.alpha, code(p.number), p.number, "", p.lyBase});
        }
    }
    // The stable sort keeps customers 200 and 300, both ACME, in list order, which is also number
    // order. The blank alpha code of customer 400 sorts first.
    std::stable_sort(masters.begin(), masters.end(),
                     [](const Master& a, const Master& b) { return a.key < b.key; });
    // The product view lists customers too, so it shares type "C" with the customer view. This
    // keeps supplier 200's BOLT row out of customer 200's figures.
    const char* type = shape == "supplier-product" ? "S" : "C";
    const char* amount = "N$_11-B";
    const char* quantity = "N_11-B";
    std::vector<XmlBand> bands;
    for (const Master& m : masters) {
        std::vector<Row> mine;
        for (const Row& r : rows()) {
            // A row whose master is missing belongs to no group on that side: the customer row for
            // GONE is absent from the product view but appears under customer 7 in the customer
            // view.
            bool belongs = byProduct ? r.product == m.product : r.number == m.number;
            // The sum covers amounts only, whatever the choice. Customer 7's NUT row adds 10 and
            // -10 to zero and is left out even of the quantity report.
            Decimal sum;
            for (int k = 1; k <= 12; ++k)
                sum += r.amt(k);
            if (belongs && r.eoy == year && std::string(r.type) == type && !sum.isZero())
                mine.push_back(r);
        }
        // The analysis key's order after its first component, then as written.
        std::stable_sort(mine.begin(), mine.end(), [&](const Row& a, const Row& b) {
            // Rows with the same customer or product count as equal here and keep their written
            // order. Customer 200 thus gets BOLT with seed 2, BOLT with seed 9, then NUT.
            return byProduct ? a.number < b.number : std::string(a.product) < b.product;
        });
        // Without rows there is neither header nor footer, even if the master has last year's
        // figures, as with customer 600.
        if (mine.empty())
            continue;
        Values header;
        if (byProduct) {
            header = {{"PRO:LONGDESC", m.name},
                      {"PRO:ALPHA", m.alpha},
                      {"StrRowHeading", "Customer"},
                      {"PRO:PROCODE", m.codeText}};
        } else {
            std::string p = shape == "supplier-product" ? "SUP" : "CUS";
            header = {{p + ":NAME", m.name},
                      {p + ":ALPHA", m.alpha},
                      {"StrRowHeading", "Product"},
                      {p + (p == "SUP" ? ":SUPNO" : ":CUSNO"), m.codeText}};
        }
        bands.push_back({"GroupHeader", header});
        // Declared inside the loop so that the period and year totals start from zero for each
        // group.
        Decimal ty[12], tq[12], ya, yq;
        for (const Row& r : mine) {
            Values v;
            std::string rowText, rowCodeTag, rowCode;
            if (byProduct) {
                // When the customer is not found the name is expected to be empty, but the line
                // still prints with its code, as for 4242.
                auto c = std::find_if(customers().begin(), customers().end(),
                                      [&](const Party& p) { return p.number == r.number; });
                rowText = c == customers().end() ? "" : c->name;
                v["CUS:NAME"] = rowText;
                v["ANS:SUPCUSNO"] = code(r.number);
            } else {
                auto p = std::find_if(products().begin(), products().end(), [&](const Product& x) {
                    return std::string(x.code) == r.product;
                });
                v["PRO:LONGDESC"] = p == products().end() ? "" : p->description;
                v["ANS:PROCODE"] = r.product;
            }
            Decimal a, q;
            for (int k = 1; k <= 12; ++k) {
                // Choice 1 prints amounts, 2 quantities and 3 both. The totals below are added up
                // regardless, and the choice decides only which tags are expected.
                if (choice != 2)
                    v[bucketName("ANS", "AMT", k)] = shownText(r.amt(k), amount);
                if (choice != 1)
                    v[bucketName("ANS", "QTY", k)] = shownText(r.qty(k), quantity);
                a += r.amt(k);
                q += r.qty(k);
                ty[k - 1] += r.amt(k);
                tq[k - 1] += r.qty(k);
            }
            ya += a;
            yq += q;
            if (choice != 2)
                v["YTD_AMT"] = shownText(a, amount);
            if (choice != 1)
                v["YTD_QTY"] = shownText(q, quantity);
            if (choice == 3) {
                v["StrAmount"] = "Amount $";
                v["StrQuantity"] = "Quantity";
            }
            // The detail band has a different name for each choice, while the header and footer
            // names stay the same.
            bands.push_back({choice == 1   ? "AmountDetail"
                             : choice == 2 ? "QuantityDetail"
                                           : "Detail",
                             v});
        }
        Values footer;
        std::string caption = byProduct                     ? "*** Product Total **"
                              : shape == "supplier-product" ? "*** Supplier Total **"
                                                            : "*** Customer Total **";
        footer["StrGroupTotal"] = caption;
        if (byProduct) {
            footer["PRO:LONGDESC"] = m.name;
            footer["PRO:PROCODE"] = m.codeText;
        } else {
            // The party footer repeats name and alpha code but not the number, whereas the product
            // footer carries the code and not the alpha code.
            std::string p = shape == "supplier-product" ? "SUP" : "CUS";
            footer[p + ":NAME"] = m.name;
            footer[p + ":ALPHA"] = m.alpha;
        }
        // Last year's figures come from the master record and not from analysis rows of the older
        // year, so they do not depend on which rows were printed.
        std::string ly = byProduct ? "PRO" : shape == "supplier-product" ? "SUP" : "CUS";
        std::string lyAmt = byProduct ? "LY_SALES_AMT" : "LY_AMT";
        std::string lyQty = byProduct ? "LY_SALES_QTY" : "LY_QTY";
        Decimal la, lq;
        for (int k = 1; k <= 12; ++k) {
            char t[16];
            if (choice != 2) {
                std::snprintf(t, sizeof t, "TY_AMT%02d", k);
                footer[t] = shownText(ty[k - 1], amount);
            }
            if (choice != 1) {
                std::snprintf(t, sizeof t, "TY_QTY%02d", k);
                footer[t] = shownText(tq[k - 1], quantity);
            }
            // Without last year the tags must be missing altogether, not blank, because the test
            // compares the whole set of values.
            if (lastYear && choice != 2)
                footer[bucketName(ly.c_str(), lyAmt.c_str(), k)] =
                    shownText(Decimal(m.lyBase + k), amount);
            if (lastYear && choice != 1)
                footer[bucketName(ly.c_str(), lyQty.c_str(), k)] = shownText(Decimal(k), quantity);
            // A base of 100, as for BOLT, gives 101 to 112 and a total of 1278, with a quantity
            // total of 78.
            la += Decimal(m.lyBase + k);
            lq += Decimal(k);
        }
        if (choice != 2) {
            footer["StrAmount"] = "Amount $";
            footer["YTD_AMT_TOTAL"] = shownText(ya, amount);
        }
        if (choice != 1) {
            footer["StrQuantity"] = "Quantity";
            footer["YTD_QTY_TOTAL"] = shownText(yq, quantity);
        }
        if (lastYear && choice != 2) {
            footer["StrLastYearAmount"] = "LY $";
            footer["YTD_AMT_LY"] = shownText(la, amount);
        }
        if (lastYear && choice != 1) {
            footer["StrLastYearQuantity"] = "LY Qty";
            footer["YTD_QTY_LY"] = shownText(lq, quantity);
        }
        bands.push_back({"GroupFooter", footer});
    }
    return bands;
}

// The steps follow the order of the windows: target and file before OK, then year and choice
// before Pause, then No to the e-mail question. A null year leaves the window's own default in
// place.
Script xmlScript(const std::string& path, const char* year, int choice) {
    Script script;
    script.set("REPORT:Target", "XML").set("REPORT:File", path).press("?OK");
    if (year)
        script.set("ANALYSISPERIOD", year);
    script.set("CHOICEQTYAMT", std::to_string(choice)).press("?Pause");
    script.answer(Button::No, "Email this Report?");
    return script;
}

TEST_F(MonthlyAnalyses, EveryRowHeaderAndFooterForEachChoiceAndYear) {
    struct Case {
        const char* year;  // nullptr: the default, the latest
        int choice;
        bool lastYear;
    };
    const Case cases[] = {
        {nullptr, 1, true}, {nullptr, 2, true}, {nullptr, 3, true}, {"202506", 3, false}};
    for (const char* shape : kShapes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << shape << " year " << (c.year ? c.year : "latest")
                                            << " choice " << c.choice);
            // The framework has already run SetUp() once before the test body, so that company is
            // taken down and a new one made for every combination.
            TearDown();
            SetUp();
            make();
            std::string path = folder_->file("monthly.xml");
            RunSummary summary = run(shapeNamed(shape), xmlScript(path, c.year, c.choice));
            EXPECT_THAT(problems_, IsEmpty());
            ASSERT_EQ(summary.outcome, report::Outcome::Done);
            std::vector<XmlBand> got = xmlBands(
                readFile(path), "GroupHeader|GroupFooter|Detail|AmountDetail|QuantityDetail");
            std::vector<XmlBand> want =
                expectedBands(shape, c.year ? c.year : "202606", c.choice, c.lastYear);
            // Checked with ASSERT because the loop below indexes both lists by the same number.
            // For suppliers in 202506 both must be empty, as there is no "S" row in that year.
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].name, want[i].name) << i;
                // Comparing the complete maps makes an extra tag fail as well as a missing or
                // wrong one.
                EXPECT_EQ(got[i].values, want[i].values) << i;
            }
        }
    }
}

TEST_F(MonthlyAnalyses, MissingRecordsAndTheDefaultsSayWhatTheyMiss) {
    make();
    struct Case {
        const char* shape;
        std::vector<std::pair<std::string, std::string>> messages;  // caption, text
    };
    const Case cases[] = {
        {"product-customer", {{"4242", "Customer NOT Found"}}},
        {"supplier-product", {{"GONE", "Product NOT Found"}}},
        {"customer-product", {{"GONE", "Product NOT Found"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        std::string path = folder_->file(std::string(c.shape) + ".xml");
        run(shapeNamed(c.shape), xmlScript(path, nullptr, 1));
        EXPECT_THAT(problems_, IsEmpty());
        for (const auto& [caption, text] : c.messages) {
            // A message puts its caption into shown_ just before its text, so the entry in front
            // of the match must be the missing code.
            auto at = std::find(shown_.begin(), shown_.end(), text);
            ASSERT_NE(at, shown_.end());
            EXPECT_EQ(*(at - 1), caption);
            // Each report meets a single row with a missing record of its kind in the latest year,
            // so one message is expected.
            EXPECT_EQ(std::count(shown_.begin(), shown_.end(), text), 1);
        }
    }
    // With nothing to default to: each report's own words.
    TearDown();
    // make() is not called after this, so none of its periods or master records are there for the
    // defaults to find.
    SetUp();
    const std::pair<const char*, std::vector<std::string>> empty[] = {
        {"product-customer", {"Last Product Not Found", "Warning", "No Analysis periods found"}},
        {"supplier-product", {"Warning", "No Suppliera found"}},
        {"customer-product", {"Warning", "No Customers found"}},
    };
    for (const auto& [shape, texts] : empty) {
        SCOPED_TRACE(shape);
        Script script;
        script.press("&Cancel");
        run(shapeNamed(shape), script);
        for (const auto& text : texts)
            EXPECT_THAT(shown_, Contains(text));
    }
}

TEST_F(MonthlyAnalyses, MonthHeadingsFollowTheYearStart) {
    struct Case {
        const char* yearStart;
        const char* first;
        const char* last;
    };
    // A year that starts in July has to run from Jul to Jun, and a blank start date falls back to
    // numbered headings.
    for (const Case& c : {Case{"2025-01-01", "Jan", "Dec"}, Case{"2025-07-01", "Jul", "Jun"},
                          Case{"", "Period1", "Period12"}}) {
        SCOPED_TRACE(c.yearStart);
        TearDown();
        SetUp();
        make(c.yearStart);
        std::string path = folder_->file("h.xml");
        run(productCustomerMonthly(), xmlScript(path, nullptr, 1));
        std::string xml = readFile(path);
        // The "<" after the heading makes the match exact: "Period1" cannot be satisfied by
        // "Period12", nor "Jan" by a longer month name.
        EXPECT_NE(xml.find(std::string("<StrPeriod1>") + c.first + "<"), std::string::npos);
        EXPECT_NE(xml.find(std::string("<StrPeriod12>") + c.last + "<"), std::string::npos);
    }
}

TEST_F(MonthlyAnalyses, ABlankYearEndStillPrintsLastYear) {
    // With the year end set, 202506 prints no last-year figures, as the last case of the first
    // test shows. The same year with a blank year end must print them.
    make("2025-07-01", "");
    std::string path = folder_->file("blank.xml");
    run(customerProductMonthly(), xmlScript(path, "202506", 3));
    EXPECT_THAT(problems_, IsEmpty());
    std::vector<XmlBand> got = xmlBands(readFile(path), "GroupFooter");
    // The first footer is read below, so there must be one. Customer 7 is the only customer with a
    // row in 202506.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].values.count("YTD_AMT_LY"), 1u);
}

TEST_F(MonthlyAnalyses, AReadErrorPartWayWritesNothing) {
    make();
    for (const char* shape : kShapes) {
        SCOPED_TRACE(shape);
        std::string path = folder_->file(std::string(shape) + "-broken.xml");
        int reads = 0;
        // Lets three reads through and answers Locked from the fourth on without calling the real
        // read. The counter is declared inside the loop, so each shape fails at the same point.
        auto failing = [&reads](const std::function<data::Result()>& next) {
            return ++reads > 3 ? data::Result::Locked : next();
        };
        Script script = xmlScript(path, nullptr, 3);
        RunSummary summary = run(shapeNamed(shape), script, failing);
        EXPECT_EQ(summary.outcome, report::Outcome::Cancelled);
        // Bands may already have been produced when the read fails, so the file must not exist at
        // all. Each shape has its own file name, which keeps the runs from affecting one another's
        // check.
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_THAT(shown_, Not(Contains("Email this Report?")));
        // Both the analysis key and the report's settings name have to be in the same message, and
        // two messages with one part each would not count.
        bool named = std::any_of(shown_.begin(), shown_.end(), [&](const std::string& s) {
            return s.find("ANALYSIS, key " + std::string(shapeNamed(shape).analysisKey)) !=
                       std::string::npos &&
                   s.find(shapeNamed(shape).spec.settingsName) != std::string::npos;
        });
        EXPECT_TRUE(named);
    }
}

}  // namespace
}  // namespace sa::reports::test
