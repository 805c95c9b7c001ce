/*
 * Shows the desktop host's menus and turns their choices into calls on one ModuleHost. Opening a
 * company goes through openCompany, which moves the module's work to a helper thread while the
 * windows stay live; starting a procedure goes through start, which first offers a company when
 * none is open. The demo company is made by a child process whose finished signal leads back into
 * openCompany and start. started_ ties these paths together: it turns true after the first
 * successful opening and decides between the module's full start and a plain change of company.
 */
#include "app/desktop/host_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>

#include <atomic>
#include <exception>
#include <thread>

#include "app/module_host.h"
#include "gui/icons.h"
#include "platform/core/threads.h"

namespace sa::app {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

void whileTheDesktopRuns(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::exception_ptr failed;
    // An exception leaving a thread's function would terminate the process, so it is stored
    // instead. failed is written before done is set, and the caller reads it only after the join.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failed = std::current_exception();
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The join comes before the rethrow: unwinding past a std::thread that is still joinable would
    // terminate the process.
    worker.join();
    if (failed)
        std::rethrow_exception(failed);
}

HostWindow::HostWindow(ModuleHost& host, GlobalOptions global, bool developer)
    : host_(host), global_(std::move(global)) {
    setObjectName("SaHost");
    setWindowTitle("SA: Sales and Purchases Analysis");
    setWindowIcon(gui::suiteIcon("pie-chart.ico"));

    auto* company = menuBar()->addMenu("&Company");
    company->addAction("&Open Company...", this, [this] { chooseCompany(); });
    company->addAction("&Make Demo Company", this, [this] { makeDemoCompany(); });
    company->addSeparator();
    company->addAction("E&xit", qApp, &QApplication::quit);

    auto* analysis = menuBar()->addMenu("&Analysis");
    analysis->setObjectName("AnalysisMenu");
    analysis->addAction("&Sales Analysis", this, [this] { start("SALESANALYSIS"); });
    analysis->addAction("&Purchases Analysis", this, [this] { start("PURCHASESANALYSIS"); });

    if (developer) {
        auto* procedures = menuBar()->addMenu("&Procedures");
        procedures->setObjectName("ProceduresMenu");
        for (const auto& procedure : host_.procedures()) {
            // The name is captured by copy, because the action fires long after the loop and its
            // list are gone.
            procedures->addAction(qs(procedure), this, [this, procedure] { start(procedure); });
        }
    }
    note_ = new QLabel(this);
    note_->setMargin(24);
    note_->setWordWrap(true);
    setCentralWidget(note_);
    resize(560, 260);
    // started_ is still false here, so the note begins with the invitation to open a company.
    showCompany();
}

QString HostWindow::demoFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/demo";
}

void HostWindow::showCompany() {
    if (started_) {
        note_->setText(QString("Company: %1\n\nOpen Sales Analysis or Purchases Analysis from the "
                               "Analysis menu.")
                           .arg(qs(global_.db)));
    } else {
        note_->setText(
            "No company is open. Open one from the Company menu, or make the demo "
            "company to try SA.");
    }
}

bool HostWindow::openCompany(const std::string& path) {
    // Procedures hold the company they started on.
    if (started_ && runningProcedureThreads() > 0) {
        QMessageBox::information(this, "Open Company",
                                 "Close the open analysis windows and reports first.");
        return false;
    }
    // Work on a copy, so that a failed opening leaves global_ naming the previous company. The
    // settings file, date and language carry over unchanged.
    GlobalOptions chosen = global_;
    chosen.db = path;
    try {
        // The first opening runs the module's full start, with its managers and SA_INIT; later
        // ones only switch the company. A failed first start leaves started_ false, so the next
        // attempt takes the full start again. The HostError arrives back on this thread, where a
        // message box may be shown.
        whileTheDesktopRuns([&] {
            if (started_)
                host_.openCompany(path);
            else
                host_.start(chosen);
        });
    } catch (const HostError& error) {
        QMessageBox::critical(this, "Open Company", qs(error.what()));
        return false;
    }
    started_ = true;
    global_ = chosen;
    showCompany();
    return true;
}

void HostWindow::start(const std::string& procedure) {
    if (!started_) {
        // Making the demo company only launches a process and returns, so after that choice
        // started_ is still false and this request ends below; the process's finished handler then
        // opens the company and Sales Analysis.
        offerCompany();
        if (!started_)
            return;
    }
    if (!host_.startProcedure(procedure))
        QMessageBox::critical(this, "SA", "This window could not be opened.");
}

void HostWindow::chooseCompany() {
    QString path = QFileDialog::getOpenFileName(this, "Open Company", QDir::currentPath(),
                                                "SA companies (*.db);;All files (*)");
    // A cancelled file dialog gives an empty path and changes nothing.
    if (!path.isEmpty() && openCompany(path.toStdString()))
        start("SALESANALYSIS");
}

void HostWindow::offerCompany() {
    QMessageBox ask(QMessageBox::Question, "SA",
                    "No company is open yet.\n\nOpen a company's file, or make the demo company "
                    "(a small sample business) to try SA?",
                    QMessageBox::NoButton, this);
    ask.setObjectName("NoCompany");
    QPushButton* open = ask.addButton("&Open Company...", QMessageBox::AcceptRole);
    QPushButton* demo = ask.addButton("&Make Demo Company", QMessageBox::ActionRole);
    ask.addButton(QMessageBox::Cancel);
    // Blocks until a button is pressed; Cancel matches neither branch below, so no company is
    // opened.
    ask.exec();
    if (ask.clickedButton() == open)
        chooseCompany();
    else if (ask.clickedButton() == demo)
        makeDemoCompany();
}

void HostWindow::makeDemoCompany() {
    // One demo run at a time: the QPointer is set while the process object lives and clears itself
    // when that object is deleted, which allows another run.
    if (demo_)
        return;
    const QString folder = demoFolder();
    QDir().mkpath(folder);
    // `sa demo` beside this program makes, posts and reports the company;
    // it runs as its own process so the desktop stays live.
    const QString sa = QCoreApplication::applicationDirPath() + "/sa";
    QStringList arguments;
    // --today belongs to the root command, so it goes before the word demo. Passing it on makes
    // the demo company use the same date as this host.
    if (!global_.today.empty())
        arguments << "--today" << qs(global_.today);
    arguments << "demo"
              << "--dir" << folder << "--size"
              << "small";
    // The empty button text leaves out a Cancel button, and the range 0 to 0 shows a busy bar
    // without a percentage.
    auto* progress = new QProgressDialog("Making the demo company...", QString(), 0, 0, this);
    progress->setObjectName("MakingDemo");
    progress->setWindowTitle("Make Demo Company");
    progress->setMinimumDuration(0);
    progress->show();
    demo_ = new QProcess(this);
    // Error output joins standard output, so the log shown after a failure holds both.
    demo_->setProcessChannelMode(QProcess::MergedChannels);
    connect(demo_, &QProcess::finished, this, [this, folder, progress](int code, auto status) {
        progress->deleteLater();
        const QString log = QString::fromLocal8Bit(demo_->readAll());
        demo_->deleteLater();
        if (status != QProcess::NormalExit || code != 0) {
            QMessageBox::critical(this, "Make Demo Company",
                                  "The demo company could not be made:\n" + log.right(2000));
            return;
        }
        if (openCompany((folder + "/sa.db").toStdString()))
            start("SALESANALYSIS");
    });
    // A process that never started emits no finished signal, so the cleanup is repeated here. A
    // crash does emit finished as well; returning early for other errors keeps the dialog and the
    // process from being handled twice.
    connect(demo_, &QProcess::errorOccurred, this, [this, progress](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        progress->deleteLater();
        QMessageBox::critical(this, "Make Demo Company", "sa could not be started beside sa-gui.");
        demo_->deleteLater();
    });
    demo_->start(sa, arguments);
}

}  // namespace sa::app
