#pragma once
// Layout pieces the period analysis reports share: their page geometry
// (285 units across, a 30-unit page header), the pictures of their columns,
// the page header's title, company, dates and MTD / YTD captions, the page
// footer with its note and page number, and the page form's column rules.
#include <string>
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
