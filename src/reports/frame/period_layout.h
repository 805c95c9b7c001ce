#pragma once
// Layout pieces the period analysis reports share: their page geometry
// (285 units across, a 30-unit page header), the pictures of their columns,
// the page header's title, company, dates and MTD / YTD captions, the page
// footer with its note and page number, the page form's column rules, and
// the detail columns and report totals that every one of them places alike.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/report/model.h"

namespace sa::reports::layout {

inline constexpr const char* kQuantity = "N-12B";
inline constexpr const char* kMoney = "N$-12.2B";
inline constexpr const char* kPercent = "N-10.4~%~B";
inline constexpr const char* kTotalMoney = "N$-12B";
inline constexpr const char* kTotalQuantity = "n-12.0B";
inline constexpr double kRow1 = 0;  // the two rows of a detail line
inline constexpr double kRow2 = 4;
inline constexpr double kHeadingRow1 = 21;  // the two heading rows of the page header
inline constexpr double kHeadingRow2 = 25;

// A value control: `field` through `picture` at `left` on row `top`,
// exported under `tag`. Width 0: up to just short of the next column rule.
report::Control value(double left, double top, const std::string& field, const std::string& picture,
                      const std::string& tag, report::Total total = report::Total::None,
                      double width = 0);
// A literal text, exported under `tag` when one is given.
report::Control text(double left, double top, const std::string& shown, const std::string& tag,
                     double width = 19);
report::Control rule(double left, double top, double width);
// Names the table outputs' columns: every value whose field `headings`
// lists and that has no heading of its own takes that one.
void headFigures(report::Layout& layout,
                 const std::vector<std::pair<std::string, std::string>>& headings);
// The page number through `picture` ("n_2", "N_3"), exported under `tag`.
report::Control pageNumber(double left, double top, double width, const std::string& picture,
                           const std::string& tag);

// One entry of a band's control list: a standard period column named by
// its tag (a literal), or a control of the report's own, kept as it is.
class Entry {
  public:
    Entry(const char* tag) : tag_(tag) {}
    Entry(report::Control own) : own_(std::move(own)) {}
    std::string_view tag() const { return tag_; }
    const std::optional<report::Control>& own() const { return own_; }

  private:
    std::string_view tag_;
    std::optional<report::Control> own_;
};

// A detail column every period report places alike: MtdQty .. YtdCos, the
// margins and the shares of a product (row 1) and of a party (row 2, the
// customer's or the supplier's), each exported under its field's name.
// Its heading in the table outputs says MTD or YTD ("MTD Quantity").
report::Control periodColumn(std::string_view tag);
// That heading, for a control shown under the column ("YTD Quantity").
std::string periodHeading(std::string_view field);
// Its report-footer sum ("YtdNet:2", 1 or 5 down as the column is on row 1
// or 2); the money totals print without pence. MtdQty .. YtdCos, the two
// margin amounts.
report::Control periodTotal(std::string_view field);
// The entries in the order given, tags through periodColumn / periodTotal.
std::vector<report::Control> detailControls(std::initializer_list<Entry> entries);
std::vector<report::Control> footerControls(std::initializer_list<Entry> entries);
// "Report Totals" (STRING1:2), bold, at the report footer's left.
report::Control reportTotalsCaption();

struct Heading {
    double left;
    double top;  // kHeadingRow1 or kHeadingRow2
    std::string text;
    std::string tag;
};

// Company (CTL:CONAME), the off-page "SYSTEM DATE" (String4), the headings
// in the order given with the title (STRING1) before heading `titleAt`,
// CTL:EOMDATE over the MTD block and CTL:YEAREND over the YTD block, and a
// double rule under it all.
report::Band pageHeader(const std::string& title, const std::vector<Heading>& headings,
                        std::size_t titleAt);
// The note (STRING3) at the left, "Page" (StrPAGENO) and its number
// (String49, "n_2") at the right.
report::Band pageFooter(const std::string& note);
// Vertical rules at 80, 99, 118, 139, 159, 179, 199, 218, 238 and 258.
report::Band pageForm();

}  // namespace sa::reports::layout
