#pragma once
// A page as the PDF and the preview's images draw it, and what both draw
// it with.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/generator.h"

namespace sa::report {

constexpr double kPointsPerMm = 72.0 / 25.4;

// The suite's fonts and the free fonts that stand in for them.
inline std::string familyFor(const std::string& family) {
    if (family == "Arial" || family == "MS Sans Serif" || family == "Microsoft Sans Serif" ||
        family.empty())
        return "Liberation Sans";
    if (family == "Courier New" || family == "Courier")
        return "Liberation Mono";
    if (family == "Times New Roman")
        return "Liberation Serif";
    return family;
}

// Characters that numbers are printed with: drawn from a per-font glyph
// table rather than shaped text by text.
constexpr std::string_view kNumberChars = "0123456789.,-+$%#() ";

inline bool numeric(std::string_view text) {
    for (char c : text)
        if (kNumberChars.find(c) == std::string_view::npos)
            return false;
    return true;
}

// What a page draws, in one block: its rules and boxes first, so that text
// stays on top of shading, then its texts, each a slice of one buffer. A
// page waiting for its drawing thread holds no more than this.
struct Drawing {
    struct Item {
        const Control* control = nullptr;
        double left = 0, top = 0, width = 0, height = 0;  // units, from the page's top left
        std::uint32_t textAt = 0, textSize = 0;
        Kind kind = Kind::Text;
        Align align = Align::Left;
        bool checked = false;
    };
    double marginMm = 0;
    double unitMm = 1;
    std::vector<Item> items;
    std::string text;

    // Reuses this drawing's room: no allocation once it has held a page as full.
    void assign(const Page& page) {
        marginMm = page.marginMm;
        unitMm = page.unitMm;
        items.clear();
        text.clear();
        for (bool graphics : {true, false})
            for (const PrintedBand& band : page.bands)
                for (const PrintedItem& item : band.items) {
                    bool graphic = item.kind == Kind::Line || item.kind == Kind::Box;
                    if (!item.drawn || graphic != graphics)
                        continue;
                    items.push_back({.control = item.control,
                                     .left = item.left,
                                     .top = item.top,
                                     .width = item.width,
                                     .height = item.height,
                                     .textAt = static_cast<std::uint32_t>(text.size()),
                                     .textSize = static_cast<std::uint32_t>(item.text.size()),
                                     .kind = item.kind,
                                     .align = item.align,
                                     .checked = item.checked});
                    text += item.text;
                }
    }
    std::string_view textOf(const Item& item) const {
        return std::string_view(text).substr(item.textAt, item.textSize);
    }
};

}  // namespace sa::report
