#include "reports/frame/period_layout.h"

namespace sa::reports::layout {
namespace {

constexpr double kColumnRules[] = {80, 99, 118, 139, 159, 179, 199, 218, 238, 258};
constexpr double kPageWidth = 285;

// A column's value ends just short of the next rule, so that no rule
// crosses its digits.
double widthToNextRule(double left) {
    for (double rule : kColumnRules) {
        if (rule > left)
            return rule - left - 0.5;
    }
    return kPageWidth - left;
}

}  // namespace

report::Control value(double left, double top, const std::string& field, const std::string& picture,
                      const std::string& tag, report::Total total, double width) {
    report::Control c;
    c.kind = report::Kind::Value;
    c.left = left;
    c.top = top;
    c.width = width > 0 ? width : widthToNextRule(left);
    c.field = field;
    c.picture = picture;
    c.tag = tag;
    c.total = total;
    c.font.size = 7;
    return c;
}

report::Control text(double left, double top, const std::string& shown, const std::string& tag,
                     double width) {
    report::Control c;
    c.kind = report::Kind::Text;
    c.left = left;
    c.top = top;
    c.width = width;
    c.text = shown;
    c.tag = tag;
    c.font.size = 7;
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

report::Band pageHeader(const std::string& title, const std::vector<Heading>& headings,
                        std::size_t titleAt) {
    report::Band band{.name = "PageHeader", .height = 30};
    auto& c = band.controls;
    report::Control company =
        value(0, 8, "CTL:CONAME", "s40", "CTL:CONAME", report::Total::None, 80);
    company.font.bold = true;
    company.font.size = 9;
    c.push_back(company);
    report::Control system = text(290, 0, "SYSTEM DATE", "String4", 20);
    system.offPage = true;
    c.push_back(system);
    report::Control heading = text(0, 0, title, "STRING1", 120);
    heading.font.size = 14;
    heading.font.bold = true;
    for (std::size_t i = 0; i < headings.size(); ++i) {
        if (i == titleAt)
            c.push_back(heading);
        const Heading& h = headings[i];
        c.push_back(text(h.left, h.top, h.text, h.tag, h.left < 80 ? 30 : 19));
    }
    if (titleAt >= headings.size())
        c.push_back(heading);
    c.push_back(value(85, 12, "CTL:EOMDATE", "D18", "CTL:EOMDATE", report::Total::None, 60));
    c.push_back(value(185, 12, "CTL:YEAREND", "D18", "CTL:YEAREND", report::Total::None, 60));
    c.push_back(rule(80, 16, 99));
    c.push_back(rule(179, 16, 106));
    c.push_back(rule(0, 29.3, 285));
    c.push_back(rule(0, 29.8, 285));
    return band;
}

report::Band pageFooter(const std::string& note) {
    report::Band band{.name = "PageFooter", .height = 6};
    band.controls.push_back(text(255, 1, "Page", "StrPAGENO", 8));
    report::Control number;
    number.kind = report::Kind::PageNumber;
    number.left = 264;
    number.top = 1;
    number.width = 6;
    number.picture = "n_2";
    number.tag = "String49";
    number.font.size = 7;
    band.controls.push_back(number);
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
        line.width = 0;
        line.height = 160;
        band.controls.push_back(line);
    }
    return band;
}

}  // namespace sa::reports::layout
