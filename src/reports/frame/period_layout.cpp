/*
 * Builds the controls and bands shared by reports that print month and year figures side by side.
 * One table gives each figure its place, picture and heading; detail columns, footer totals and
 * headings are all looked up there by tag, so they stay aligned. The vertical rules drawn by
 * pageForm() also set the width of the figures between them. Reports put the pieces into a layout,
 * and headFigures() then names the figures that still lack a heading.
 */
#include "reports/frame/period_layout.h"

#include <stdexcept>

namespace sa::reports::layout {
namespace {

// Must stay in ascending order: widthToNextRule() takes the first rule to the right of a figure.
// pageForm() draws a line at each, so moving one also changes the widths of the figures before it.
constexpr double kColumnRules[] = {80, 99, 118, 139, 159, 179, 199, 218, 238, 258};
constexpr double kPageWidth = 285;

// A column's value ends just short of the next rule, so that no rule
// crosses its digits.
double widthToNextRule(double left) {
    // At 85 the next rule is 99, giving 99 - 85 - 0.5 = 13.5. A figure standing on a rule, at 80,
    // runs to the following one and gets 18.5. Past the last rule, at 262, the page edge leaves
    // 285 - 262 = 23.
    for (double rule : kColumnRules) {
        if (rule > left)
            return rule - left - 0.5;
    }
    return kPageWidth - left;
}

// Some columns share a place: MTDCustomerPercent and MTDSupplierPercent both stand at 165 on
// kRow2, so a band that took both would print one over the other.
struct Column {
    std::string_view tag;  // the field's name too
    double left;
    double top;
    const char* picture;
    double width;  // 0: to the next rule
    bool totalled;
    const char* heading;  // the table outputs' column
};

// clang-format off
constexpr Column kColumns[] = {
    {"MtdQty",             85,  kRow1, kQuantity, 0,  true, "MTD Quantity"},
    {"MtdAmt",             105, kRow1, kMoney,    0,  true, "MTD Gross"},
    {"MtdNet",             105, kRow2, kMoney,    0,  true, "MTD Net"},
    {"MtdDis",             125, kRow1, kMoney,    0,  true, "MTD Discount"},
    {"MtdTax",             85,  kRow2, kMoney,    0,  true, "MTD Tax"},
    {"MtdCos",             125, kRow2, kMoney,    0,  true, "MTD Cost"},
    {"YtdQty",             185, kRow1, kQuantity, 0,  true, "YTD Quantity"},
    {"YtdAmt",             205, kRow1, kMoney,    0,  true, "YTD Gross"},
    {"YtdNet",             205, kRow2, kMoney,    0,  true, "YTD Net"},
    {"YtdDis",             225, kRow1, kMoney,    0,  true, "YTD Discount"},
    {"YtdTax",             185, kRow2, kMoney,    0,  true, "YTD Tax"},
    {"YtdCos",             225, kRow2, kMoney,    0,  true, "YTD Cost"},
    {"MTDMarginAmount",    145, kRow1, kMoney,    0,  true, "MTD Margin"},
    {"YTDMarginAmount",    245, kRow1, kMoney,    0,  true, "YTD Margin"},
    {"MTDMarginPercent",   145, kRow2, kPercent,  0,  false, "MTD Margin%"},
    {"YTDMarginPercent",   245, kRow2, kPercent,  0,  false, "YTD Margin%"},
    {"MTDProductPercent",  165, kRow1, kPercent,  0,  false, "MTD Product%"},
    {"YTDProductPercent",  262, kRow1, kPercent,  22, false, "YTD Product%"},
    {"MTDCustomerPercent", 165, kRow2, kPercent,  0,  false, "MTD Cust%"},
    {"YTDCustomerPercent", 262, kRow2, kPercent,  22, false, "YTD Cust%"},
    {"MTDSupplierPercent", 165, kRow2, kPercent,  0,  false, "MTD Supp%"},
    {"YTDSupplierPercent", 262, kRow2, kPercent,  22, false, "YTD Supp%"},
};
// clang-format on

const Column& column(std::string_view tag) {
    // An unknown tag is a mistake in a report's definition, not in its data, hence the
    // logic_error.
    for (const Column& c : kColumns) {
        if (c.tag == tag)
            return c;
    }
    throw std::logic_error("no period column " + std::string(tag));
}

bool isQuantity(const Column& c) {
    // Compared as text, because comparing the picture pointers would not compare their contents.
    return std::string_view(c.picture) == kQuantity;
}

std::vector<report::Control> build(std::initializer_list<Entry> entries,
                                   report::Control (*standard)(std::string_view)) {
    // An entry with its own control is taken as it is; the others are built from their tag by
    // `standard`. The order of the entries is kept, and a tag missing from the table throws.
    std::vector<report::Control> controls;
    controls.reserve(entries.size());
    for (const Entry& entry : entries)
        controls.push_back(entry.own() ? *entry.own() : standard(entry.tag()));
    return controls;
}

// A control of `kind` at its place, exported under `tag`, in the reports' 7 point.
report::Control placed(report::Kind kind, double left, double top, double width,
                       const std::string& tag) {
    report::Control c;
    c.kind = kind;
    c.left = left;
    c.top = top;
    c.width = width;
    c.tag = tag;
    c.font.size = 7;
    return c;
}

}  // namespace

report::Control periodColumn(std::string_view tag) {
    const Column& c = column(tag);
    const std::string name(c.tag);
    report::Control control =
        value(c.left, c.top, name, c.picture, name, report::Total::None, c.width);
    control.heading = c.heading;
    return control;
}

std::string periodHeading(std::string_view field) {
    return column(field).heading;
}

report::Control periodTotal(std::string_view field) {
    // A total stands 1 below its detail column's place, so that both share the same left edge and
    // width. The ":2" keeps its tag apart from the detail's: "MtdNet" is exported as "MtdNet:2".
    // No heading is set here, which leaves it to headFigures().
    const Column& c = column(field);
    // Percentages cannot be added up to a meaningful total, so their columns are marked as not
    // totalled.
    if (!c.totalled)
        throw std::logic_error("no report total of " + std::string(field));
    const std::string name(c.tag);
    return value(c.left, c.top + 1, name, isQuantity(c) ? kQuantity : kTotalMoney, name + ":2",
                 report::Total::Sum, c.width);
}

std::vector<report::Control> detailControls(std::initializer_list<Entry> entries) {
    return build(entries, periodColumn);
}

std::vector<report::Control> footerControls(std::initializer_list<Entry> entries) {
    return build(entries, periodTotal);
}

report::Control reportTotalsCaption() {
    report::Control caption = text(0, 1, "Report Totals", "STRING1:2", 40);
    caption.font.bold = true;
    return caption;
}

report::Control value(double left, double top, const std::string& field, const std::string& picture,
                      const std::string& tag, report::Total total, double width) {
    report::Control c =
        placed(report::Kind::Value, left, top, width > 0 ? width : widthToNextRule(left), tag);
    c.field = field;
    c.picture = picture;
    c.total = total;
    return c;
}

report::Control text(double left, double top, const std::string& shown, const std::string& tag,
                     double width) {
    report::Control c = placed(report::Kind::Text, left, top, width, tag);
    c.text = shown;
    return c;
}

report::Control rule(double left, double top, double width) {
    report::Control c;
    c.kind = report::Kind::Line;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = 0;
    return c;
}

void headFigures(report::Layout& layout,
                 const std::vector<std::pair<std::string, std::string>>& headings) {
    auto head = [&](report::Band& band) {
        for (report::Control& c : band.controls) {
            // A heading that is already set wins over the list. Within the list the last pair for
            // a field wins, as the search does not stop at the first match.
            if (c.kind != report::Kind::Value || !c.heading.empty())
                continue;
            for (const auto& [field, heading] : headings) {
                if (c.field == field)
                    c.heading = heading;
            }
        }
    };
    for (report::Band& band : layout.details)
        head(band);
    for (report::Group& group : layout.groups) {
        head(group.header);
        head(group.footer);
    }
    head(layout.reportFooter);
}

report::Control pageNumber(double left, double top, double width, const std::string& picture,
                           const std::string& tag) {
    report::Control number = placed(report::Kind::PageNumber, left, top, width, tag);
    number.picture = picture;
    return number;
}

report::Band pageHeader(const std::string& title, const std::vector<Heading>& headings,
                        std::size_t titleAt) {
    report::Band band{.name = "PageHeader", .height = 30};
    auto& c = band.controls;
    report::Control company =
        value(0, 8, "CTL:CONAME", "s40", "CTL:CONAME", report::Total::None, 80);
    company.font.bold = true;
    company.font.size = 9;
    c.push_back(company);
    // Placed at 290, past the page width of 285, and marked offPage as well.
    report::Control system = text(290, 0, "SYSTEM DATE", "String4", 20);
    system.offPage = true;
    c.push_back(system);
    report::Control heading = text(0, 0, title, "STRING1", 120);
    heading.font.size = 14;
    heading.font.bold = true;
    // titleAt sets the title's turn among the controls, not its place on the page. With three
    // headings and titleAt 1 the order is first heading, title, second, third; a titleAt of 3 or
    // more puts it after them all.
    for (std::size_t i = 0; i < headings.size(); ++i) {
        if (i == titleAt)
            c.push_back(heading);
        const Heading& h = headings[i];
        // Left of the first rule at 80 a heading has room for 30; beyond it the rules stand 19 to
        // 21 apart, so 19 keeps it within its column.
        c.push_back(text(h.left, h.top, h.text, h.tag, h.left < 80 ? 30 : 19));
    }
    if (titleAt >= headings.size())
        c.push_back(heading);
    report::Control month =
        value(85, 12, "CTL:EOMDATE", "D18", "CTL:EOMDATE", report::Total::None, 60);
    report::Control year =
        value(185, 12, "CTL:YEAREND", "D18", "CTL:YEAREND", report::Total::None, 60);
    month.heading = "MTD";
    year.heading = "YTD";
    c.push_back(month);
    c.push_back(year);
    // Two lines that meet at the rule at 179, between the month and year halves: 80 + 99 = 179 and
    // 179 + 106 = 285, the page edge.
    c.push_back(rule(80, 16, 99));
    c.push_back(rule(179, 16, 106));
    // A double line just inside the band's height of 30.
    c.push_back(rule(0, 29.3, 285));
    c.push_back(rule(0, 29.8, 285));
    return band;
}

report::Band pageFooter(const std::string& note) {
    report::Band band{.name = "PageFooter", .height = 6};
    band.controls.push_back(text(255, 1, "Page", "StrPAGENO", 8));
    band.controls.push_back(pageNumber(264, 1, 6, "n_2", "String49"));
    band.controls.push_back(text(0, 1, note, "STRING3", 200));
    return band;
}

report::Band pageForm() {
    report::Band band{.name = "PageForm"};
    for (double left : kColumnRules) {
        report::Control line;
        line.kind = report::Kind::Line;
        line.left = left;
        line.top = 30;
        // Width 0 makes the line vertical. It starts at 30, where the page header's band ends, and
        // runs down to 190.
        line.width = 0;
        line.height = 160;
        band.controls.push_back(line);
    }
    return band;
}

}  // namespace sa::reports::layout
