#pragma once
// The column headings of the period reports' table outputs against the XML
// labels of the figures under them.
#include <string>
#include <utility>
#include <vector>

namespace sa::reports::test {

using Figures = std::vector<std::pair<std::string, std::string>>;

// The standard figures of a period report's line: column heading -> XML label.
inline const Figures& periodLineFigures() {
    static const Figures figures = {
        {"MTD Quantity", "MtdQty"},
        {"MTD Gross", "MtdAmt"},
        {"MTD Net", "MtdNet"},
        {"MTD Discount", "MtdDis"},
        {"MTD Tax", "MtdTax"},
        {"MTD Cost", "MtdCos"},
        {"MTD Margin", "MTDMarginAmount"},
        {"MTD Margin%", "MTDMarginPercent"},
        {"MTD Product%", "MTDProductPercent"},
        {"MTD Cust%", "MTDCustomerPercent"},
        {"YTD Quantity", "YtdQty"},
        {"YTD Gross", "YtdAmt"},
        {"YTD Net", "YtdNet"},
        {"YTD Discount", "YtdDis"},
        {"YTD Tax", "YtdTax"},
        {"YTD Cost", "YtdCos"},
        {"YTD Margin", "YTDMarginAmount"},
        {"YTD Margin%", "YTDMarginPercent"},
        {"YTD Product%", "YTDProductPercent"},
        {"YTD Cust%", "YTDCustomerPercent"},
    };
    return figures;
}

// The report footer's sums of them, labelled "MtdNet:2" and so on (the month's
// quantity as `monthQuantity`); some reports total no year quantity or tax.
inline Figures periodTotals(const std::string& monthQuantity, bool yearQuantityAndTax) {
    Figures totals;
    for (const auto& [heading, label] : periodLineFigures()) {
        bool share = label.find("Percent") != std::string::npos;
        bool yearOnly = label == "YtdQty" || label == "YtdTax";
        if (share || (yearOnly && !yearQuantityAndTax))
            continue;
        totals.emplace_back(heading, label == "MtdQty" ? monthQuantity : label + ":2");
    }
    return totals;
}

}  // namespace sa::reports::test
