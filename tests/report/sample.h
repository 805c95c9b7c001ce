/*
 * Builds a fixed layout and a fixed list of input lines, and drives an engine with both. runSample
 * refills the engine's one record for every line, calls detail only for lines of type "C", and
 * returns what finish gives. The field names it sets are the same strings that the layout's
 * controls, breaks and keys use, so a renamed field has to change in both places. The lines come
 * sorted by customer and then product, which keeps each group in one run. The layout is returned
 * by value, so a test can alter its own before running it.
 */
#pragma once
// A small customer-and-product layout and its input, shared by the tests:
// two group levels, a record kind that is skipped, totals, a hidden and an
// off-page control, and enough lines for a second page.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/report/engine.h"
#include "platform/report/model.h"
#include "platform/report/outputs.h"

namespace sa::report::testing {

// Designated initialisers must follow the order in which the members are declared (.total before
// .font before .tag, for instance), and a member left out keeps its default.
inline Layout sampleLayout() {
    using K = Kind;
    Font bold{.bold = true};
    Layout l{.title = "Customer Analysis Report"};
    // Upright rules between the columns, starting at 30, where the page header's height ends. The
    // rules at 80 and 99 enclose the quantity column (85 to 98), and those at 139 and 159 the
    // margin column (145 to 158). If a column moves, its rules have to move too.
    for (double x : {80, 99, 118, 139, 159})
        l.pageForm.controls.push_back({.kind = K::Line, .left = x, .top = 30, .height = 160});
    // The band is almost flat while its lines are 160 long, so a control's extent cannot be judged
    // from the height of its band.
    l.pageForm.height = 0.01;
    // The column headings take their left and width from the detail controls below them: Quantity
    // (85, upper row) stands over MtdQty and Tax (85, lower row) over MtdTax. Change such a pair
    // together or the heading no longer lines up with its figures.
    l.pageHeader = {
        .height = 30,
        .controls = {
            {.kind = K::Text,
             .left = 0,
             .top = 0,
             .width = 120,
             .height = 8,
             .text = "Customer Analysis Report",
             .font = {.size = 14, .bold = true},
             .tag = "STRING1"},
            {.kind = K::Value,
             .left = 0,
             .top = 9,
             .width = 80,
             .field = "CTL:CONAME",
             .picture = "s40",
             .font = bold,
             .tag = "CTL:CONAME"},
            {.kind = K::Text,
             .left = 300,
             .top = 0,
             .width = 30,
             .text = "SYSTEM DATE",
             .offPage = true,
             .tag = "String4"},
            {.kind = K::Text,
             .left = 10,
             .top = 22,
             .width = 40,
             .text = "Product",
             .tag = "StrCODE"},
            {.kind = K::Text,
             .left = 53,
             .top = 22,
             .width = 24,
             .text = "Lift  %",
             .align = Align::Right,
             .tag = "StrTOTAL:2"},
            {.kind = K::Text,
             .left = 85,
             .top = 17,
             .width = 13,
             .text = "Quantity",
             .align = Align::Right,
             .tag = "StrQUANTITY"},
            {.kind = K::Text,
             .left = 85,
             .top = 22,
             .width = 13,
             .text = "Tax",
             .align = Align::Right,
             .tag = "StrQUANTITY:2"},
            {.kind = K::Text,
             .left = 105,
             .top = 17,
             .width = 13,
             .text = "Net",
             .align = Align::Right,
             .tag = "StrPRICE"},
            {.kind = K::Text,
             .left = 145,
             .top = 17,
             .width = 13,
             .text = "Margin",
             .align = Align::Right,
             .tag = "StrTOTAL"},
            {.kind = K::Line, .left = 0, .top = 28, .width = 285},
            {.kind = K::Box, .left = 200, .top = 0, .width = 80, .height = 12, .shade = 4},
            {.kind = K::Text, .left = 205, .top = 4, .width = 70, .text = "Sample Company"},
        }};
    // PageNumber is the one control here that changes from page to page, and it names no field
    // because the record holds no page number.
    l.pageFooter = {.height = 8,
                    .controls = {
                        {.kind = K::Line, .left = 0, .top = 0, .width = 285},
                        {.kind = K::Text,
                         .left = 0,
                         .top = 4,
                         .width = 200,
                         .text = "Note:  Product% = Net / This Product's total",
                         .tag = "STRING3"},
                        {.kind = K::Text,
                         .left = 250,
                         .top = 4,
                         .width = 10,
                         .text = "Page",
                         .tag = "StrPAGENO"},
                        {.kind = K::PageNumber,
                         .left = 262,
                         .top = 4,
                         .width = 8,
                         .picture = "n_2",
                         .tag = "String49"},
                    }};
    // The break is on the customer's number, while the header prints the "Customer" text made from
    // number and name. Count and Sum both read MtdQty: for customer 1, Count is 14 lines and Sum
    // is 1 + 2 + ... + 14 = 105. TotalCustomerPercent has no total, so it is the record's own
    // value, 25 for customer 1 and 9 for customer 3; as the two differ, a footer filled from the
    // wrong customer shows.
    Group customer{
        .breakOn = "ANS:SUPCUSNO",
        .header = {.height = 6,
                   .controls = {{.kind = K::Value,
                                 .left = 0,
                                 .top = 1,
                                 .width = 100,
                                 .field = "Customer",
                                 .picture = "s45",
                                 .font = bold,
                                 .tag = "Customer:2"}}},
        .footer = {.height = 10,
                   .controls =
                       {
                           {.kind = K::Text, .left = 9, .top = 1, .width = 30, .text = "Lines"},
                           {.kind = K::Value,
                            .left = 40,
                            .top = 1,
                            .width = 10,
                            .field = "MtdQty",
                            .picture = "n3",
                            .total = Total::Count,
                            .tag = "Lines"},
                           {.kind = K::Value,
                            .left = 85,
                            .top = 1,
                            .width = 13,
                            .field = "MtdQty",
                            .picture = "n-12.0B",
                            .total = Total::Sum,
                            .tag = "MtdQty:2"},
                           {.kind = K::Value,
                            .left = 105,
                            .top = 1,
                            .width = 13,
                            .field = "MtdNet",
                            .picture = "N$-12.2B",
                            .total = Total::Sum,
                            .tag = "MtdNet:3"},
                           {.kind = K::Text, .left = 230, .top = 1, .width = 14, .text = "% Total"},
                           {.kind = K::Value,
                            .left = 245,
                            .top = 1,
                            .width = 30,
                            .field = "TotalCustomerPercent",
                            .picture = "N-13.5~%~",
                            .tag = "TotalCustomerPercent"},
                           {.kind = K::Line, .left = 0, .top = 8, .width = 285},
                       }},
        .keys = {{.heading = "Customer", .field = "ANS:SUPCUSNO"}},
        .totalLine = "Customer Total"};
    // The inner level has a footer but no header and no totalLine, so it also covers a group with
    // those left at their defaults. Its sum restarts with each product: P100 has two lines, 100.00
    // + 250.50 = 350.50.
    Group product{.breakOn = "ANS:PROCODE",
                  .footer = {.height = 5,
                             .controls =
                                 {
                                     {.kind = K::Value,
                                      .left = 9,
                                      .top = 0,
                                      .width = 40,
                                      .field = "ANS:PROCODE",
                                      .picture = "s10",
                                      .font = {.italic = true},
                                      .tag = "ANS:PROCODE"},
                                     {.kind = K::Value,
                                      .left = 105,
                                      .top = 0,
                                      .width = 13,
                                      .field = "MtdNet",
                                      .picture = "N$-12.2B",
                                      .total = Total::Sum,
                                      .font = {.italic = true},
                                      .tag = "MtdNet:4"},
                                 }},
                  .keys = {{.heading = "Code", .field = "ANS:PROCODE"}}};
    // Outer level first: products are grouped within a customer.
    l.groups = {customer, product};
    // One band with two rows, at 0 and 4. The description spans 9 to 69 and the lift percentage 53
    // to 77, so they stay apart only because they are on different rows. MtdCos is the hidden
    // control; it still has a field and a picture like the rest.
    l.details = {Band{.height = 8,
                      .controls = {
                          {.kind = K::Value,
                           .left = 9,
                           .top = 0,
                           .width = 60,
                           .field = "PRO:LONGDESC",
                           .picture = "s40",
                           .tag = "PRO:LONGDESC"},
                          {.kind = K::Value,
                           .left = 53,
                           .top = 4,
                           .width = 24,
                           .field = "TotalYTDNetPercent",
                           .picture = "N-11.5~%~",
                           .tag = "TotalYTDNetPercent"},
                          {.kind = K::Value,
                           .left = 85,
                           .top = 0,
                           .width = 13,
                           .field = "MtdQty",
                           .picture = "N-12B",
                           .tag = "MtdQty"},
                          {.kind = K::Value,
                           .left = 85,
                           .top = 4,
                           .width = 13,
                           .field = "MtdTax",
                           .picture = "N$-12.2B",
                           .tag = "MtdTax"},
                          {.kind = K::Value,
                           .left = 105,
                           .top = 0,
                           .width = 13,
                           .field = "MtdNet",
                           .picture = "N$-12.2B",
                           .tag = "MtdNet"},
                          {.kind = K::Value,
                           .left = 145,
                           .top = 0,
                           .width = 13,
                           .field = "MTDMarginPercent",
                           .picture = "N-10.4~%~B",
                           .tag = "MTDMarginPercent"},
                          {.kind = K::Value,
                           .left = 165,
                           .top = 0,
                           .width = 18,
                           .field = "MtdCos",
                           .picture = "N$-12.2B",
                           .hidden = true,
                           .tag = "MtdCos"},
                          {.kind = K::Check,
                           .left = 190,
                           .top = 0,
                           .width = 20,
                           .text = "Taxed",
                           .field = "Taxed"},
                      }}};
    // These sum the same fields as the group footers, but over the whole run: quantity 105 + 100 =
    // 205 and net 3980.62 + 3300.13 = 7280.75. The skipped lines would add 20 to the quantity if
    // they were counted by mistake.
    l.reportFooter = {.height = 10,
                      .controls = {
                          {.kind = K::Text,
                           .left = 9,
                           .top = 2,
                           .width = 40,
                           .text = "Report Totals",
                           .font = bold,
                           .tag = "STRING1:2"},
                          {.kind = K::Value,
                           .left = 85,
                           .top = 2,
                           .width = 13,
                           .field = "MtdQty",
                           .picture = "n-12.0B",
                           .total = Total::Sum,
                           .tag = "MtdQty:3"},
                          {.kind = K::Value,
                           .left = 105,
                           .top = 2,
                           .width = 13,
                           .field = "MtdNet",
                           .picture = "N$-12B",
                           .total = Total::Sum,
                           .tag = "MtdNet:2"},
                      }};
    return l;
}

// One input record, not to be confused with Kind::Line, which is a control.
struct Line {
    std::string type;  // "C" prints, "S" is read and skipped
    int customer;
    std::string product;
    int qty;
    // Amounts are text so that Decimal::parse gets the exact figure; a double could not hold 19.99
    // exactly.
    const char* net;
    const char* cost;
};

// Customer 2 has only skipped records: it must print nothing at all.
inline std::vector<Line> sampleLines() {
    std::vector<Line> lines;
    const char* nets[] = {"100.00", "250.50", "19.99", "1234.56", "0.01", "75.25", "310.00"};
    // Integer division puts two lines on each product, P100 to P106. The seven nets repeat from i
    // = 7, so P103 gets 310.00 and then 100.00.
    for (int i = 0; i < 14; ++i)
        lines.push_back({"C", 1, "P" + std::to_string(100 + i / 2), i + 1, nets[i % 7], "50.00"});
    // P200 is on no printed line, so this record shows up if it starts a product group or gets
    // into customer 1's totals.
    lines.push_back({"S", 1, "P200", 5, "999.99", "1.00"});
    lines.push_back({"S", 2, "P100", 7, "888.88", "2.00"});
    lines.push_back({"S", 2, "P101", 7, "777.77", "3.00"});
    // Three lines to a product, except P303, which has only the last. The quantities are the odd
    // numbers 1 to 19. At i = 4 a net of 100.00 against a cost of 0.01 gives a margin of 999900
    // percent, far wider than any other here.
    for (int i = 0; i < 10; ++i)
        lines.push_back({"C", 3, "P" + std::to_string(300 + i / 3), 2 * i + 1, nets[(i + 3) % 7],
                         i == 4 ? "0.01" : "80.00"});
    // Ends the input on a skipped record, so the record holds P900 when the closing footers are
    // due.
    lines.push_back({"S", 3, "P900", 1, "5.00", "5.00"});
    return lines;
}

// Any number but 1 and 2 gives the third name. Its "&" has to be escaped in XML output, so keep
// one such character in the names.
inline std::string customerName(int c) {
    return c == 1 ? "Acme Trading" : c == 2 ? "Bolt Supplies" : "Crane & Sons";
}

// a / b x 100 with 4 places; a zero divisor gives 0, as the reports expect.
inline Decimal percentOf(const Decimal& a, const Decimal& b) {
    // Rounding comes last, so the 4 places belong to the percentage: 0.01 of 10000 gives 0.0001,
    // where rounding the quotient first would leave 0.
    return (a / b * Decimal(100)).rounded(4);
}

// Runs the sample through an engine into `out`, as a report procedure would.
inline Result runSample(const Layout& layout, Generator& out, Options options = {}) {
    Engine engine(layout, out, std::move(options));
    // The same record serves every line. Each field is set on each pass, so nothing is carried
    // over from the line before; a new field must be set unconditionally as well.
    Record& r = engine.record();
    for (const Line& line : sampleLines()) {
        Decimal net = Decimal::parse(line.net), cost = Decimal::parse(line.cost);
        // Fixed figures, not the sum of the customer's lines: customer 1's printed nets come to
        // 3980.62, not 2500.
        Decimal customerNet = line.customer == 1 ? Decimal::parse("2500") : Decimal::parse("900");
        // Room for six digits and the terminating null. Zero padding, as in "000001", makes the
        // numbers sort as text in numeric order.
        char no[8];
        std::snprintf(no, sizeof no, "%06d", line.customer);
        r.set("CTL:CONAME", "Sample Company Ltd");
        r.set("ANS:SUPCUSNO", std::string(no));
        r.set("ANS:PROCODE", line.product);
        r.set("Customer", std::string(no) + ": " + customerName(line.customer));
        r.set("PRO:LONGDESC", "Product " + line.product);
        r.set("MtdQty", Decimal(line.qty));
        r.set("MtdNet", net);
        r.set("MtdCos", cost);
        // A net of 0.01 gives 0.0015, which rounds to 0.00, so the sample includes a zero amount.
        r.set("MtdTax", (net * Decimal::parse("0.15")).rounded(2));
        // The margin is taken over cost and can be negative: a net of 19.99 at a cost of 50.00
        // gives -60.02.
        r.set("MTDMarginPercent", percentOf(net - cost, cost));
        r.set("TotalYTDNetPercent", percentOf(net, Decimal(10000)));
        r.set("TotalCustomerPercent", percentOf(customerNet, Decimal(10000)));
        // 1 for an odd quantity, 0 for an even one. It does not affect MtdTax, which is worked out
        // for every line.
        r.set("Taxed", Decimal(line.qty % 2));
        // The type is tested only after the record is filled, so a skipped line still overwrites
        // it. The engine first learns that customer 1 has ended at customer 3's first detail call,
        // when the record already holds customer 3's values.
        if (line.type == "C")
            if (!engine.detail(r))
                break;
    }
    // Also reached when detail returned false and the loop stopped early; the Result then tells
    // how the run ended. A ReportError is not caught here and goes on to the test.
    return engine.finish();
}

}  // namespace sa::report::testing
