#pragma once
// Chart controls on the desktop, drawn with Qt Charts: a bar per label and
// series side by side, the labels along the bottom, the amounts axis
// labelled in the chart's picture (the money format of the reports), a
// legend naming the series. Amounts become floating point here only to be
// drawn; the figures themselves stay the procedure's Decimals.
#include <vector>

#include "platform/window/description.h"

class QWidget;

namespace sa::gui {

// A QChartView showing `chart`.
QWidget* makeChartView(const window::Chart& chart, QWidget* parent);
// Shows `chart` in a view made by makeChartView; other widgets ignore it.
void showChart(QWidget* view, const window::Chart& chart);

// The amounts axis: from the lowest to the highest value (zero always
// included), in about five steps of 1, 2 or 5 times a power of ten, no
// smaller than the picture's last place. Returns the tick values.
std::vector<Decimal> amountTicks(const window::Chart& chart);

}  // namespace sa::gui
