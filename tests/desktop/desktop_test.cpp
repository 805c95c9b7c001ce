// The desktop as a user meets it, in a real display server (xvfb-run): the
// module loaded by the host, the panels on the Qt face, tasks clicked with
// the mouse. SA_SCREENSHOT_DIR set: the windows are saved there as PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "app/desktop/host_window.h"
#include "app/module_host.h"
#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"
#include "gui/qt_backend.h"
#include "platform/core/date.h"
#include "support/cups_server.h"

namespace {

using sa::app::ModuleHost;

QApplication& app() {
    static int argc = 1;
    static char name[] = "desktop_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

bool pump(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > ms)
            return false;
        app().processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QDialog* shownDialog(const QString& title) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

QToolButton* task(QDialog* panel, const QString& text) {
    for (auto* button : panel->findChildren<QToolButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void screenshot(QWidget* window, const char* file) {
    const QByteArray dir = qgetenv("SA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    pump([] { return false; }, 200);  // let it paint
    window->grab().save(QString::fromLocal8Bit(dir) + "/" + file);
}

// The host's close-down waits for procedure threads whose windows need the
// GUI thread to end: it runs beside the event loop, as sa-gui does it. A
// message box left open would hold its procedure, and the close-down with it.
void closeDownPumping(ModuleHost& host) {
    QTimer sweep;
    QObject::connect(&sweep, &QTimer::timeout, [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                ADD_FAILURE() << "left open: " << box->text().toStdString();
                box->done(QMessageBox::Cancel);
            }
        }
    });
    sweep.start(100);
    sa::app::whileTheDesktopRuns([&] { host.closeDown(); });
    host.kill();
}

QMessageBox* shownBox() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
            return box;
    }
    return nullptr;
}

class Desktop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new sa::test::TempDir;
        db_ = sa::test::makeSampleCompany(dir_->path(), "c.db", "small");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        app();
        host_ = std::make_unique<ModuleHost>();
        face_ = std::make_unique<sa::gui::QtBackend>();
        host_->setFace(face_.get());
        sa::app::GlobalOptions options;
        options.db = db_;
        options.today = "2026-06-30";
        sa::setToday(sa::parseIsoDate(options.today));  // as sa-gui's main sets it
        // Settings of the test's own: window places and remembered targets stay in it.
        options.ini = settings_.file("SA.INI");
        // Nothing of the module's runs on the GUI thread: the face refuses it.
        sa::app::whileTheDesktopRuns([&] { host_->start(options); });
    }
    void TearDown() override {
        closeDownPumping(*host_);
        host_->setFace(nullptr);
        host_.reset();
        face_.reset();
    }
    // The Sales Analysis panel opened, and its "Analysis Update" clicked.
    void startTheUpdateFromThePanel(QDialog*& panel, QDialog*& update) {
        ASSERT_TRUE(host_->startProcedure("SALESANALYSIS"));
        ASSERT_TRUE(pump([&] { return (panel = shownDialog("Sales Analysis")) != nullptr; }));
        QTest::mouseClick(task(panel, "Analysis Update"), Qt::LeftButton);
        ASSERT_TRUE(
            pump([&] { return (update = shownDialog("Sales Update Processing")) != nullptr; }));
    }
    static sa::test::TempDir* dir_;
    static std::string db_;
    sa::test::TempDir settings_;
    std::unique_ptr<ModuleHost> host_;
    std::unique_ptr<sa::gui::QtBackend> face_;
};

sa::test::TempDir* Desktop::dir_ = nullptr;
std::string Desktop::db_;

TEST_F(Desktop, BothPanelsShowTheirTasksWithIcons) {
    struct Case {
        const char* procedure;
        const char* caption;
        std::vector<const char*> tasks;
        const char* screenshot;
    };
    const std::vector<Case> cases = {
        {"SALESANALYSIS",
         "Sales Analysis",
         {"Analysis Update", "Product Analysis", "Customer Analysis", "Re-Index", "Reset Totals",
          "Products"},
         "sales-analysis.png"},
        {"PURCHASESANALYSIS",
         "Purchases Analysis Reporting",
         {"Analysis Update", "Prod Purchase Analysis", "Supplier Analysis", "Re-Index",
          "Reset Totals", "Products"},
         "purchases-analysis.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        ASSERT_TRUE(host_->startProcedure(c.procedure));
        QDialog* panel = nullptr;
        ASSERT_TRUE(pump([&] { return (panel = shownDialog(c.caption)) != nullptr; }));
        EXPECT_FALSE(panel->windowIcon().isNull());
        for (const char* text : c.tasks) {
            QToolButton* button = task(panel, text);
            ASSERT_NE(button, nullptr) << text;
            EXPECT_TRUE(button->isEnabled()) << text;
            EXPECT_FALSE(button->icon().isNull()) << text;
        }
        screenshot(panel, c.screenshot);
        panel->close();
        ASSERT_TRUE(pump([&] { return shownDialog(c.caption) == nullptr; }));
    }
}

// The panel answers clicks while the update it started waits for the user,
// and the host's close-down ends a report still open from a closed panel.
TEST_F(Desktop, ThePanelStaysLiveBesideItsTasksAndCloseDownEndsThem) {
    QDialog* panel = nullptr;
    QDialog* update = nullptr;
    ASSERT_NO_FATAL_FAILURE(startTheUpdateFromThePanel(panel, update));

    // A header click goes through the panel's own thread: its group closes.
    QToolButton* process = task(panel, "Process");
    ASSERT_NE(process, nullptr);
    QTest::mouseClick(process, Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return !task(panel, "Analysis Update")->isVisible(); }));

    // The fresh company's year gets its analysis period when the update
    // opens; a report started before that would rightly say there is none.
    ASSERT_TRUE(pump([&] {
        const sa::test::SaResult periods = sa::test::runSa({"--db", db_, "export", "ANPERIOD"});
        return periods.status == 0 && periods.out.find('\n') + 1 < periods.out.size();
    }));
    QTest::mouseClick(task(panel, "Customer Analysis"), Qt::LeftButton);
    // The update and the report, each on a thread of the module's.
    EXPECT_TRUE(pump([&] { return host_->link().runningThreads() >= 2; }));
    panel->close();
    ASSERT_TRUE(pump([&] { return shownDialog("Sales Analysis") == nullptr; }));
    // TearDown closes the host down with the update and the report still open.
}

// The sales chart from the customer pick list's button: the highlighted
// customer's year against last year, month by month, drawn in the display;
// then the company's.
TEST_F(Desktop, TheSalesChartOpensFromTheCustomerList) {
    ASSERT_TRUE(host_->startProcedure("SELECT_CUSTOMERS"));
    QDialog* list = nullptr;
    ASSERT_TRUE(pump([&] { return (list = shownDialog("Customers")) != nullptr; }));
    auto* rows = list->findChild<QTableWidget*>("?List");
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(pump([&] { return rows->rowCount() > 0; }));
    const QString number = rows->item(0, 0)->text();
    rows->setCurrentCell(0, 0);
    auto* chartButton = list->findChild<QPushButton*>("?PickChart");
    ASSERT_NE(chartButton, nullptr);
    QTest::mouseClick(chartButton, Qt::LeftButton);
    QDialog* chart = nullptr;
    QChartView* view = nullptr;
    ASSERT_TRUE(pump([&] {
        chart = shownDialog("Sales Chart");
        view = chart ? chart->findChild<QChartView*>("?Chart") : nullptr;
        return view && view->chart()->title().startsWith(number);
    }));
    auto* bars = qobject_cast<QBarSeries*>(view->chart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->barSets()[0]->label(), "This Year");
    EXPECT_EQ(bars->barSets()[0]->count(), 12);
    EXPECT_EQ(bars->barSets()[1]->label(), "Last Year");
    // "Company" charts the sum over every customer at once.
    for (auto* radio : chart->findChildren<QRadioButton*>()) {
        if (radio->text() == "Company")
            radio->click();
    }
    ASSERT_TRUE(pump([&] { return !view->chart()->title().startsWith(number); }));
    screenshot(chart, "sales-chart.png");
    chart->close();
    ASSERT_TRUE(pump([&] { return shownDialog("Sales Chart") == nullptr; }));
    list->close();
    ASSERT_TRUE(pump([&] { return shownDialog("Customers") == nullptr; }));
}

std::vector<std::string> menus(QMainWindow& window) {
    std::vector<std::string> titles;
    for (QAction* menu : window.menuBar()->actions()) {
        QString items;
        for (QAction* item : menu->menu()->actions()) {
            if (!item->isSeparator())
                items += (items.isEmpty() ? "" : ", ") + item->text();
        }
        titles.push_back((menu->text() + ": " + items).toStdString());
    }
    return titles;
}

// The update started from the panel: its two questions answered Yes, then
// what it posted is shown, as batch prints it.
TEST_F(Desktop, TheUpdateEndsWithItsSummary) {
    QDialog* panel = nullptr;
    QDialog* update = nullptr;
    ASSERT_NO_FATAL_FAILURE(startTheUpdateFromThePanel(panel, update));
    for (auto* button : update->findChildren<QPushButton*>()) {
        if (button->text() == "&OK" || button->text() == "OK")
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QString summary;
    // The sample company has lines whose product is missing: each says so.
    for (int boxes = 0; summary.isEmpty() && boxes < 500; ++boxes) {
        QMessageBox* box = nullptr;
        ASSERT_TRUE(pump([&] { return (box = shownBox()) != nullptr; }));
        if (box->button(QMessageBox::Yes)) {
            box->button(QMessageBox::Yes)->click();
        } else {
            if (box->text().contains("invoices and"))
                summary = box->text();
            box->button(QMessageBox::Ok)->click();
        }
        pump([&] { return shownBox() != box; });
    }
    EXPECT_TRUE(summary.contains("Sales: ")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("invoices and")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Purchases: ")) << summary.toStdString();
    panel->close();
}

// A report's windows as a new user meets them on the posted company: the
// whole caption in the title bar, the analysis years in the Year list.
TEST_F(Desktop, ReportWindowsShowTheirCaptionAndTheYears) {
    ASSERT_EQ(sa::test::runSa({"--db", db_, "--today", "2026-06-30", "update", "--yes"}).status, 0);
    // No print server answers (a closed loopback port): the printer target
    // offers the PDF file before the report runs.
    setenv("CUPS_SERVER", "127.0.0.1:9", 1);
    ASSERT_TRUE(host_->startProcedure("RPT_CUSTOMERANALYSIS"));
    QDialog* target = nullptr;
    ASSERT_TRUE(pump([&] { return (target = shownDialog("Report Output")) != nullptr; }));
    auto* output = target->findChild<QComboBox*>("?REPORT:Target");
    ASSERT_NE(output, nullptr);
    auto pressOk = [&] {
        for (auto* button : target->findChildren<QPushButton*>()) {
            if (button->text() == "&OK")
                QTest::mouseClick(button, Qt::LeftButton);
        }
    };
    // The dialog's values arrive after it shows.
    ASSERT_TRUE(pump([&] { return output->currentText() == "Printer"; }));
    pressOk();
    QMessageBox* offer = nullptr;
    ASSERT_TRUE(pump([&] { return (offer = shownBox()) != nullptr; }));
    EXPECT_TRUE(offer->text().contains("No print server answers")) << offer->text().toStdString();
    offer->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(pump([&] { return output->currentText() == "PDF"; }));
    unsetenv("CUPS_SERVER");
    pressOk();
    QDialog* criteria = nullptr;
    ASSERT_TRUE(
        pump([&] { return (criteria = shownDialog("Customer Analysis Report")) != nullptr; }));
    EXPECT_GT(criteria->width(),
              criteria->fontMetrics().horizontalAdvance(criteria->windowTitle()) + 100);
    auto* years = criteria->findChild<QComboBox*>("?LOC:Period");
    ASSERT_NE(years, nullptr);
    ASSERT_TRUE(pump([&] { return years->count() > 0; }));
    EXPECT_EQ(years->itemText(0), "202606");
    EXPECT_EQ(years->currentIndex(), 0);
    criteria->close();
    ASSERT_TRUE(pump([&] { return shownDialog("Customer Analysis Report") == nullptr; }));
}

QPushButton* button(QDialog* dialog, const QString& text) {
    for (auto* candidate : dialog->findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// In the output dialog: the target `format`, then "..." and `path` typed
// into the system's file dialog, which puts it in the File field.
void pickInTheFileDialog(QDialog* target, const QString& format, const QString& path) {
    auto* output = target->findChild<QComboBox*>("?REPORT:Target");
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(pump([&] { return output->count() > 0; }));
    output->setCurrentIndex(output->findText(format));
    emit output->activated(output->currentIndex());
    QTest::mouseClick(button(target, "..."), Qt::LeftButton);
    QFileDialog* files = nullptr;
    ASSERT_TRUE(pump([&] {
        files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return files != nullptr && files->isVisible();
    }));
    // The name typed where the dialog asks for it.
    auto* name = files->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(path);
    static_cast<QDialog*>(files)->accept();  // as its Save button does
    auto* file = target->findChild<QLineEdit*>("?REPORT:File");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(pump([&] { return file->text() == path; })) << file->text().toStdString();
}

// A printer run as a user meets it: the pages shown one at a time, paged
// and zoomed, then "Print" opens the system's print dialog, which lists the
// system's queues; the printer picked there gets the pages.
TEST_F(Desktop, ThePreviewPagesZoomsAndPrintsOnThePrinterPickedInThePrintDialog) {
    sa::test::PrivateCups cups({"sa-first", "sa-second"});
    if (!cups.missing().empty())
        GTEST_SKIP() << cups.missing();
    ASSERT_EQ(sa::test::runSa({"--db", db_, "--today", "2026-06-30", "update", "--yes"}).status, 0);
    setenv("CUPS_SERVER", cups.server().c_str(), 1);
    ASSERT_TRUE(host_->startProcedure("RPT_CUSTOMERANALYSIS"));
    QDialog* target = nullptr;
    ASSERT_TRUE(pump([&] { return (target = shownDialog("Report Output")) != nullptr; }));
    auto* output = target->findChild<QComboBox*>("?REPORT:Target");
    auto* queue = target->findChild<QComboBox*>("?REPORT:Queue");
    ASSERT_NE(output, nullptr);
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(pump([&] { return output->currentText() == "Printer" && queue->count() == 2; }));
    EXPECT_EQ(queue->currentText(), "sa-first");
    QTest::mouseClick(button(target, "&OK"), Qt::LeftButton);
    QDialog* criteria = nullptr;
    ASSERT_TRUE(
        pump([&] { return (criteria = shownDialog("Customer Analysis Report")) != nullptr; }));
    ASSERT_TRUE(pump([&] { return button(criteria, "Proceed") != nullptr; }));
    QTest::mouseClick(button(criteria, "Proceed"), Qt::LeftButton);

    QDialog* preview = nullptr;
    ASSERT_TRUE(pump([&] { return (preview = shownDialog("Print Preview")) != nullptr; }));
    auto* number = preview->findChild<QLabel*>("PreviewPageNumber");
    auto* page = preview->findChild<QLabel*>("PreviewPage");
    ASSERT_NE(number, nullptr);
    ASSERT_NE(page, nullptr);
    const QString of = number->text().section(' ', 2);  // "of N"
    const int count = of.section(' ', 1).toInt();
    ASSERT_GT(count, 2) << number->text().toStdString();
    auto click = [&](const char* name) {
        auto* tool = preview->findChild<QToolButton*>(name);
        ASSERT_NE(tool, nullptr) << name;
        QTest::mouseClick(tool, Qt::LeftButton);
    };
    struct Step {
        const char* button;
        int page;
    };
    for (const Step& step : {Step{nullptr, 1}, Step{"PreviewNext", 2}, Step{"PreviewLast", count},
                             Step{"PreviewPrevious", count - 1}, Step{"PreviewFirst", 1}}) {
        if (step.button)
            click(step.button);
        EXPECT_EQ(number->text(), QString("Page %1 of %2").arg(step.page).arg(count));
    }
    EXPECT_FALSE(preview->findChild<QToolButton*>("PreviewPrevious")->isEnabled());
    // Fit: the whole page in the window; zoomed in it grows past it.
    auto* area = preview->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    pump([] { return false; }, 100);
    const QSize fitted = page->size();
    EXPECT_LE(fitted.width(), area->viewport()->width());
    EXPECT_LE(fitted.height(), area->viewport()->height());
    for (int i = 0; i < 4; ++i)
        click("PreviewZoomIn");
    EXPECT_GT(page->height(), area->viewport()->height());
    click("PreviewFit");
    EXPECT_EQ(page->size(), fitted);
    screenshot(preview, "preview.png");

    QTest::mouseClick(button(preview, "&Print"), Qt::LeftButton);
    QPrintDialog* dialog = nullptr;
    ASSERT_TRUE(pump([&] {
        dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        return dialog != nullptr && dialog->isVisible();
    }));
    QComboBox* printers = nullptr;
    for (auto* combo : dialog->findChildren<QComboBox*>()) {
        if (combo->findText("sa-second") >= 0 && combo->findText("sa-first") >= 0)
            printers = combo;
    }
    ASSERT_NE(printers, nullptr) << "the print dialog lists the system's queues";
    printers->setCurrentIndex(printers->findText("sa-second"));
    dialog->accept();
    ASSERT_TRUE(pump([&] { return cups.jobs("sa-second") == 1; }));
    ASSERT_TRUE(pump([&] { return shownDialog("Print Preview") == nullptr; }));
    EXPECT_EQ(cups.jobs("sa-first"), 0);
    EXPECT_EQ(cups.printed("sa-second").rfind("%PDF-", 0), 0u);
    EXPECT_EQ(shownBox(), nullptr);
    unsetenv("CUPS_SERVER");
}

// A file run as a user meets it: "..." opens the system's file dialog, the
// report goes where it says, and only then is mailing offered; the next run
// starts on the same target, and a run cancelled midway asks nothing.
TEST_F(Desktop, TheFileDialogPlacesTheReportAndOnlyAWrittenFileIsOfferedForMail) {
    ASSERT_EQ(sa::test::runSa({"--db", db_, "--today", "2026-06-30", "update", "--yes"}).status, 0);
    sa::test::TempDir out;
    const std::string path = out.file("picked.pdf");
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "finished");
        ASSERT_TRUE(host_->startProcedure("RPT_CUSTOMERANALYSIS"));
        QDialog* target = nullptr;
        ASSERT_TRUE(pump([&] { return (target = shownDialog("Report Output")) != nullptr; }));
        auto* output = target->findChild<QComboBox*>("?REPORT:Target");
        ASSERT_NE(output, nullptr);
        if (!cancelled) {
            ASSERT_TRUE(pump([&] { return output->currentText() == "Printer"; }));
            ASSERT_NO_FATAL_FAILURE(
                pickInTheFileDialog(target, "PDF", QString::fromStdString(path)));
        } else {
            // The target chosen last time for this report.
            ASSERT_TRUE(pump([&] { return output->currentText() == "PDF"; }));
        }
        QTest::mouseClick(button(target, "&OK"), Qt::LeftButton);
        QDialog* criteria = nullptr;
        ASSERT_TRUE(
            pump([&] { return (criteria = shownDialog("Customer Analysis Report")) != nullptr; }));
        ASSERT_TRUE(pump([&] { return button(criteria, "Proceed") != nullptr; }));
        if (cancelled) {
            std::filesystem::remove(path);
            QTest::mouseClick(button(criteria, "Proceed"), Qt::LeftButton);
            QTest::mouseClick(button(criteria, "Cancel"), Qt::LeftButton);
            ASSERT_TRUE(pump([&] { return shownDialog("Customer Analysis Report") == nullptr; }));
            pump([] { return false; }, 300);
            EXPECT_EQ(shownBox(), nullptr) << shownBox()->text().toStdString();
            EXPECT_FALSE(std::filesystem::exists(path));
            break;
        }
        QTest::mouseClick(button(criteria, "Proceed"), Qt::LeftButton);
        QMessageBox* question = nullptr;
        ASSERT_TRUE(pump([&] { return (question = shownBox()) != nullptr; }));
        EXPECT_EQ(question->text(), "Email this Report?");
        EXPECT_TRUE(std::filesystem::exists(path));
        question->button(QMessageBox::No)->click();
        ASSERT_TRUE(pump([&] { return shownDialog("Customer Analysis Report") == nullptr; }));
    }
}

// An HTML report goes to a new folder: the file dialog takes a name that
// does not exist yet, as it does for a file.
TEST_F(Desktop, TheFileDialogNamesTheNewFolderOfAnHtmlReport) {
    ASSERT_EQ(sa::test::runSa({"--db", db_, "--today", "2026-06-30", "update", "--yes"}).status, 0);
    ASSERT_TRUE(host_->startProcedure("RPT_CUSTOMERANALYSIS"));
    QDialog* target = nullptr;
    ASSERT_TRUE(pump([&] { return (target = shownDialog("Report Output")) != nullptr; }));
    sa::test::TempDir out;
    ASSERT_NO_FATAL_FAILURE(
        pickInTheFileDialog(target, "HTML", QString::fromStdString(out.file("new_html"))));
    QTest::mouseClick(button(target, "&Cancel"), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return shownDialog("Report Output") == nullptr; }));
}

// Without a company, asking for a panel offers to open one or make the demo
// company; the raw procedure names wait behind the developer switch.
TEST(DesktopHost, WithoutACompanyItOffersOneAndSpeaksABookkeepersWords) {
    app();
    ModuleHost host;
    sa::gui::QtBackend face;
    host.setFace(&face);
    for (bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer" : "bookkeeper");
        sa::app::HostWindow window(host, {}, developer);
        window.show();
        std::vector<std::string> expected = {
            "&Company: &Open Company..., &Make Demo Company, E&xit",
            "&Analysis: &Sales Analysis, &Purchases Analysis"};
        auto shown = menus(window);
        ASSERT_EQ(shown.size(), developer ? 3u : 2u);
        EXPECT_EQ(shown[0], expected[0]);
        EXPECT_EQ(shown[1], expected[1]);
        if (developer) {
            EXPECT_NE(shown[2].find("SALESANALYSIS"), std::string::npos) << shown[2];
        }
    }
    sa::app::HostWindow window(host, {}, false);
    window.show();
    QString offered;
    QTimer::singleShot(50, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                offered = box->text();
                for (QAbstractButton* button : box->buttons())
                    offered += " [" + button->text() + "]";
                box->button(QMessageBox::Cancel)->click();
            }
        }
    });
    window.start("SALESANALYSIS");
    EXPECT_TRUE(offered.contains("[&Open Company...]")) << offered.toStdString();
    EXPECT_TRUE(offered.contains("[&Make Demo Company]")) << offered.toStdString();
    EXPECT_FALSE(window.hasCompany());
    EXPECT_EQ(shownDialog("Sales Analysis"), nullptr);
    host.setFace(nullptr);
}

}  // namespace
