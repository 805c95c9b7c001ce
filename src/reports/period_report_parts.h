#pragma once
// Pieces that several period analysis reports share beyond the line
// computation: the supplier analysis's plain group heading, the fields a
// line's groups break on, the product group header of the product-first
// reports, and the "Control Totals" rows that print the control record's
// year totals under the report totals.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "platform/report/model.h"

namespace sa::reports {

// A party heading with the number as it is (no leading zeros), one blank
// and the name without trailing blanks, cut to 45 characters: "42 ACME".
std::string plainPartyHeading(std::int64_t number, std::string_view name);

// ANS:SUPCUSNO and ANS:PROCODE, which the groups break on, and the
// product's PRO:LONGDESC, from the calling thread's ANALYSIS and PRODUCT
// buffers.
void setGroupFields(report::Record& line);

namespace layout {

// ANS:PROCODE (10 characters) at 6 and PRO:LONGDESC (40 characters) at 30.
report::Band productHeader();

// The key columns a group puts before its rows in the table outputs: the
// product's code and description (the fields setGroupFields sets), or the
// party's number (ANS:SUPCUSNO, six digits) and name (`nameField`).
std::vector<report::KeyColumn> productKeys();
std::vector<report::KeyColumn> partyKeys(const std::string& heading, const std::string& nameField);

// The control record's year totals of one side, named by their fields.
struct ControlTotalFields {
    std::string qty, amt, dis, net, cost;  // "CTL:TY_SALES_QTY", ...
};
const ControlTotalFields& salesControlTotals();
const ControlTotalFields& purchaseControlTotals();

// "Control Totals" (STRING1:3) at the left of row `top`, the quantity,
// gross and discount totals on that row and net and cost on the next, in
// the year-to-date columns; in the order net, discount, quantity, gross,
// cost after the caption, each exported under its field's name.
std::vector<report::Control> controlTotals(const ControlTotalFields& fields, double top);

}  // namespace layout

// Copies the control record's year totals of one side into a line; the
// fields are resolved once.
class ControlTotalValues {
  public:
    explicit ControlTotalValues(const layout::ControlTotalFields& fields);
    void set(report::Record& line) const;

  private:
    const layout::ControlTotalFields& names_;
    data::FieldId ids_[5];
};

}  // namespace sa::reports
