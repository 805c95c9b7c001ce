// Chart controls on the Qt face (offscreen): the bars, months, legend and
// money-format axis Qt Charts draws, redrawn when the procedure shows
// other figures; and the amounts axis' steps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDialog>
#include <QLegend>
#include <QPushButton>

#include <atomic>
#include <thread>

#include "gui/chart_view.h"
#include "gui/qt_app.h"
#include "gui/qt_backend.h"
#include "platform/window/window.h"

namespace {

using namespace sa::window;
using sa::Decimal;

// Checks the amounts axis by calculation alone, then the chart as the Qt face really draws it. In
// the second test a procedure thread opens the window and answers its events, while the GUI thread
// pumps Qt, reads the widget and presses buttons. drawn() turns the Qt chart into plain values, so
// that a test can compare it before and after a redraw. The application has to exist before the
// face, the face has to be set before the thread starts, and the thread is joined before the face
// is taken away. Amounts are written as text, which keeps cents exact.
Decimal d(const char* text) {
    return Decimal::parse(text);
}

// The three labels are fixed, so give three amounts for each series. The default picture shows
// whole units with a dollar sign, as in "$1,500".
Chart monthly(const char* title, std::vector<Decimal> now, std::vector<Decimal> before,
              const char* picture = "N$-14") {
    return {.title = title,
            .labels = {"Jul", "Aug", "Sep"},
            .series = {{"This Year", std::move(now)}, {"Last Year", std::move(before)}},
            .picture = picture};
}

TEST(ChartAxis, StepsOfOneTwoOrFiveFromZeroPastEveryValue) {
    struct Case {
        const char* name;
        Chart chart;
        std::vector<const char*> ticks;
    };
    // 1234.50 ends the axis at 1500, the next step of 500. A credit of just -20.00 takes it down a
    // full step to -500. With all figures zero a tick at 1 still gives the axis a length. 0.30
    // lies on a tick itself, so no further step is added.
    const Case cases[] = {
        {"whole units",
         monthly("", {d("1234.50"), d("0"), d("10")}, {d("900"), d("0"), d("0")}),
         {"0", "500", "1000", "1500"}},
        {"a credit goes below zero",
         monthly("", {d("1200.05"), d("-20.00"), d("0")}, {d("0"), d("0"), d("0")}),
         {"-500", "0", "500", "1000", "1500"}},
        {"nothing sold",
         monthly("", {d("0"), d("0"), d("0")}, {d("0"), d("0"), d("0")}),
         {"0", "1"}},
        {"cents where the picture shows them",
         monthly("", {d("0.30"), d("0.05"), d("0")}, {d("0"), d("0"), d("0")}, "N-12.2"),
         {"0.00", "0.10", "0.20", "0.30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Decimal> expected;
        for (const char* tick : c.ticks)
            expected.push_back(d(tick));
        EXPECT_EQ(sa::gui::amountTicks(c.chart), expected);
    }
}

using sa::gui::test::app;
using sa::gui::test::pump;

struct Drawn {
    QString title;
    std::vector<std::pair<QString, std::vector<double>>> bars;
    QStringList months, amounts;
    bool legend = false;
};

Drawn drawn(QChartView* view) {
    Drawn out;
    QChart* chart = view->chart();
    out.title = chart->title();
    out.legend = chart->legend()->isVisible();
    // Takes the bar series and skips other kinds; sets and values keep the order in which the
    // chart holds them.
    for (QAbstractSeries* series : chart->series()) {
        if (auto* bars = qobject_cast<QBarSeries*>(series)) {
            for (QBarSet* set : bars->barSets()) {
                std::vector<double> values;
                for (int i = 0; i < set->count(); ++i)
                    values.push_back(set->at(i));
                out.bars.emplace_back(set->label(), values);
            }
        }
    }
    for (QAbstractAxis* axis : chart->axes()) {
        // The class tells the two axes apart, so their order in the chart does not matter.
        if (auto* months = qobject_cast<QBarCategoryAxis*>(axis))
            out.months = months->categories();
        else if (auto* amounts = qobject_cast<QCategoryAxis*>(axis))
            out.amounts = amounts->categoriesLabels();
    }
    return out;
}

TEST(ChartView, TheFaceDrawsTheFiguresAndRedrawsThemWhenTheyChange) {
    app();
    sa::gui::QtBackend face;
    setBackend(&face);
    // Set by the procedure thread and polled by the GUI thread, hence atomic.
    std::atomic<bool> finished{false};
    // Waiting for events has to happen away from the GUI thread, which must keep pumping for the
    // window to appear and answer.
    std::thread procedure([&] {
        Window w(WindowDesc("Sales Chart", "SalesChart")
                     .chart("?Chart", monthly("Chart Co", {d("1234.50"), d("0"), d("-20.00")},
                                              {d("900.00"), d("100.25"), d("0")}))
                     .okButton("&Show")
                     .exitButton("&Close"));
        while (auto event = w.nextEvent()) {
            if (event->accepted("?Show"))
                w.setChart("?Chart", monthly("000007 Acme Ltd", {d("5"), d("6"), d("7")},
                                             {d("1"), d("2"), d("3")}));
            if (event->accepted("?Close"))
                w.close();
        }
        finished = true;
    });
    QDialog* dialog = nullptr;
    QChartView* view = nullptr;
    // The window is opened from the other thread, so it may not exist yet; the wait ends when both
    // the dialog and its chart view are found.
    ASSERT_TRUE(pump([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* shown = qobject_cast<QDialog*>(top);
            if (shown && shown->isVisible() && shown->windowTitle() == "Sales Chart")
                dialog = shown;
        }
        return dialog && (view = dialog->findChild<QChartView*>("?Chart")) != nullptr;
    }));
    Drawn first = drawn(view);
    EXPECT_EQ(first.title, "Chart Co");
    EXPECT_TRUE(first.legend);
    ASSERT_EQ(first.bars.size(), 2u);
    EXPECT_EQ(first.bars[0].first, "This Year");
    EXPECT_EQ(first.bars[0].second, (std::vector<double>{1234.5, 0, -20}));
    EXPECT_EQ(first.bars[1].first, "Last Year");
    EXPECT_EQ(first.bars[1].second, (std::vector<double>{900, 100.25, 0}));
    EXPECT_EQ(first.months, (QStringList{"Jul", "Aug", "Sep"}));
    // The -20 among the figures brings in the tick below zero, and 1234.50 the one at 1,500.
    EXPECT_EQ(first.amounts, (QStringList{"$-500", "$0", "$500", "$1,000", "$1,500"}));

    for (auto* button : dialog->findChildren<QPushButton*>()) {
        // The control name comes from the button's text without its ampersand: "&Show" is found as
        // "?Show".
        if (button->objectName() == "?Show")
            button->click();
    }
    // The click goes to the procedure thread, which then sends new figures back, so the redraw
    // comes some time after click() returns.
    ASSERT_TRUE(pump([&] { return drawn(view).title == "000007 Acme Ltd"; }));
    Drawn second = drawn(view);
    ASSERT_EQ(second.bars.size(), 2u);
    EXPECT_EQ(second.bars[0].second, (std::vector<double>{5, 6, 7}));
    // The axis is worked out again for the new figures: a largest value of 7 gives steps of 2 up
    // to 8, and the tick below zero is gone.
    EXPECT_EQ(second.amounts, (QStringList{"$0", "$2", "$4", "$6", "$8"}));

    // Closing the dialog reaches the procedure as its exit button, so its loop gets "?Close" and
    // ends.
    dialog->close();
    ASSERT_TRUE(pump([&] { return finished.load(); }));
    // The thread uses the face and the locals of this test, so it has to end before they do.
    procedure.join();
    setBackend(nullptr);
}

}  // namespace
