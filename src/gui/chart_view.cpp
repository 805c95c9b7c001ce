/*
 * Builds Qt bar charts from a window's chart description. makeChart does the work for both
 * makeChartView and showChart: a bar set for each series, a category axis below, and at the left
 * an amounts axis whose marks come from amountTicks. A shown chart is not altered; showChart
 * builds a new one and swaps it in. amountTicks returns at least two ticks in ascending order, and
 * makeChart relies on that when it takes the first and last as the ends of the axis.
 */
#include "gui/chart_view.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLegend>

#include <algorithm>

#include "platform/core/picture.h"

namespace sa::gui {
namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// 10^places as a Decimal of that scale: the smallest step a picture shows.
Decimal smallestStep(int places) {
    return Decimal::fromParts(1, places);
}

// The first of 1, 2, 5 times a power of ten (at least `floor`) that is not
// below `rough`.
Decimal niceStep(const Decimal& rough, const Decimal& floor) {
    // The candidates climb from floor: with 0.01 they are 0.01, 0.02, 0.05, 0.10 and so on, and a
    // rough step of 174 passes 100 and stops at 200. floor must be above zero, or the power could
    // never grow to reach rough.
    Decimal power = floor;
    for (;;) {
        for (int factor : {1, 2, 5}) {
            Decimal step = power * Decimal(factor);
            if (step >= rough)
                return step;
        }
        power = power * Decimal(10);
    }
}

std::string axisLabel(const Decimal& value, const std::string& picture) {
    std::string text = value.toString();
    if (!picture.empty()) {
        try {
            text = formatPicture(value, picture);
        } catch (const PictureError&) {
            // A picture that is not one: the plain number still reads right.
        }
    }
    // Blanks a picture puts in front of the number are cut off; a text of nothing but blanks gives
    // an empty label.
    auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

QChart* makeChart(const window::Chart& shown) {
    auto* chart = new QChart;
    chart->setTitle(qs(shown.title));
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto* bars = new QBarSeries(chart);
    for (const auto& series : shown.series) {
        auto* set = new QBarSet(qs(series.name), bars);
        for (const auto& value : series.values)
            *set << value.toDouble();
        bars->append(set);
    }
    chart->addSeries(bars);
    auto* months = new QBarCategoryAxis(chart);
    QStringList labels;
    for (const auto& label : shown.labels)
        labels << qs(label);
    months->append(labels);
    chart->addAxis(months, Qt::AlignBottom);
    // An axis has to be added to the chart before a series can be attached to it.
    bars->attachAxis(months);
    // Labels of our own, so the amounts read as the reports print money.
    auto* amounts = new QCategoryAxis(chart);
    // Puts each label at its tick instead of centred between two ticks.
    amounts->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    std::vector<Decimal> ticks = amountTicks(shown);
    amounts->setStartValue(ticks.front().toDouble());
    // QCategoryAxis needs unique labels, so two ticks that print alike would lose a mark; this is
    // why amountTicks takes no step finer than the picture shows.
    for (const auto& tick : ticks)
        amounts->append(qs(axisLabel(tick, shown.picture)), tick.toDouble());
    amounts->setRange(ticks.front().toDouble(), ticks.back().toDouble());
    chart->addAxis(amounts, Qt::AlignLeft);
    bars->attachAxis(amounts);
    return chart;
}

}  // namespace

std::vector<Decimal> amountTicks(const window::Chart& chart) {
    // Both start at zero, so values from 300 to 870 give the range 0 to 870.
    Decimal low, high;
    for (const auto& series : chart.series) {
        for (const auto& value : series.values) {
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }
    int places = 0;
    if (!chart.picture.empty()) {
        try {
            places = Picture::parse(chart.picture).places();
        } catch (const PictureError&) {
            // A picture that cannot be parsed counts as two places; no picture at all leaves 0,
            // which means whole units.
            places = 2;
        }
    }
    const Decimal floor = smallestStep(places);
    Decimal step = niceStep((high - low) / Decimal(5), floor);
    // Whole steps around the values, zero among them.
    Decimal first = Decimal::fromParts(0, places);
    // Walking down from zero in whole steps keeps zero itself a tick. With low -50 and high 870
    // the rough step is 184, the step 200 and the first tick -200.
    while (first > low)
        first -= step;
    std::vector<Decimal> ticks{first};
    // Ends at the first tick not below high, 1000 in that example. The size test is for a chart
    // whose values are all zero: with two places its ticks are 0 and 0.01, so the axis still has a
    // length.
    while (ticks.back() < high || ticks.size() < 2)
        ticks.push_back(ticks.back() + step);
    return ticks;
}

QWidget* makeChartView(const window::Chart& chart, QWidget* parent) {
    auto* view = new QChartView(makeChart(chart), parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(640, 360);
    return view;
}

void showChart(QWidget* widget, const window::Chart& chart) {
    auto* view = qobject_cast<QChartView*>(widget);
    if (!view)
        return;
    QChart* before = view->chart();
    view->setChart(makeChart(chart));
    // setChart releases the previous chart to the caller, so it is deleted here, once the view has
    // let go of it.
    delete before;
}

}  // namespace sa::gui
