/*
 * Builds the page top shared by the monthly reports and the captions of its twelve period columns.
 * The layout side places one control per period without any text, and the run side supplies the
 * text from the year's start date; the two meet only through the names that periodHeadingField
 * gives. A report therefore calls monthlyPageHeader when its layout is made, and has to set those
 * twelve fields from periodHeadings before the first page prints.
 */
#include "reports/monthly_layout.h"

#include "reports/frame/period_layout.h"

namespace sa::reports::layout {

std::string periodHeadingField(int k) {
    return "StrPeriod" + std::to_string(k);
}

std::array<std::string, 12> periodHeadings(DayNumber yearStart) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Month 0 stands for no usable start: a blank date keeps it and a date that monthOf rejects is
    // put back to it, so either gives numbered headings instead of ending the run.
    int m = 0;
    if (yearStart != kNoDate) {
        try {
            m = monthOf(yearStart);
        } catch (const DateError&) {
            m = 0;
        }
    }
    std::array<std::string, 12> headings;
    // The - 2 comes from k and m both counting from 1: for a July start m is 7, so k = 1 takes
    // index 6, "Jul", and k = 7 takes 12 % 12 = 0, "Jan".
    for (int k = 1; k <= 12; ++k)
        headings[k - 1] =
            m >= 1 && m <= 12 ? kMonths[(m + k - 2) % 12] : "Period" + std::to_string(k);
    return headings;
}

report::Band monthlyPageHeader(const std::string& title, const std::string& firstHeading,
                               bool analysisPeriod) {
    using report::Total;
    report::Band band{.name = "PageHeader", .height = 24};
    auto& c = band.controls;
    c.push_back(text(1, 0, "Run Date", "StrRunDate", 14));
    c.push_back(value(16, 0, "CTL:SYSDATE", "d17", "CTL:SYSDATE", Total::None, 20));
    report::Control company = value(1, 4, "CTL:CONAME", "s30", "CTL:CONAME", Total::None, 70);
    company.font.bold = true;
    company.font.size = 9;
    c.push_back(company);
    report::Control heading = text(1, 8, title, "StrTitle", 90);
    heading.font.bold = true;
    heading.font.size = 11;
    c.push_back(heading);
    c.push_back(text(240, 0, "Page", "StrPage", 9));
    c.push_back(pageNumber(250, 0, 10, "N_3", "StrPageNo"));
    c.push_back(text(200, 4, "Current Year:", "StrCurrentYear", 20));
    c.push_back(value(221, 4, "CTL:YEARSTART", "d17", "CTL:YEARSTART", Total::None, 20));
    c.push_back(text(242, 4, "to", "StrTo", 5));
    c.push_back(value(248, 4, "CTL:YEAREND", "d17", "CTL:YEAREND", Total::None, 20));
    if (analysisPeriod) {
        c.push_back(text(194, 8, "Analysis Period:", "StrAnalysisPeriod", 26));
        c.push_back(value(221, 8, "ANALYSISPERIOD", "s8", "ANALYSISPERIOD", Total::None, 20));
    }
    c.push_back(text(1, 16, firstHeading, "StrFirstHeading", 30));
    for (int k = 1; k <= 12; ++k) {
        // Headed by month from the year start: filled per run, not written here.
        report::Control h = value(periodLeft(k), 16, periodHeadingField(k), "",
                                  periodHeadingField(k), Total::None, kPeriodWidth);
        h.align = report::Align::Right;
        c.push_back(h);
    }
    report::Control ytd = text(kTotalColumn, 16, "YTD", "StrYTD", kPeriodWidth);
    ytd.align = report::Align::Right;
    c.push_back(ytd);
    c.push_back(rule(0, 20.5, 285));
    report::Control system = text(290, 0, "SYSTEM DATE", "String4", 20);
    system.offPage = true;
    c.push_back(system);
    return band;
}

}  // namespace sa::reports::layout
