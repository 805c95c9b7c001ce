// The desktop's event loop while the module works: the worst gap between
// ticks of a 1 ms timer on the GUI thread, idle (the bound, measured in the
// same run) and while the customer analysis, then the analysis update, run
// from the Qt face on the medium sample company. The report's XML is
// checked equal to what `sa report` writes in batch. Target: under 50 ms.
//
//     QT_QPA_PLATFORM=offscreen bench_desktop [--size small|medium|large]
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/desktop/host_window.h"
#include "app/module_host.h"
#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"
#include "gui/qt_backend.h"
#include "platform/core/threads.h"

namespace {

// Runs the event loop until `done`, answering the windows as a user would,
// and returns the worst gap between two ticks of a 1 ms timer.
double worstGapMs(const std::function<bool()>& done, const std::function<void()>& user) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
        user();
    });
    tick.start(1);
    while (!done() && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return static_cast<double>(worst) / 1e6;
}

QDialog* dialog(const QString& title) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(top);
        if (d && d->isVisible() && d->windowTitle() == title && !qobject_cast<QMessageBox*>(top))
            return d;
    }
    return nullptr;
}

bool press(QDialog* d, const QString& text) {
    for (auto* button : d->findChildren<QPushButton*>()) {
        if (button->text() == text && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

// One user step per tick: the target dialog gets XML and the file, the
// criteria "Proceed", the update "OK", questions Yes but the e-mail's No.
void user(const std::string& xml) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
            if (box->text().contains("Email"))
                box->button(QMessageBox::No)->click();
            else if (box->button(QMessageBox::Yes))
                box->button(QMessageBox::Yes)->click();
            else if (box->button(QMessageBox::Ok))
                box->button(QMessageBox::Ok)->click();
            return;
        }
    }
    if (QDialog* target = dialog("Report Output")) {
        auto* output = target->findChild<QComboBox*>("?REPORT:Target");
        int xmlRow = output->findText("XML");
        if (output->currentIndex() != xmlRow) {
            output->setCurrentIndex(xmlRow);
            emit output->activated(xmlRow);
            return;
        }
        auto* file = target->findChild<QWidget*>("?REPORT:File");
        if (auto* edit = qobject_cast<QLineEdit*>(file); edit && edit->text().isEmpty()) {
            edit->setText(QString::fromStdString(xml));
            emit edit->textEdited(edit->text());
            return;
        }
        press(target, "&OK");
        return;
    }
    // Once: "Proceed" becomes "Pause" on the same button, and a second
    // click before its text changes would pause the run.
    static QDialog* proceeded = nullptr;
    if (QDialog* criteria = dialog("Customer Analysis Report"); criteria && criteria != proceeded) {
        if (press(criteria, "Proceed"))
            proceeded = criteria;
    }
    if (QDialog* update = dialog("Sales Update Processing")) {
        press(update, "&OK");
        press(update, "OK");
    }
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    sa::test::TempDir dir;
    const std::string size = argc > 2 && std::string(argv[1]) == "--size" ? argv[2] : "medium";
    const std::string db = sa::test::makeSampleCompany(dir.path(), "c.db", size);
    const std::string desktopXml = dir.file("desktop.xml"), batchXml = dir.file("batch.xml");

    sa::app::ModuleHost host;
    sa::gui::QtBackend face;
    host.setFace(&face);
    sa::app::GlobalOptions options;
    options.db = db;
    options.today = "2026-06-30";
    options.ini = dir.file("SA.INI");
    sa::app::whileTheDesktopRuns([&] { host.start(options); });

    const double idle = worstGapMs(
        [start = std::chrono::steady_clock::now()] {
            return std::chrono::steady_clock::now() - start > std::chrono::seconds(2);
        },
        [] {});
    struct Run {
        const char* name;
        const char* procedure;
        double worst = 0;
    };
    Run runs[] = {{"analysis update", "WIN_ANALYSISUPDATE"},
                  {"customer analysis", "RPT_CUSTOMERANALYSIS"}};
    for (auto& run : runs) {
        host.startProcedure(run.procedure);
        // The procedure runs on a thread of the host's; what it starts, on the module's.
        run.worst = worstGapMs(
            [&] { return sa::runningProcedureThreads() == 0 && host.link().runningThreads() == 0; },
            [&] { user(desktopXml); });
    }
    sa::app::whileTheDesktopRuns([&] { host.closeDown(); });
    host.kill();
    host.setFace(nullptr);

    auto batch =
        sa::test::runSa({"--db", db, "--ini", options.ini, "--today", "2026-06-30", "report",
                         "customer-analysis", "--format", "xml", "--out", batchXml});
    const bool same =
        batch.status == 0 && !readAll(batchXml).empty() && readAll(batchXml) == readAll(desktopXml);
    std::printf("event loop, idle (bound): worst gap %.1f ms\n", idle);
    for (const auto& run : runs) {
        std::printf("event loop, %s: worst gap %.1f ms, %.2f x the bound, %s the 50 ms target\n",
                    run.name, run.worst, idle > 0 ? run.worst / idle : 0.0,
                    run.worst < 50 ? "under" : "OVER");
    }
    std::printf("report written at the desktop equals the batch one: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
