/*
 * Supplies building blocks of two kinds that depend on each other: layout functions that name
 * fields, and record functions that set those fields in a line. The product header and the key
 * columns show what setGroupFields has put there, except the party's name, which the report sets
 * itself. The control total rows show what ControlTotalValues::set copied from the CONTROL buffer,
 * so both must be given the same ControlTotalFields.
 */
#include "reports/period_report_parts.h"

#include <algorithm>

#include "reports/frame/period_layout.h"

namespace sa::reports {
namespace {

// The first `count` code points of UTF-8 text.
std::string cutCharacters(std::string_view text, int count) {
    // Each step jumps by the length its lead byte announces, so the cut never falls inside a
    // well-formed character: 0xC3 moves two bytes, 0xE2 three. A stray continuation byte (0x80 to
    // 0xBF) counts as one character of one byte, which keeps the loop moving.
    std::size_t at = 0;
    for (int seen = 0; at < text.size() && seen < count; ++seen) {
        auto lead = static_cast<unsigned char>(text[at]);
        at += lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    // The last jump can pass the end when the text stops in the middle of a sequence, so the
    // length is held to the text's size.
    return std::string(text.substr(0, std::min(at, text.size())));
}

}  // namespace

std::string plainPartyHeading(std::int64_t number, std::string_view name) {
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    std::string heading = std::to_string(number) + " ";
    heading += name;
    // The limit covers the number and the blank too: 42 leaves 42 characters for the name, 123456
    // leaves 38.
    return cutCharacters(heading, 45);
}

void setGroupFields(report::Record& line) {
    // The ids are looked up on the first call only, while the buffers are asked for on each call
    // because they belong to the calling thread; a static buffer reference would tie later threads
    // to the first one's records.
    static const data::FileId ansFile = data::file("ANALYSIS");
    static const data::FileId proFile = data::file("PRODUCT");
    static const data::FieldId supcusno = data::field("ANS:SUPCUSNO");
    static const data::FieldId procode = data::field("ANS:PROCODE");
    static const data::FieldId longdesc = data::field("PRO:LONGDESC");
    const data::Buffer& ans = data::buffer(ansFile);
    line.set("ANS:SUPCUSNO", Decimal(ans.number(supcusno)));
    line.set("ANS:PROCODE", ans.text(procode));
    line.set("PRO:LONGDESC", data::buffer(proFile).text(longdesc));
}

namespace layout {

report::Band productHeader() {
    report::Band band{.name = "ProductHeader", .height = 5};
    report::Control code =
        value(6, 0.5, "ANS:PROCODE", "s10", "ANS:PROCODE", report::Total::None, 22);
    report::Control description =
        value(30, 0.5, "PRO:LONGDESC", "s40", "PRO:LONGDESC", report::Total::None, 70);
    code.font.bold = description.font.bold = true;
    band.controls = {code, description};
    return band;
}

std::vector<report::KeyColumn> productKeys() {
    return {{.heading = "Product", .field = "ANS:PROCODE", .picture = ""},
            {.heading = "Description", .field = "PRO:LONGDESC", .picture = ""}};
}

std::vector<report::KeyColumn> partyKeys(const std::string& heading, const std::string& nameField) {
    return {{.heading = heading, .field = "ANS:SUPCUSNO", .picture = "N06"},
            {.heading = "Name", .field = nameField, .picture = ""}};
}

const ControlTotalFields& salesControlTotals() {
    static const ControlTotalFields fields{"CTL:TY_SALES_QTY", "CTL:TY_SALES_AMT",
                                           "CTL:TY_SALES_DIS", "CTL:TY_SALES_NET",
                                           "CTL:TY_SALES_COS"};
    return fields;
}

const ControlTotalFields& purchaseControlTotals() {
    static const ControlTotalFields fields{"CTL:TY_PURCH_QTY", "CTL:TY_PURCH_AMT",
                                           "CTL:TY_PURCH_DIS", "CTL:TY_PURCH_NET",
                                           "CTL:TY_PURCH_COP"};
    return fields;
}

std::vector<report::Control> controlTotals(const ControlTotalFields& f, double top) {
    report::Control caption = text(0, top, "Control Totals", "STRING1:3", 40);
    caption.font.bold = true;
    // In the tables each lines up under the year-to-date figure it totals.
    auto total = [](double left, double at, const std::string& field, const char* picture,
                    const char* under) {
        report::Control c = value(left, at, field, picture, field);
        c.heading = periodHeading(under);
        return c;
    };
    return {
        caption,
        total(205, top + 4, f.net, kTotalMoney, "YtdNet"),
        total(225, top, f.dis, kTotalMoney, "YtdDis"),
        total(185, top, f.qty, kQuantity, "YtdQty"),
        total(205, top, f.amt, kTotalMoney, "YtdAmt"),
        total(225, top + 4, f.cost, kTotalMoney, "YtdCos"),
    };
}

}  // namespace layout

// names_ only refers to the caller's struct, which must outlive this object; the statics behind
// salesControlTotals and purchaseControlTotals do. A temporary passed here would leave set with a
// dangling reference.
ControlTotalValues::ControlTotalValues(const layout::ControlTotalFields& fields)
    : names_(fields),
      ids_{data::field(fields.qty), data::field(fields.amt), data::field(fields.dis),
           data::field(fields.net), data::field(fields.cost)} {}

void ControlTotalValues::set(report::Record& line) const {
    static const data::FileId controlFile = data::file("CONTROL");
    const data::Buffer& control = data::buffer(controlFile);
    // Must keep the order of ids_, since one index pairs a name with an id: a swap in just one of
    // the two lists would print, say, the net under the discount's name.
    const std::string* names[] = {&names_.qty, &names_.amt, &names_.dis, &names_.net, &names_.cost};
    for (int i = 0; i < 5; ++i)
        line.set(*names[i], control.decimal(ids_[i]));
}

}  // namespace sa::reports
