// The supplier, product sales, product purchase and product sales summary
// reports on one fixture company: every printed figure, group total and
// report total against values worked out here from the fixture's buckets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "platform/core/picture.h"
#include "platform/window/batch.h"
#include "reports/fixture.h"
#include "reports/rpt_product_purchases_analysis.h"
#include "reports/rpt_product_sales_analysis.h"
#include "reports/rpt_product_sales_summary.h"
#include "reports/rpt_supplier_analysis.h"
#include "support/xml.h"

namespace sa::reports::test {
namespace {

using window::Button;
using window::Script;
using window::ScriptedBackend;
using Values = std::map<std::string, std::string>;

using Element = XmlBand;

// The alternation lists every band name the tests look at, page bands included, and the result
// keeps the order in which the report printed them. A band with a name outside the pattern is not
// returned, so a new kind of band has to be added here before a test can see it.
std::vector<Element> xmlElements(const std::string& xml) {
    return xmlBands(
        xml, "Detail|(?:Supplier|Product)(?:Header|Footer)|ReportFooter|PageHeader|PageFooter");
}

// expectedBands works out no page headers or footers, because where they fall depends on page
// breaks. They are dropped from the actual output before the two lists are compared index by
// index. The list is taken by value, so the caller's copy keeps its page bands.
std::vector<Element> withoutPageBands(std::vector<Element> elements) {
    std::erase_if(elements, [](const Element& e) {
        return e.name == "PageHeader" || e.name == "PageFooter";
    });
    return elements;
}

// As the XML carries it: the picture's text without its padding.
std::string shown(const Decimal& value, const char* picture) {
    std::string text = formatPicture(value, picture);
    auto first = text.find_first_not_of(' ');
    // A picture may give nothing but blanks, as the percentage picture does for a zero share.
    // There is then no first character to cut from, and the expected value is the empty string.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Only trailing blanks go; leading and inner ones stay. Supplier 42 is stored as "ACME" with six
// blanks after it, and its expected heading is "42 ACME".
std::string unpadded(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// `a` as a percentage of `b`, rounded to as many decimals as the picture that will print it: four
// for the shares and margins, five for the lift. With a = 1 and b = 3 the result is 33.3333. A
// zero base gives zero instead of a division by zero; that covers unknown parties, unknown
// products, periods outside the year and lines without cost.
Decimal pct(const Decimal& a, const Decimal& b, int places = 4) {
    if (b.isZero())
        return Decimal{};
    return (a * Decimal(100) / b).rounded(places);
}

// ---- the fixture company --------------------------------------------------

const char* const kYear = "202606";

// Numbers 42 and 200 exist as suppliers too, so a report that joins the wrong side shows a wrong
// name. The name of 1500 is long enough that its heading gets cut at 45 characters. Number 4242,
// used in rows(), is left out on purpose of the lookups: it must stay absent here.
const std::map<int, std::string>& customers() {
    static const std::map<int, std::string> names = {
        {7, "Seven Small Works"},
        {42, "Forty Two Customers"},
        {200, "Acme Builders"},
        {1500, "Zenith Supplies Partnership and Sons Ltd"}};
    return names;
}
// The highest number, 200, is the end of range that the supplier report fills in by itself. The
// picking test also relies on the order: 42 is row 0 of the list and 200 is row 1.
const std::map<int, std::string>& suppliers() {
    static const std::map<int, std::string> names = {{42, "ACME      "},
                                                     {200, "Two Hundred Steel"}};
    return names;
}
struct Product {
    std::string description;
    // 1 puts the product in the purchase analysis, and expectedBands drops a product purchases
    // line for any other value. The other three reports print the product either way.
    int inPurchaseAnalysis;
};
// The map orders codes by byte value, so upper case comes before lower case and "bolt-9" is the
// last code, after "ZZZZZZZZZZ". That makes it the default end of the product range. A code added
// behind it would change the expected default in expectedBands and in the range test.
const std::map<std::string, Product>& products() {
    static const std::map<std::string, Product> list = {
        {"BOLT-10", {"Bolt 10 mm, zinc plated", 1}},
        {"NUT-5", {"Nut 5 mm", 1}},
        {"WASHER", {"Washer, outside the purchase analysis", 0}},
        {"ZZZZZZZZZZ", {"Last upper-case code", 1}},
        {"bolt-9", {"Lower-case bolt", 1}},
    };
    return list;
}

// The amount depends on the length of the code and on the period, so most mix-ups of bucket or
// product change the result. BOLT-10 has seven characters: period 3 gives 500 + 70 + 15 = 585, and
// the twelve periods together give 7230.
Decimal productPurchases(const std::string& code, int p) {
    return Decimal(500 + static_cast<int>(code.size()) * 10) + Decimal(5 * p);
}
// This month figure is stored in a field of its own and does not come from the period buckets.
// BOLT-10 gives 107.25. The summary's footer prints it beside shares that are worked out from the
// buckets.
Decimal productMonthSales(const std::string& code) {
    return Decimal(100 + static_cast<int>(code.size())) + d("0.25");
}
// The number is ignored: each supplier has the same net in a period, 2331 in period 3 and 777 * 78
// = 60606 over the year.
Decimal supplierNet(int, int p) {
    return Decimal(777 * p);  // as the shared fixture writes suppliers
}

// The company's totals as the control record holds them. They are stored figures and not sums of
// the fixture's lines, so the control totals in a footer stay the same whatever range is chosen. A
// test changes a single member to get a special case, such as a month without sales.
struct Control {
    Decimal salesQty = d("1111"), salesAmt = d("99999.99"), salesDis = d("123.45"),
            salesNet = kCompanyNet, salesCos = d("33333.33"), monthSalesNet = d("4321.00");
    Decimal purchQty = d("2222"), purchAmt = d("88888.88"), purchDis = d("234.56"),
            purchNet = d("43210.00"), purchCop = d("22222.22");
};

// The analysis lines of both sides, in no particular order; expectedBands sorts its own copy. The
// last number differs from row to row and feeds the figures. fillCompany writes these rows and
// expectedBands filters the same ones, so a row added here reaches the stored data and the
// expected values together, but the fixed line counts in the pick list test must be changed by
// hand.
std::vector<AnalysisRow> rows() {
    std::vector<AnalysisRow> r;
    r.push_back(formulaRow(kYear, "C", 200, "BOLT-10", 1));
    r.push_back(formulaRow(kYear, "C", 200, "NUT-5", 2, /*noCost=*/true));
    r.push_back(formulaRow(kYear, "C", 1500, "BOLT-10", 3));
    r.push_back(formulaRow(kYear, "S", 200, "BOLT-10", 4));  // supplier 200 beside customer 200
    r.push_back(formulaRow(kYear, "S", 42, "NUT-5", 5));
    r.push_back(formulaRow(kYear, "S", 42, "WASHER", 6));   // outside the purchase analysis
    r.push_back(formulaRow(kYear, "C", 4242, "NUT-5", 7));  // no such customer
    r.push_back(formulaRow(kYear, "S", 42, "bolt-9", 8));
    r.push_back(formulaRow(kYear, "C", 7, "bolt-9", 9));
    r.push_back(formulaRow(kYear, "C", 7, "ZZZZZZZZZZ", 10));
    r.push_back(formulaRow(kYear, "C", 200, "GHOST", 11));       // no such product
    r.push_back(formulaRow(kYear, "S", 4343, "NUT-5", 14));      // no such supplier
    r.push_back(formulaRow(kYear, "C", 42, "NUT-5", 15));        // customer 42 beside supplier 42
    r.push_back(formulaRow("202506", "C", 200, "BOLT-10", 12));  // last year
    r.push_back(formulaRow("202506", "S", 42, "NUT-5", 13));
    return r;
}

// Fills the one CONTROL buffer and inserts it. The buffer is shared, so it is cleared first;
// otherwise fields left by an earlier case would go into the new record. Only the period follows
// the argument: the month end and year end stay fixed, even for periods 0 and 13.
void writeControlRecord(int period, const Control& c) {
    data::Buffer& b = data::buffer("CONTROL");
    b.clear();
    b.setText(data::field("CTL:CONAME"), "Fixture Hardware Ltd");
    b.setByte(data::field("CTL:PERIOD"), period);
    b.setDate(data::field("CTL:EOMDATE"), dayNumber(2025, 9, 30));
    b.setDate(data::field("CTL:YEAREND"), dayNumber(2026, 6, 30));
    // The pairs tie each control field to its member, and one loop writes them all. A total added
    // to Control must be added here too, or the record keeps a cleared field while expectedBands
    // expects the value.
    const std::pair<const char*, Decimal> fields[] = {
        {"CTL:TY_SALES_QTY", c.salesQty}, {"CTL:TY_SALES_AMT", c.salesAmt},
        {"CTL:TY_SALES_DIS", c.salesDis}, {"CTL:TY_SALES_NET", c.salesNet},
        {"CTL:TY_SALES_COS", c.salesCos}, {"CTL:MTD_SALES_NET", c.monthSalesNet},
        {"CTL:TY_PURCH_QTY", c.purchQty}, {"CTL:TY_PURCH_AMT", c.purchAmt},
        {"CTL:TY_PURCH_DIS", c.purchDis}, {"CTL:TY_PURCH_NET", c.purchNet},
        {"CTL:TY_PURCH_COP", c.purchCop}};
    for (const auto& [name, value] : fields)
        b.setDecimal(data::field(name), value);
    insertOrFail(b);
}

void writeProductRecord(const std::string& code, const Product& product) {
    data::Buffer& b = data::buffer("PRODUCT");
    b.clear();
    b.setText(data::field("PRO:PROCODE"), code);
    // The short description is cut to 20 characters, so "Bolt 10 mm, zinc plated" is stored here
    // as "Bolt 10 mm, zinc pla". The reports are expected to print the long one, and the
    // difference shows which field they took.
    b.setText(data::field("PRO:DESC"), product.description.substr(0, 20));
    b.setText(data::field("PRO:LONGDESC"), product.description);
    b.setByte(data::field("PRO:PURCH_ANALYSIS"), product.inPurchaseAnalysis);
    b.setDecimal(data::field("PRO:MTDAMT_SALES"), productMonthSales(code));
    // The twelve sales and twelve purchase buckets are what the product shares are measured
    // against. productMonth and productYear in expectedBands call the same two functions, so both
    // sides change together.
    for (int p = 1; p <= 12; ++p) {
        b.setDecimal(data::field(bucketName("PRO", "SALES_AMT", p)), productSales(code, p));
        b.setDecimal(data::field(bucketName("PRO", "PURCH_AMT", p)), productPurchases(code, p));
    }
    insertOrFail(b);
}

// ---- expected output ------------------------------------------------------

enum class Kind { Supplier, ProductSales, ProductPurchases, Summary };

// The order of the members matters: figuresOf fills this type from a braced list in the order qty,
// amt, net, dis, cos, tax. Swapping two of them would compile and silently exchange their figures.
struct Figures {
    Decimal qty, amt, net, dis, cos, tax;
};
struct LineFigures {
    Figures mtd, ytd;
};

// The year figures add up all twelve buckets whatever the period, so with period 3 the amounts of
// periods 4 to 12 count as well. The month figures are bucket p - 1, and stay zero when the period
// is outside 1 to 12, as with periods 0 and 13.
LineFigures figuresOf(const AnalysisRow& row, int p) {
    LineFigures f;
    bool inYear = p >= 1 && p <= 12;
    for (int i = 0; i < 12; ++i) {
        f.ytd.qty += row.qty[i];
        f.ytd.amt += row.amt[i];
        f.ytd.net += row.net[i];
        f.ytd.dis += row.dis[i];
        f.ytd.cos += row.cos[i];
    }
    if (inYear)
        f.mtd = {row.qty[p - 1], row.amt[p - 1], row.net[p - 1],
                 row.dis[p - 1], row.cos[p - 1], {}};
    // Tax is not stored in a row; it is gross less net. It has to be worked out here, after the
    // braced list above has set the month's tax to zero and after the year's amounts are summed.
    f.mtd.tax = f.mtd.amt - f.mtd.net;
    f.ytd.tax = f.ytd.amt - f.ytd.net;
    return f;
}

// What one run is given. The tests fill it by position, as in {3, "42", "42"}, so the order
// period, from, to, control must stay. The range is text for both kinds of report; expectedBands
// turns it into numbers for suppliers. An empty bound is not typed into the window at all, which
// leaves the report's own default in place.
struct Criteria {
    int period = 3;
    std::string from, to;  // as entered; empty `to`: the report's default
    Control control{};
};

// The pictures most figures are printed with: quantities, line amounts, shares, and totals in
// whole currency units. With the last one 22222.22 is printed as $22,222. The texts must match
// those of the reports, because the comparison is made on the printed text and not on the number.
constexpr const char* kQ = "N-12B";
constexpr const char* kM = "N$-12.2B";
constexpr const char* kP = "N-10.4~%~B";
constexpr const char* kTM = "N$-12B";

// Adds the columns that the reports share. A column a report does not have must be missing from
// the map, not blank, since the maps are compared whole. That is why `cost` and `margins` decide
// whether the labels are entered at all: supplier lines have cost but no margins, product
// purchases have neither, and both sales reports have both.
void addLineFigures(Values& v, const LineFigures& f, bool cost, bool margins) {
    v["MtdQty"] = shown(f.mtd.qty, kQ);
    v["MtdAmt"] = shown(f.mtd.amt, kM);
    v["MtdNet"] = shown(f.mtd.net, kM);
    v["MtdDis"] = shown(f.mtd.dis, kM);
    v["MtdTax"] = shown(f.mtd.tax, kM);
    v["YtdQty"] = shown(f.ytd.qty, kQ);
    v["YtdAmt"] = shown(f.ytd.amt, kM);
    v["YtdNet"] = shown(f.ytd.net, kM);
    v["YtdDis"] = shown(f.ytd.dis, kM);
    v["YtdTax"] = shown(f.ytd.tax, kM);
    if (cost) {
        v["MtdCos"] = shown(f.mtd.cos, kM);
        v["YtdCos"] = shown(f.ytd.cos, kM);
    }
    if (margins) {
        v["MTDMarginAmount"] = shown(f.mtd.net - f.mtd.cos, kM);
        v["YTDMarginAmount"] = shown(f.ytd.net - f.ytd.cos, kM);
        // The margin percentage is taken on cost, not on net: net 150 and cost 100 give 50
        // percent. A line without cost has a zero base, so pct returns zero.
        v["MTDMarginPercent"] = shown(pct(f.mtd.net - f.mtd.cos, f.mtd.cos), kP);
        v["YTDMarginPercent"] = shown(pct(f.ytd.net - f.ytd.cos, f.ytd.cos), kP);
    }
}

// The bands a report prints for the fixture, in the order it prints them.
std::vector<Element> expectedBands(Kind kind, const Criteria& c) {
    // Two switches cover the four reports. `purchases` picks the supplier side, its rows and its
    // control totals; `byProduct` picks the range, the sort order and the grouping. Only the
    // supplier report groups by party.
    const bool purchases = kind == Kind::Supplier || kind == Kind::ProductPurchases;
    const bool byProduct = kind != Kind::Supplier;
    const auto& parties = purchases ? suppliers() : customers();
    const int p = c.period;
    const bool inYear = p >= 1 && p <= 12;

    std::vector<AnalysisRow> printed;
    for (const auto& row : rows()) {
        if (row.eoy != kYear || row.type != (purchases ? "S" : "C"))
            continue;
        // The product is looked up for each report, but only the product purchases report drops a
        // line for it, when the product is outside the purchase analysis or not on file. The
        // supplier report therefore still prints the WASHER line of supplier 42.
        auto product = products().find(row.product);
        if (kind == Kind::ProductPurchases &&
            (product == products().end() || product->second.inPurchaseAnalysis != 1))
            continue;
        if (byProduct) {
            // The range is tested on the code of the joined product record, which is empty when
            // there is none. The GHOST line therefore passes the default range, since "" is not
            // below "", but falls out as soon as a From value is given, although GHOST lies
            // between BOLT-10 and NUT-5.
            std::string joined = product != products().end() ? row.product : "";
            std::string to = c.to.empty() ? "bolt-9" : c.to;
            if (joined < c.from || joined > to)
                continue;
        } else {
            // The same rule with numbers: a supplier that is not on file counts as 0. The line of
            // 4343 is inside the default range 0 to 200 and outside 43 to 200.
            int joined = parties.count(row.number) ? row.number : 0;
            int from = c.from.empty() ? 0 : std::stoi(c.from);
            int to = c.to.empty() ? 200 : std::stoi(c.to);
            if (joined < from || joined > to)
                continue;
        }
        printed.push_back(row);
    }
    // Sorting uses the row's own code and number, not the joined ones used for the range. Supplier
    // 4343 passes the range as 0 but is printed last, after 200, and GHOST comes between BOLT-10
    // and NUT-5. The grouping below compares neighbours, so it depends on this order.
    std::sort(printed.begin(), printed.end(), [&](const AnalysisRow& a, const AnalysisRow& b) {
        return byProduct ? std::tie(a.product, a.number) < std::tie(b.product, b.number)
                         : std::tie(a.number, a.product) < std::tie(b.number, b.product);
    });

    // The party's whole net for the month, the base of its share on a line. An unknown party or a
    // period outside 1 to 12 gives zero, which pct turns into a zero share.
    auto partyMonth = [&](int number) {
        if (!parties.count(number) || !inYear)
            return Decimal{};
        return purchases ? supplierNet(number, p) : customerNet(number, p);
    };
    auto partyYear = [&](int number) {
        Decimal sum;
        // The lookup in the loop condition makes the sum stay zero for an unknown party. The
        // period plays no part: the year is complete even in a run for period 13.
        for (int q = 1; q <= 12 && parties.count(number); ++q)
            sum += purchases ? supplierNet(number, q) : customerNet(number, q);
        return sum;
    };
    // The product's month from its own record's buckets, purchases or sales to suit the report. It
    // covers the product's trade with everybody and not just the lines in print.
    auto productMonth = [&](const std::string& code) {
        if (!products().count(code) || !inYear)
            return Decimal{};
        return purchases ? productPurchases(code, p) : productSales(code, p);
    };
    auto productYear = [&](const std::string& code) {
        Decimal sum;
        for (int q = 1; q <= 12 && products().count(code); ++q)
            sum += purchases ? productPurchases(code, q) : productSales(code, q);
        return sum;
    };
    auto description = [](const std::string& code) {
        auto it = products().find(code);
        return it == products().end() ? std::string() : it->second.description;
    };
    // The party as printed, in at most 45 characters. Suppliers in their own report appear as "42
    // ACME", elsewhere as in "000042: ACME". A party not on file is shown with number 0 and no
    // name, which leaves "0" or "000000:" once the trailing blank is gone. The heading of customer
    // 1500 is cut right behind "Sons ", so the blank at the cut has to be removed as well.
    auto heading = [&](int number) {
        bool known = parties.count(number) > 0;
        std::string name = known ? unpadded(parties.at(number)) : "";
        char text[80];
        if (kind == Kind::Supplier)
            std::snprintf(text, sizeof text, "%d %s", known ? number : 0, name.c_str());
        else
            std::snprintf(text, sizeof text, "%06d: %s", known ? number : 0, name.c_str());
        return unpadded(std::string(text).substr(0, 45));
    };
    // The base of each lift percentage and of the yearly group shares. It is read from the control
    // record, so shares need not add up to 100.
    const Decimal companyNet = purchases ? c.control.purchNet : c.control.salesNet;

    std::vector<Element> bands;
    LineFigures total;
    // The group sums are started afresh after each group, while `total` runs through the whole
    // report. Only the summary prints the group sums, but they are kept for every kind.
    Decimal groupMtdQty, groupMtdNet, groupYtdQty;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        const AnalysisRow& row = printed[i];
        // A group starts where the key differs from the line before and ends where it differs from
        // the line after. The ends of the list are tested first, so the neighbour is never read
        // outside it. A group of one line is both first and last.
        bool first = i == 0 || (byProduct ? printed[i - 1].product != row.product
                                          : printed[i - 1].number != row.number);
        bool last = i + 1 == printed.size() || (byProduct ? printed[i + 1].product != row.product
                                                          : printed[i + 1].number != row.number);
        if (first && kind == Kind::Supplier)
            bands.push_back({"SupplierHeader", {{"Supplier", heading(row.number)}}});
        // The summary has no header band: its product code and description are printed in the
        // group's footer, under the lines.
        if (first && (kind == Kind::ProductSales || kind == Kind::ProductPurchases))
            bands.push_back(
                {"ProductHeader",
                 {{"ANS:PROCODE", row.product}, {"PRO:LONGDESC", description(row.product)}}});

        LineFigures f = figuresOf(row, p);
        Values v;
        addLineFigures(v, f, kind != Kind::ProductPurchases, !purchases);
        if (kind == Kind::Supplier) {
            // The header already names the supplier, so the line names the product. In the other
            // reports it is the other way round, and the line names the party.
            v["PRO:LONGDESC"] = description(row.product);
            v["MTDSupplierPercent"] = shown(pct(f.mtd.net, partyMonth(row.number)), kP);
            v["YTDSupplierPercent"] = shown(pct(f.ytd.net, partyYear(row.number)), kP);
        } else if (kind == Kind::ProductPurchases) {
            v["Supplier"] = heading(row.number);
            v["MTDSupplierPercent"] = shown(pct(f.mtd.net, partyMonth(row.number)), kP);
            v["YTDSupplierPercent"] = shown(pct(f.ytd.net, partyYear(row.number)), kP);
        } else {
            v["Customer"] = heading(row.number);
            v["MTDCustomerPercent"] = shown(pct(f.mtd.net, partyMonth(row.number)), kP);
            v["YTDCustomerPercent"] = shown(pct(f.ytd.net, partyYear(row.number)), kP);
        }
        // The summary prints the product's shares once, in the group's footer, so its lines must
        // not carry these two labels.
        if (kind != Kind::Summary) {
            v["MTDProductPercent"] = shown(pct(f.mtd.net, productMonth(row.product)), kP);
            v["YTDProductPercent"] = shown(pct(f.ytd.net, productYear(row.product)), kP);
        }
        // The lift has five decimals, hence the 5 given to pct. The pictures differ between the
        // reports in width and in the closing B; the width no longer shows once `shown` has
        // trimmed the text.
        const char* liftPicture = kind == Kind::Supplier           ? "N-11.5~%~"
                                  : kind == Kind::ProductSales     ? "N-11.5~%~B"
                                  : kind == Kind::ProductPurchases ? "N-12.5~%~B"
                                                                   : "N-10.5~%~B";
        v["TotalYTDNetPercent"] = shown(pct(f.ytd.net, companyNet, 5), liftPicture);
        bands.push_back({"Detail", v});

        groupMtdQty += f.mtd.qty;
        groupMtdNet += f.mtd.net;
        groupYtdQty += f.ytd.qty;
        // The pairs point at the month and year sums and at the matching part of this line, so one
        // body adds both. Tax can be added like the rest, because the sum of gross less net equals
        // the summed gross less the summed net.
        for (auto [sum, add] : {std::pair{&total.mtd, &f.mtd}, std::pair{&total.ytd, &f.ytd}}) {
            sum->qty += add->qty;
            sum->amt += add->amt;
            sum->net += add->net;
            sum->dis += add->dis;
            sum->cos += add->cos;
            sum->tax += add->tax;
        }
        if (!last)
            continue;
        // The supplier's share uses its net for the full year, not the sum of the lines printed
        // above. With the default control record that is 60606 of 43210.00, or 140.25920 percent.
        // A supplier not on file has a zero year.
        if (kind == Kind::Supplier)
            bands.push_back({"SupplierFooter",
                             {{"StrQUANTITY:4", "% Total"},
                              {"TotalSupplierPercent",
                               shown(pct(partyYear(row.number), companyNet, 5), "N-13.5~%~")}}});
        else if (kind == Kind::Summary)
            bands.push_back(
                {"ProductFooter",
                 {{"ANS:PROCODE", row.product},
                  {"PRO:LONGDESC", description(row.product)},
                  {"MtdQty:3", shown(groupMtdQty, kQ)},
                  {"MtdNet:3", shown(groupMtdNet, kM)},
                  {"YtdQty:3", shown(groupYtdQty, kQ)},
                  {"PRO:MTDAMT_SALES", products().count(row.product)
                                           ? shown(productMonthSales(row.product), "n_11.2-B")
                                           : ""},
                  {"MTDProductPercent",
                   shown(pct(productMonth(row.product), c.control.monthSalesNet), kP)},
                  {"YTDProductPercent", shown(pct(productYear(row.product), companyNet), kP)}}});
        else
            bands.push_back(
                {"ProductFooter",
                 {{"StrTOTAL:13", "Total%"},
                  {"TotalProductPercent",
                   shown(pct(productYear(row.product), companyNet, 5), "N-13.5~%~B")}}});
        // Without this reset the next product's footer would include the quantities and net of the
        // products before it.
        groupMtdQty = groupMtdNet = groupYtdQty = Decimal{};
    }

    // These totals are in the footer of each report, and the footer is expected even when no line
    // was selected; the totals are then zero. They add up the printed lines, unlike the control
    // totals below.
    Values footer{{"STRING1:2", "Report Totals"},          {"MtdTax:2", shown(total.mtd.tax, kTM)},
                  {"MtdAmt:2", shown(total.mtd.amt, kTM)}, {"MtdNet:2", shown(total.mtd.net, kTM)},
                  {"MtdDis:2", shown(total.mtd.dis, kTM)}, {"YtdAmt:2", shown(total.ytd.amt, kTM)},
                  {"YtdNet:2", shown(total.ytd.net, kTM)}, {"YtdDis:2", shown(total.ytd.dis, kTM)}};
    // The supplier report totals the month's quantity under another label and with another picture
    // than the rest. It has no total for the year's quantity or tax, and no control totals.
    if (kind == Kind::Supplier) {
        footer["MtdQty:3"] = shown(total.mtd.qty, "n-12.0B");
        footer["MtdCos:2"] = shown(total.mtd.cos, kTM);
        footer["YtdCos:2"] = shown(total.ytd.cos, kTM);
    } else {
        footer["MtdQty:2"] = shown(total.mtd.qty, kQ);
        footer["YtdQty:2"] = shown(total.ytd.qty, kQ);
        footer["YtdTax:2"] = shown(total.ytd.tax, kTM);
        // The control totals come straight from the control record. A range that selects nothing,
        // such as AAA to AAB, still prints them in full.
        footer["STRING1:3"] = "Control Totals";
        const Control& k = c.control;
        if (purchases) {
            footer["CTL:TY_PURCH_QTY"] = shown(k.purchQty, kQ);
            footer["CTL:TY_PURCH_AMT"] = shown(k.purchAmt, kTM);
            footer["CTL:TY_PURCH_DIS"] = shown(k.purchDis, kTM);
            footer["CTL:TY_PURCH_NET"] = shown(k.purchNet, kTM);
            footer["CTL:TY_PURCH_COP"] = shown(k.purchCop, kTM);
        } else {
            footer["MtdCos:2"] = shown(total.mtd.cos, kTM);
            footer["YtdCos:2"] = shown(total.ytd.cos, kTM);
            // The total margins are taken from the summed net and cost. There is no total
            // percentage, so none is entered here.
            footer["MTDMarginAmount:2"] = shown(total.mtd.net - total.mtd.cos, kTM);
            footer["YTDMarginAmount:2"] = shown(total.ytd.net - total.ytd.cos, kTM);
            footer["CTL:TY_SALES_QTY"] = shown(k.salesQty, kQ);
            footer["CTL:TY_SALES_AMT"] = shown(k.salesAmt, kTM);
            footer["CTL:TY_SALES_DIS"] = shown(k.salesDis, kTM);
            footer["CTL:TY_SALES_NET"] = shown(k.salesNet, kTM);
            footer["CTL:TY_SALES_COS"] = shown(k.salesCos, kTM);
        }
    }
    bands.push_back({"ReportFooter", footer});
    return bands;
}

// ---- running the reports ----------------------------------------------------

RunSummary runKind(Kind kind, FrameOptions options = {}) {
    switch (kind) {
        case Kind::Supplier:
            return runSupplierAnalysis(std::move(options));
        case Kind::ProductSales:
            return runProductSalesAnalysis(std::move(options));
        case Kind::ProductPurchases:
            return runProductPurchasesAnalysis(std::move(options));
        case Kind::Summary:
            break;
    }
    return runProductSalesSummary(std::move(options));
}

// The three product reports use the same entry fields. Where a test uses this name for its trace,
// the trace tells the supplier report from the others but not the product reports from each other.
const char* startName(Kind kind) {
    return kind == Kind::Supplier ? "STARTSUPPLIER" : "STARTPRODUCT";
}
const char* endName(Kind kind) {
    return kind == Kind::Supplier ? "ENDSUPPLIER" : "ENDPRODUCT";
}

// Adds the fixture company and scripted runs to the shared report company. Tests that go through
// several cases call TearDown and SetUp themselves before each one, so that every case starts from
// an empty company and an empty folder. The three lists at the end describe the latest scripted
// run only.
class PeriodReportsTest : public ReportCompany {
  protected:
    // Writes the control record and the periods of both years first, then the parties and
    // products, and the analysis lines last. Customers and suppliers go through the same writer,
    // which is how one number can stand on both sides.
    void fillCompany(int period, const Control& control = {}) {
        writeControlRecord(period, control);
        writePeriod("202506");
        writePeriod(kYear);
        for (const auto& [number, name] : customers())
            writeCustomer(number, name, "C");
        for (const auto& [number, name] : suppliers())
            writeCustomer(number, name, "S", "SUPPLIER", "SUP");
        for (const auto& [code, product] : products())
            writeProductRecord(code, product);
        for (const auto& row : rows())
            writeAnalysis(row);
    }

    // Runs one report against scripted answers. The backend is a local object that the window
    // layer only points to, so the pointer is cleared before returning. Problems, shown texts and
    // the transcript are copied into members because `face` is gone afterwards.
    RunSummary run(Kind kind, Script script) {
        ScriptedBackend face(std::move(script));
        window::setBackend(&face);
        RunSummary summary = runKind(kind);
        window::setBackend(nullptr);
        problems_ = face.problems();
        shown_ = face.shown();
        transcript_ = face.transcript();
        return summary;
    }

    // An XML run with the criteria; returns the file's text.
    std::string xmlRun(Kind kind, const Criteria& c, RunSummary* summary = nullptr) {
        std::string path = folder_->file("report.xml");
        Script script;
        // The steps must be scripted in the order in which the windows come up: the output target
        // and file first, then the range, then ?Pause to set the report going, and the answer
        // about the email at the end.
        script.set("REPORT:Target", "XML").set("REPORT:File", path).press("?OK");
        if (!c.from.empty())
            script.set(startName(kind), c.from);
        if (!c.to.empty())
            script.set(endName(kind), c.to);
        script.press("?Pause").answer(Button::No, "Email this Report?");
        RunSummary result = run(kind, script);
        if (summary)
            *summary = result;
        // These are EXPECT checks because an ASSERT can only be used in a function returning void.
        // After a failure the file's text is still returned, and the caller's own checks follow.
        EXPECT_THAT(problems_, ::testing::IsEmpty());
        EXPECT_EQ(result.outcome, report::Outcome::Done);
        return readFile(path);
    }

    void expectReport(Kind kind, const Criteria& c) {
        // The framework has already called SetUp once for the test. Closing and opening again
        // gives each case its own company, so the records of the case before cannot clash with the
        // new ones.
        TearDown();
        SetUp();
        fillCompany(c.period, c.control);
        std::string xml = xmlRun(kind, c);
        auto actual = withoutPageBands(xmlElements(xml));
        auto expected = expectedBands(kind, c);
        // The loop below indexes `actual` by the positions of `expected`, so unequal sizes must
        // stop here. The ASSERT leaves only this function, and the caller goes on with its next
        // case.
        ASSERT_EQ(actual.size(), expected.size()) << xml;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("band " + std::to_string(i) + " " + expected[i].name);
            EXPECT_EQ(actual[i].name, expected[i].name);
            EXPECT_EQ(actual[i].values, expected[i].values);
        }
    }

    // The whole line must match, not a part of it.
    bool transcribed(const std::string& line) const {
        return std::find(transcript_.begin(), transcript_.end(), line) != transcript_.end();
    }

    std::vector<std::string> problems_, shown_, transcript_;
};

struct FigureCase {
    const char* name;
    Kind kind;
    Criteria criteria;
};

TEST_F(PeriodReportsTest, EveryFigureGroupAndTotalOfTheXmlOutput) {
    // A zero month in the control record is the base of the summary's monthly product share. The
    // yearly share keeps its normal base, so only the monthly one goes blank.
    Control noMonthSales;
    noMonthSales.monthSalesNet = Decimal{};
    // Each entry differs from the default run in the period, the range or the control record. From
    // 43 to 200 leaves one supplier line, since 42 is too low and 4343 counts as 0. From "a" to
    // "zzzzzzzzzz" leaves bolt-9 alone, because the upper-case codes sort below "a".
    const FigureCase cases[] = {
        {"supplier: period 3, the default range 0 to 200", Kind::Supplier, {3, "", ""}},
        {"supplier: 42 alone, its customer twin prints nothing", Kind::Supplier, {3, "42", "42"}},
        {"supplier: 43 to 200 leaves out 42 and the missing supplier",
         Kind::Supplier,
         {3, "43", "200"}},
        {"supplier: period 12", Kind::Supplier, {12, "", ""}},
        {"supplier: period 13, month to date all 0", Kind::Supplier, {13, "", ""}},
        {"product sales: the default range ends at the lower-case code",
         Kind::ProductSales,
         {3, "", ""}},
        {"product sales: BOLT-10 to NUT-5 leaves out the missing product",
         Kind::ProductSales,
         {3, "BOLT-10", "NUT-5"}},
        {"product sales: lower case only", Kind::ProductSales, {3, "a", "zzzzzzzzzz"}},
        {"product sales: period 0", Kind::ProductSales, {0, "", ""}},
        {"product purchases: the default range", Kind::ProductPurchases, {3, "", ""}},
        {"product purchases: period 13", Kind::ProductPurchases, {13, "", ""}},
        {"product purchases: BOLT-10 to WASHER prints no WASHER line, control totals whole",
         Kind::ProductPurchases,
         {3, "BOLT-10", "WASHER"}},
        {"product purchases: WASHER alone prints no line, yet its control totals",
         Kind::ProductPurchases,
         {3, "WASHER", "WASHER"}},
        {"product purchases: a range without any record still shows the control totals",
         Kind::ProductPurchases,
         {3, "AAA", "AAB"}},
        {"product sales: a range without any record still shows the control totals",
         Kind::ProductSales,
         {3, "AAA", "AAB"}},
        {"summary: the default range", Kind::Summary, {3, "", ""}},
        {"summary: period 12", Kind::Summary, {12, "", ""}},
        {"summary: no month sales, the monthly share blank",
         Kind::Summary,
         {3, "", "", noMonthSales}},
    };
    for (const FigureCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectReport(c.kind, c.criteria);
    }
}

TEST_F(PeriodReportsTest, TitlesHeadingsAndNotesOfThePages) {
    struct Case {
        Kind kind;
        const char* title;
        const char* firstHeading;
        const char* lift;  // the tag of the "Lift %" heading
        const char* liftText;
        const char* note;
    };
    const char* customerNote =
        "Note:  Product% = Net / This Product's total               Customer%  = Net / This "
        "Customer's Total";
    const char* supplierNote =
        "Note:  Product% = Net / This Product's total               Supplier%  = Net / This "
        "Supplier's Total";
    const Case cases[] = {
        {Kind::Supplier, "Supplier Analysis Report", "Product", "STRING2:4", "Lift  %",
         supplierNote},
        {Kind::ProductSales, "Product Sales Analysis", "Customer", "STRING2:2", "Lift %",
         customerNote},
        {Kind::ProductPurchases, "Product Purchases Analysis", "Supplier", "STRING2:4", "Lift %",
         supplierNote},
        {Kind::Summary, "Product Sales Summary", "Item Code", "STRING2:3", "Lift %", customerNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TearDown();
        SetUp();
        fillCompany(3);
        // The empty criteria stand for period 3 and the report's own range, which agrees with the
        // fillCompany(3) above.
        auto elements = xmlElements(xmlRun(c.kind, {}));
        ASSERT_FALSE(elements.empty());
        // The page header has to be the very first band. The lookups with at() throw when a label
        // is missing, and the framework reports that as a failure of the test.
        const Element& header = elements.front();
        ASSERT_EQ(header.name, "PageHeader");
        EXPECT_EQ(header.values.at("STRING1"), c.title);
        EXPECT_EQ(header.values.at("StrCODE"), c.firstHeading);
        EXPECT_EQ(header.values.at(c.lift), c.liftText);
        EXPECT_EQ(header.values.at("CTL:CONAME"), "Fixture Hardware Ltd");
        EXPECT_EQ(header.values.at("String4"), "SYSTEM DATE");
        EXPECT_EQ(header.values.at("CTL:EOMDATE"), "September 30, 2025");
        // A heading named "Cost" would belong to a column that is not shown, so the label must not
        // be exported at all.
        EXPECT_EQ(header.values.count("Cost"), 0u);
        auto footer = std::find_if(elements.begin(), elements.end(),
                                   [](const Element& e) { return e.name == "PageFooter"; });
        ASSERT_NE(footer, elements.end());
        EXPECT_EQ(footer->values.at("STRING3"), c.note);
        EXPECT_EQ(footer->values.at("String49"), "1");
    }
}

TEST_F(PeriodReportsTest, CostOfThePurchaseAnalysisIsNeitherPrintedNorExported) {
    fillCompany(3);
    std::string xml = xmlRun(Kind::ProductPurchases, {});
    // The search covers the whole file and minds upper and lower case. It would find MtdCos,
    // YtdCos or a "Cost" heading, but not CTL:TY_PURCH_COP, which has to be there. A fixture name
    // containing "Cos" would make this check fail.
    EXPECT_EQ(xml.find("Cos"), std::string::npos);
    EXPECT_NE(xml.find("<CTL:TY_PURCH_COP>$22,222</CTL:TY_PURCH_COP>"), std::string::npos);
}

TEST_F(PeriodReportsTest, RangeDefaultsAndTheirMessages) {
    struct Case {
        const char* name;
        Kind kind;
        bool withParties;  // suppliers and products on file
        const char* message;
        const char* endValue;  // the To: field after the defaults; empty: none set
    };
    const Case cases[] = {
        {"supplier: the highest supplier", Kind::Supplier, true, nullptr, "200"},
        {"supplier: none on file", Kind::Supplier, false, "Last Supplier Not Found", ""},
        {"product: the lower-case code after ZZZZZZZZZZ", Kind::ProductSales, true, nullptr,
         "bolt-9"},
        {"product purchases: the same default", Kind::ProductPurchases, true, nullptr, "bolt-9"},
        {"summary: none on file", Kind::Summary, false, "Last Product Not Found", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.withParties) {
            fillCompany(3);
        } else {
            // No parties, products or analysis lines are written here, so the lookup of the last
            // supplier or product finds nothing and gives its message.
            writeControlRecord(3, {});
            writePeriod(kYear);
        }
        RunSummary summary;
        std::string xml = xmlRun(c.kind, {}, &summary);
        if (c.message) {
            EXPECT_THAT(shown_, ::testing::Contains(c.message));
        }
        std::string end = endName(c.kind);
        // An empty string marks the cases in which no default is set. In the others the transcript
        // must show the value put into the field, for example "value ?ENDSUPPLIER: 200".
        if (*c.endValue) {
            EXPECT_TRUE(transcribed("value ?" + end + ": " + c.endValue));
        } else {
            // A blank end selects nothing: an empty report, whole.
            EXPECT_EQ(summary.printed, 0);
            EXPECT_NE(xml.find("Report Totals"), std::string::npos);
        }
    }
}

TEST_F(PeriodReportsTest, ASupplierRangeValueThatNamesNoSupplierOpensTheSupplierPickList) {
    struct Case {
        const char* name;
        std::function<void(Script&)> steps;
        bool listShown;
        long printed;
    };
    // The counts follow from the supplier rows. From 200 to the default end prints one line. From
    // 42 prints the three lines of 42 and the one of 200, while 4343 counts as 0 and stays out. Up
    // to 42 with no From value lets 4343 in and 200 out, which is four again.
    const Case cases[] = {
        {"entering From: 43, choosing 200",
         [](Script& s) {
             s.set("STARTSUPPLIER", "43").enter("?STARTSUPPLIER");
             s.pick("?List", 1).press("?Select");
         },
         true, 1},
        {"entering From: 42 names a supplier: no list",
         [](Script& s) { s.set("STARTSUPPLIER", "42").enter("?STARTSUPPLIER"); }, false, 4},
        {"the ... button of To: choosing 42",
         [](Script& s) { s.press("?LookupEnd").pick("?List", 0).press("?Select"); }, true,
         4},  // 42's three lines and the missing supplier's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fillCompany(3);
        Script script;
        script.set("REPORT:Target", "XML").set("REPORT:File", folder_->file("s.xml")).press("?OK");
        // The case's steps go between the target window and ?Pause, while the range fields are
        // open for entry.
        c.steps(script);
        script.press("?Pause").answer(Button::No, "Email this Report?");
        RunSummary summary = run(Kind::Supplier, script);
        EXPECT_THAT(problems_, ::testing::IsEmpty());
        EXPECT_EQ(summary.printed, c.printed);
        // The list is recognised by the text "Suppliers" among the things shown. The check after
        // it makes sure that the customer list was not opened in its place.
        bool suppliersShown = std::find(shown_.begin(), shown_.end(), "Suppliers") != shown_.end();
        EXPECT_EQ(suppliersShown, c.listShown);
        EXPECT_THAT(shown_, ::testing::Not(::testing::Contains("Customers")));
    }
}

// The labels in the order the report carries them: the first band of each
// kind, in print order. Left out are the labels of controls this layout does
// not have, and hidden controls (never exported).
std::vector<std::string> labelsInOrder(const std::string& xml) {
    std::vector<std::string> labels;
    std::set<std::string> seen;
    // Later bands of a name are skipped, since they would only repeat its labels. The call names
    // its namespace from the root because a plain `test::` would be looked up in sa::reports::test
    // here.
    for (const auto& band : ::sa::test::xmlBands(xml))
        if (seen.insert(band.name).second)
            labels.insert(labels.end(), band.labels.begin(), band.labels.end());
    return labels;
}

// Splits at blanks and drops empty words, so "a  b " gives "a" and "b". The position moves one
// past each blank, and beyond the end after the last word, which ends the loop.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

TEST_F(PeriodReportsTest, XmlLabelsInTheReportsOrder) {
    // `labels` is the full order of the layout's controls, and `without` names those that are not
    // exported. Keeping them apart lets the full list be read against the layout.
    struct Case {
        Kind kind;
        const char* labels;
        const char* without;
    };
    const Case cases[] = {
        {Kind::Supplier,
         "CTL:CONAME String4 StrCODE StrQUANTITY StrPRICE StrTOTAL StrQUANTITY:3 StrPRICE:2 "
         "StrPRICE:3 STRING1 StrTOTAL:3 StrTOTAL:4 StrTOTAL:5 StrPRICE:4 StrPRICE:5 StrQUANTITY:2 "
         "StrPRICE:6 STRING2 STRING2:2 STRING2:3 STRING2:4 STRING2:5 STRING2:6 StrTOTAL:2 "
         "StrTOTAL:10 StrTOTAL:11 StrTOTAL:12 CTL:EOMDATE CTL:YEAREND Supplier PRO:LONGDESC MtdQty "
         "MtdAmt MtdNet TotalYTDNetPercent MtdDis MtdTax MtdCos YtdQty YtdAmt YtdNet YtdDis YtdTax "
         "YtdCos MTDSupplierPercent MTDProductPercent YTDSupplierPercent YTDProductPercent "
         "StrQUANTITY:4 TotalSupplierPercent YtdNet:2 YtdAmt:2 YtdCos:2 YtdDis:2 MtdNet:2 MtdAmt:2 "
         "MtdCos:2 MtdDis:2 STRING1:2 MtdQty:3 MtdTax:2 StrPAGENO String49 STRING3",
         "StrTOTAL:2 StrTOTAL:10 StrTOTAL:11 StrTOTAL:12"},
        {Kind::ProductSales,
         "CTL:CONAME String4 StrCODE StrQUANTITY StrPRICE StrTOTAL StrPRICE:2 StrPRICE:3 STRING1 "
         "StrTOTAL:3 StrTOTAL:4 StrTOTAL:5 StrPRICE:4 StrPRICE:5 StrQUANTITY:2 StrPRICE:6 "
         "StrTOTAL:6 StrTOTAL:7 StrTOTAL:8 StrTOTAL:9 STRING2 STRING2:2 STRING2:3 STRING2:4 "
         "STRING2:5 STRING2:6 StrTOTAL:2 StrTOTAL:10 StrTOTAL:11 StrTOTAL:12 CTL:EOMDATE "
         "CTL:YEAREND StrCODE:3 ANS:PROCODE PRO:LONGDESC Customer MtdQty MtdAmt MtdNet MtdDis "
         "MtdTax MtdCos YtdQty YtdAmt YtdNet YtdDis YtdTax YtdCos MTDMarginAmount YTDMarginAmount "
         "MTDMarginPercent YTDMarginPercent MTDCustomerPercent MTDProductPercent "
         "YTDCustomerPercent YTDProductPercent CTL:TY_SALES_NET:2 TotalYTDNetPercent "
         "TotalProductPercent StrTOTAL:13 YtdTax:2 YtdQty:2 MTDMarginAmount:2 YtdAmt:2 YtdCos:2 "
         "YtdDis:2 YtdNet:2 MtdTax:2 MtdQty:2 YTDMarginAmount:2 MtdAmt:2 MtdCos:2 MtdDis:2 "
         "MtdNet:2 STRING1:2 STRING1:3 CTL:TY_SALES_NET CTL:TY_SALES_DIS CTL:TY_SALES_QTY "
         "CTL:TY_SALES_AMT CTL:TY_SALES_COS StrPAGENO String49 STRING3",
         "STRING2:6 StrTOTAL:2 StrTOTAL:10 StrTOTAL:11 StrTOTAL:12 StrCODE:3 CTL:TY_SALES_NET:2"},
        {Kind::ProductPurchases,
         "CTL:CONAME String4 StrCODE StrQUANTITY StrPRICE StrTOTAL StrPRICE:2 StrPRICE:3 STRING1 "
         "StrTOTAL:5 StrPRICE:4 StrPRICE:5 StrQUANTITY:2 StrPRICE:6 STRING2 STRING2:2 STRING2:3 "
         "STRING2:4 STRING2:5 STRING2:6 StrTOTAL:2 StrTOTAL:10 StrTOTAL:11 StrTOTAL:12 "
         "CTL:EOMDATE CTL:YEAREND StrCODE:3 ANS:PROCODE PRO:LONGDESC Supplier MtdQty MtdAmt "
         "MtdNet MtdDis MtdTax YtdQty YtdAmt YtdNet YtdDis YtdTax MTDSupplierPercent "
         "MTDProductPercent YTDSupplierPercent YTDProductPercent TotalYTDNetPercent "
         "TotalProductPercent StrTOTAL:13 YtdTax:2 YtdQty:2 YtdAmt:2 YtdDis:2 YtdNet:2 MtdTax:2 "
         "MtdQty:2 MtdAmt:2 MtdDis:2 MtdNet:2 STRING1:2 STRING1:3 CTL:TY_PURCH_NET "
         "CTL:TY_PURCH_DIS CTL:TY_PURCH_QTY CTL:TY_PURCH_AMT CTL:TY_PURCH_COP StrPAGENO String49 "
         "STRING3",
         "StrTOTAL:10 StrTOTAL:11 StrTOTAL:12 StrCODE:3"},
        {Kind::Summary,
         "CTL:CONAME String4 StrCODE StrQUANTITY StrPRICE:3 STRING1 StrTOTAL:4 StrPRICE:5 "
         "StrQUANTITY:2 StrTOTAL:6 StrTOTAL:7 STRING2 STRING2:2 STRING2:3 STRING2:4 STRING2:5 "
         "STRING2:6 StrTOTAL:2 StrTOTAL:12 CTL:EOMDATE CTL:YEAREND StrCODE:3 Customer MtdQty "
         "MtdAmt MtdNet MtdDis MtdTax MtdCos YtdQty YtdAmt YtdNet YtdDis YtdTax YtdCos "
         "MTDMarginAmount YTDMarginAmount MTDMarginPercent YTDMarginPercent MTDCustomerPercent "
         "YTDCustomerPercent TotalYTDNetPercent ANS:PROCODE PRO:LONGDESC MtdNet:3 "
         "PRO:MTDAMT_SALES MtdQty:3 MTDProductPercent YTDProductPercent YtdQty:3 YtdTax:2 "
         "YtdQty:2 MTDMarginAmount:2 YtdAmt:2 YtdCos:2 YtdDis:2 YtdNet:2 MtdTax:2 MtdQty:2 "
         "YTDMarginAmount:2 MtdAmt:2 MtdCos:2 MtdDis:2 MtdNet:2 STRING1:2 STRING1:3 "
         "CTL:TY_SALES_NET CTL:TY_SALES_DIS CTL:TY_SALES_QTY CTL:TY_SALES_AMT CTL:TY_SALES_COS "
         "StrPAGENO String49 STRING3",
         "STRING2:6 StrTOTAL:2 StrTOTAL:12 StrCODE:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(startName(c.kind));
        TearDown();
        SetUp();
        fillCompany(3);
        std::vector<std::string> expected = split(c.labels);
        // Whole words are compared, so taking out "StrTOTAL:2" leaves "StrTOTAL" and
        // "StrQUANTITY:2" alone. What remains must match in order as well as in content.
        for (const auto& missing : split(c.without))
            std::erase(expected, missing);
        EXPECT_EQ(labelsInOrder(xmlRun(c.kind, {})), expected);
    }
}

TEST_F(PeriodReportsTest, PdfDocumentInformation) {
    // The procedure is expected twice, as author and as subject. Two reports share each procedure
    // name and three share a title, so the tag in the keywords is the only entry that tells all
    // four apart.
    struct Case {
        Kind kind;
        const char* title;
        const char* procedure;
        const char* tag;
    };
    const Case cases[] = {
        {Kind::Supplier, "TQ Report", "Rpt_InvLaser", "SASA"},
        {Kind::ProductSales, "TQ Report", "Rpt_ProductSales", "SAPS"},
        {Kind::ProductPurchases, "Product Purchase Analysis", "Rpt_InvLaser", "SAPP"},
        {Kind::Summary, "TQ Report", "Rpt_ProductSales", "SAPY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(startName(c.kind));
        TearDown();
        SetUp();
        fillCompany(3);
        std::string path = folder_->file("r.pdf");
        Script script;
        script.set("REPORT:Target", "PDF").set("REPORT:File", path).press("?OK").press("?Pause");
        script.answer(Button::No, "Email this Report?");
        ASSERT_EQ(run(c.kind, script).outcome, report::Outcome::Done);
        // The entries are searched for as plain text in the file, so this works only as long as
        // the document information is written uncompressed.
        std::string pdf = readFile(path);
        EXPECT_NE(pdf.find("/Title (" + std::string(c.title) + ")"), std::string::npos);
        EXPECT_NE(pdf.find("/Author (" + std::string(c.procedure) + ")"), std::string::npos);
        EXPECT_NE(pdf.find("/Subject (" + std::string(c.procedure) + ")"), std::string::npos);
        EXPECT_NE(pdf.find("/Keywords (" + std::string(c.tag) + ")"), std::string::npos);
    }
}

TEST_F(PeriodReportsTest, CancelBeforeProceedReadsNothingAndWritesNothing) {
    for (Kind kind : {Kind::Supplier, Kind::ProductSales, Kind::ProductPurchases, Kind::Summary}) {
        SCOPED_TRACE(startName(kind));
        TearDown();
        SetUp();
        fillCompany(3);
        std::string path = folder_->file("cancelled.xml");
        Script script;
        script.set("REPORT:Target", "XML").set("REPORT:File", path).press("?OK");
        // ?Cancel takes the place of ?Pause. No answer about the email is scripted, since that
        // question must not come up after a cancelled run.
        script.press("?Cancel");
        RunSummary summary = run(kind, script);
        EXPECT_THAT(problems_, ::testing::IsEmpty());
        EXPECT_EQ(summary.read, 0);
        EXPECT_EQ(summary.outcome, report::Outcome::Cancelled);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_THAT(shown_, ::testing::Not(::testing::Contains("Email this Report?")));
    }
}

TEST_F(PeriodReportsTest, TheViewHoldsOnlyTheRecordsTheReportPrints) {
    // The fixture has both sides, last year's records and a product outside
    // the purchase analysis: none of them may even be read.
    for (Kind kind : {Kind::Supplier, Kind::ProductSales, Kind::ProductPurchases, Kind::Summary}) {
        SCOPED_TRACE(startName(kind));
        TearDown();
        SetUp();
        fillCompany(3);
        RunSummary summary;
        auto elements = xmlElements(xmlRun(kind, {}, &summary));
        auto details = std::count_if(elements.begin(), elements.end(),
                                     [](const Element& e) { return e.name == "Detail"; });
        // Without this check a report that reads nothing would pass the next two, as zero equals
        // zero. With the default ranges the fixture gives 5 supplier lines, 8 lines in each sales
        // report and 4 product purchases lines.
        EXPECT_GT(summary.read, 0);
        EXPECT_EQ(summary.read, summary.printed);
        EXPECT_EQ(summary.printed, details);
    }
}

TEST_F(PeriodReportsTest, SummaryLineSumsItsProductsPrintedLines) {
    writeControlRecord(3, {});
    writePeriod(kYear);
    writeCustomer(1, "One", "ONE");
    writeCustomer(2, "Two", "TWO");
    writeProductRecord("P", {"Product P", 1});
    AnalysisRow a = formulaRow(kYear, "C", 1, "P", 1), b = formulaRow(kYear, "C", 2, "P", 1);
    // The quantities of both rows are cleared, so that only the four set below count. Index 2 is
    // period 3, the month of the run: 3 + 4 = 7. The year adds the other periods, 7 and 16, and
    // comes to 30.
    for (auto* row : {&a, &b})
        for (auto& q : row->qty)
            q = Decimal{};
    a.qty[2] = d("3");
    a.qty[0] = d("7");
    b.qty[2] = d("4");
    b.qty[5] = d("16");
    writeAnalysis(a);
    writeAnalysis(b);
    writeAnalysis(formulaRow(kYear, "S", 1, "P", 9));  // a purchase line: never counted
    auto elements = xmlElements(xmlRun(Kind::Summary, {}));
    auto footer = std::find_if(elements.begin(), elements.end(),
                               [](const Element& e) { return e.name == "ProductFooter"; });
    ASSERT_NE(footer, elements.end());
    EXPECT_EQ(footer->values.at("MtdQty:3"), "7");
    EXPECT_EQ(footer->values.at("YtdQty:3"), "30");
    auto details = std::count_if(elements.begin(), elements.end(),
                                 [](const Element& e) { return e.name == "Detail"; });
    EXPECT_EQ(details, 2);
    // The product's share of the company's sales, the same on its every line.
    Decimal productYear;
    // The share comes from the product record's twelve buckets and the company's net, not from the
    // two lines above it. kCompanyNet is the right base because the control record was written
    // with its default sales net.
    for (int p = 1; p <= 12; ++p)
        productYear += productSales("P", p);
    EXPECT_EQ(footer->values.at("YTDProductPercent"),
              shown(pct(productYear, kCompanyNet), "N-10.4~%~B"));
}

TEST_F(PeriodReportsTest, SharedStemOnTheSameDayIsOneFileReplacedOnlyWhenTheUserSaysSo) {
    fillCompany(3);
    std::string path = folder_->file("ProductSalesAnalysis2024_03_07.xml");
    Script first;
    // No file name is set, so the report makes up its own. The next run of the other report then
    // arrives at the same path.
    first.set("REPORT:Target", "XML").press("?OK").press("?Pause");
    first.answer(Button::No, "Email this Report?");
    ASSERT_EQ(run(Kind::ProductSales, first).output, path);
    EXPECT_THAT(problems_, ::testing::IsEmpty());
    std::string analysis = readFile(path);
    EXPECT_NE(analysis.find("<STRING1>Product Sales Analysis</STRING1>"), std::string::npos);

    Script refused = first;
    // Keeps only the first step of the copied script, the choice of XML, and drops the rest so
    // that new steps can follow. `first` can be copied here because run() received its own copy.
    refused.steps.erase(refused.steps.begin() + 1, refused.steps.end());
    // The No answers the question whether to replace the file, and ?Cancel then leaves the report.
    // The file must still hold the first report's text, byte for byte.
    refused.press("?OK").press("?Pause").answer(Button::No).press("?Cancel");
    run(Kind::Summary, refused);
    EXPECT_THAT(problems_, ::testing::IsEmpty());
    EXPECT_THAT(shown_, ::testing::Contains("The file " + path + " already exists. Replace it?"));
    EXPECT_EQ(readFile(path), analysis);

    Script replaced;
    // The answers are used in order: Yes replaces the file, and the No after it declines the
    // email.
    replaced.set("REPORT:Target", "XML").press("?OK").press("?Pause").answer(Button::Yes);
    replaced.answer(Button::No, "Email this Report?");
    ASSERT_EQ(run(Kind::Summary, replaced).output, path);
    EXPECT_THAT(problems_, ::testing::IsEmpty());
    EXPECT_NE(readFile(path).find("<STRING1>Product Sales Summary</STRING1>"), std::string::npos);
}

// Both reports of the stem at once on the batch face, each on its own thread
// with its own connection, again and again: the day's file is always one of
// the two whole outputs, and no temporary file is left behind.
TEST_F(PeriodReportsTest, SharedStemRunsAtOnceNeverLeaveAHalfWrittenOrMixedFile) {
    fillCompany(3);
    // This thread keeps its connection: no report thread is then the last to
    // let go of the company (the last one checkpoints, and a connection that
    // opens meanwhile meets a busy file before its busy wait is set).
    std::string path = folder_->file("ProductSalesAnalysis2024_03_07.xml");
    std::FILE* sink = std::fopen("/dev/null", "w");
    ASSERT_NE(sink, nullptr);
    window::BatchOptions options;
    options.presets["REPORT:Target"] = "XML";
    options.answers["Email this Report?"] = Button::No;
    // The messages of the batch face go to the null device and stay out of the test's output. The
    // stream must stay open until the last report thread has ended.
    options.messages = sink;
    window::BatchBackend face(options);
    window::setBackend(&face);
    // Starts a report on a thread of its own. The thread writes into the caller's summary through
    // a reference, so the summary must live until the thread is joined. Each thread closes its own
    // database connection before it ends.
    auto runOn = [](Kind kind, RunSummary& summary) {
        return std::thread([kind, &summary] {
            summary = runKind(kind);
            data::closeThreadConnection();
        });
    };
    std::string outputs[2];
    // One run of each report by itself first, to get the two whole outputs that the rounds are
    // compared with.
    for (int i = 0; i < 2; ++i) {
        RunSummary summary;
        runOn(i == 0 ? Kind::ProductSales : Kind::Summary, summary).join();
        ASSERT_EQ(summary.outcome, report::Outcome::Done);
        outputs[i] = readFile(path);
    }
    // If the two outputs were equal, the second run had not replaced the first one's file, or the
    // reports could not be told apart, and the check in the rounds would prove nothing.
    ASSERT_NE(outputs[0], outputs[1]);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RunSummary a, b;
        std::thread one = runOn(Kind::ProductSales, a);
        std::thread two = runOn(Kind::Summary, b);
        // Both threads are joined before the file is read and before `a` and `b` go out of scope.
        // Which report wrote last is left open, so either output is accepted.
        one.join();
        two.join();
        EXPECT_EQ(a.outcome, report::Outcome::Done);
        EXPECT_EQ(b.outcome, report::Outcome::Done);
        std::string now = readFile(path);
        // On a failure the size is printed instead of the text, which is enough to tell a short
        // file from a mixed one.
        EXPECT_TRUE(now == outputs[0] || now == outputs[1]) << now.size() << " bytes";
    }
    // The backend is taken away before the stream it writes to is closed and before `face` is
    // destroyed at the end of the test.
    window::setBackend(nullptr);
    std::fclose(sink);
    EXPECT_FALSE(face.failed());
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_->path())) {
        std::string name = entry.path().filename().string();
        // rfind with position 0 tests for a prefix, so the database is passed over together with
        // files that add an ending to its name. Anything else besides the settings file counts as
        // left behind, and the day's report must be the only such file.
        if (name.rfind("company.db", 0) != 0 && name != "SA.INI")
            left.push_back(name);
    }
    EXPECT_THAT(left, ::testing::ElementsAre("ProductSalesAnalysis2024_03_07.xml"));
}

}  // namespace
}  // namespace sa::reports::test
