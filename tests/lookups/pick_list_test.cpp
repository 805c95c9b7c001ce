// The customer and supplier pick lists through the scripted face.
#include "lookups/pick_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "data/company.h"
#include "platform/window/scripted.h"
#include "support/company.h"

namespace sa::lookups {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using window::Script;
using window::ScriptedBackend;

// Gives each test a company with three customers and one supplier. The customers are added out of
// number order, and their order by alpha differs from that by number, so a list in the wrong order
// shows. Number 200 is both a customer and a supplier.
class PickListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        company_.emplace("sa-lookups");
        add("CUSTOMER", "CUS", 200, "ACME", "Acme Builders", {"100.00", "-20.00", "0", "5.50"});
        add("CUSTOMER", "CUS", 7, "ZED", "Zed Works", {"-300.00", "0", "0", "0.25"});
        add("CUSTOMER", "CUS", 1500, "BETA", "Beta Traders", {"0", "0", "0", "0"});
        add("SUPPLIER", "SUP", 200, "STEEL", "Two Hundred Steel", {"1.00", "2.00", "3.00", "4.00"});
    }
    void TearDown() override {
        // The connection is closed before the company is destroyed, so that it does not outlive
        // the data it was opened on.
        window::setBackend(nullptr);
        data::closeThreadConnection();
        company_.reset();
    }
    // Needs at least four balances, as the loop reads indexes 0 to 3 unchecked into BALANCE_1 to
    // BALANCE_4. A failed insert ends only this function; SetUp goes on to the next record.
    static void add(const char* file, const std::string& prefix, int number, const char* alpha,
                    const char* name, std::vector<const char*> balances) {
        data::Buffer& b = data::buffer(file);
        std::string p = prefix + ":";
        b.clear();
        b.setNumber(data::field(p + (prefix == "CUS" ? "CUSNO" : "SUPNO")), number);
        b.setText(data::field(p + "ALPHA"), alpha);
        b.setText(data::field(p + "NAME"), name);
        for (int i = 0; i < 4; ++i)
            b.setDecimal(data::field(p + "BALANCE_" + std::to_string(i + 1)),
                         Decimal::parse(balances[i]));
        ASSERT_EQ(b.insert(), data::Result::Ok) << b.lastError();
    }
    // Runs one pick list from start to end under a script. The caller's number goes into the alias
    // buffer and the request is set before the window opens; the chosen record is read from that
    // same buffer afterwards.
    Response pick(Party party, Script script, int callerNumber = 0) {
        ScriptedBackend face(std::move(script));
        window::setBackend(&face);
        data::Buffer& alias = data::buffer(party == Party::Customer ? "CUSALIAS" : "SUPALIAS");
        alias.clear();
        alias.setNumber(data::field(party == Party::Customer ? "CSA:CUSNO" : "SPA:SUPNO"),
                        callerNumber);
        globalRequest() = Request::SelectRecord;
        Response response = party == Party::Customer ? selectCustomers() : selectSuppliers();
        // The backend is a local object, so the pointer to it is taken back before it goes out of
        // scope.
        window::setBackend(nullptr);
        // Kept in the fixture because the face ends with this call. The next pick overwrites both
        // lists.
        problems_ = face.problems();
        shown_ = face.shown();
        return response;
    }
    std::optional<::sa::test::FixtureCompany> company_;
    std::vector<std::string> problems_, shown_;
};

TEST_F(PickListTest, RowsShowTheSumOfTheFourBalanceParts) {
    auto rows = PickList::rows(Party::Customer, false, "");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].number, 7);
    // -300.00 + 0 + 0 + 0.25 is -299.75, and for customer 200 below, 100.00 - 20.00 + 0 + 5.50 is
    // 85.50.
    EXPECT_EQ(rows[0].balance, Decimal::parse("-299.75"));
    EXPECT_EQ(rows[1].number, 200);
    EXPECT_EQ(rows[1].balance, Decimal::parse("85.50"));
    EXPECT_EQ(rows[2].number, 1500);
}

TEST_F(PickListTest, OrdersAndLocators) {
    struct Case {
        const char* name;
        bool byAlpha;
        const char* locator;
        std::vector<int> numbers;
    };
    // Compared as texts, "1500" would come before "200" and "7" after it, so starting from "200"
    // would give 200 and 7. No alpha begins with C, so that locator starts at the next one, ZED.
    const Case cases[] = {
        {"by number from the first", false, "", {7, 200, 1500}},
        {"by number from 200 (numbers, not texts)", false, "200", {200, 1500}},
        {"by alpha", true, "", {200, 1500, 7}},
        {"by alpha from B", true, "B", {1500, 7}},
        {"by alpha from C", true, "C", {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> numbers;
        for (const auto& row : PickList::rows(Party::Customer, c.byAlpha, c.locator))
            numbers.push_back(row.number);
        EXPECT_EQ(numbers, c.numbers);
    }
}

TEST_F(PickListTest, SelectLeavesTheRecordInTheAliasBuffer) {
    Script script;
    // Row 0 is customer 200 by alpha but 7 by number, so the number checked below also shows that
    // the order was changed.
    script.press("by Alpha").pick("?List", 0).press("&Select");  // ACME
    EXPECT_EQ(pick(Party::Customer, script), Response::RequestCompleted);
    EXPECT_THAT(problems_, IsEmpty());
    EXPECT_EQ(data::buffer("CUSALIAS").number(data::field("CSA:CUSNO")), 200);
    EXPECT_EQ(data::buffer("CUSALIAS").text(data::field("CSA:NAME")), "Acme Builders");
    EXPECT_EQ(globalResponse(), Response::RequestCompleted);
}

TEST_F(PickListTest, CloseAnswersCancelled) {
    Script script;
    script.press("&Close");
    EXPECT_EQ(pick(Party::Customer, script), Response::RequestCancelled);
    EXPECT_THAT(problems_, IsEmpty());
    EXPECT_EQ(globalResponse(), Response::RequestCancelled);
}

TEST_F(PickListTest, TheWindowsAndTheirTexts) {
    Script script;
    script.press("&Close");
    pick(Party::Customer, script, 200);
    EXPECT_NE(std::find(shown_.begin(), shown_.end(), "Customers"), shown_.end());
    EXPECT_NE(std::find(shown_.begin(), shown_.end(), "&Help"), shown_.end());

    Script select;
    select.press("&Select");  // the caller's number picks its row
    EXPECT_EQ(pick(Party::Supplier, select, 200), Response::RequestCompleted);
    EXPECT_THAT(problems_, IsEmpty());
    EXPECT_NE(std::find(shown_.begin(), shown_.end(), "Suppliers"), shown_.end());
    // The customer window shows this text and the supplier window does not.
    EXPECT_EQ(std::find(shown_.begin(), shown_.end(), "&Help"), shown_.end());
    EXPECT_EQ(data::buffer("SUPALIAS").text(data::field("SPA:NAME")), "Two Hundred Steel");
    // A supplier and a customer of the same number never mix.
    auto suppliers = PickList::rows(Party::Supplier, false, "");
    // Only the one supplier is listed, though customer 200 exists too; its parts 1.00 + 2.00 +
    // 3.00 + 4.00 make 10.00.
    ASSERT_EQ(suppliers.size(), 1u);
    EXPECT_EQ(suppliers[0].balance, Decimal::parse("10.00"));
}

}  // namespace
}  // namespace sa::lookups
