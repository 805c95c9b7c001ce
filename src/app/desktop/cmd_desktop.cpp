// `sa gui` in the desktop host `sa-gui`, the one program that loads Qt (`sa`
// hands the command over to it). A main window whose menu holds the
// module's procedures; each runs on a thread of its own, its windows on the
// Qt face.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>

#include <atomic>
#include <cstdio>
#include <thread>

#include "app/command.h"
#include "app/module_host.h"
#include "gui/qt_backend.h"

namespace sa::app {
namespace {

// Close-down waits for procedure threads, which need the GUI thread to end
// their windows: wait on a helper thread and keep the events flowing.
void closeDownWhilePumping(QApplication& app, ModuleHost& host) {
    std::atomic<bool> done{false};
    std::thread closer([&] {
        host.closeDown();
        done = true;
    });
    while (!done)
        app.processEvents(QEventLoop::AllEvents, 20);
    closer.join();
    host.kill();
}

int runDesktop(const GlobalOptions& global) {
    // Qt aborts the process without a display; say so and fail instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "gui: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen to try it)\n");
        return kExitError;
    }
    static int argc = 1;
    static char name[] = "sa";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName("SA");

    ModuleHost host;
    gui::QtBackend face;
    host.setFace(&face);
    host.setLanguage(global.lang);
    try {
        host.start(global);
    } catch (const HostError& error) {
        std::fprintf(stderr, "Error: %s\n", error.what());
        host.setFace(nullptr);
        return kExitError;
    }

    QMainWindow main;
    main.setWindowTitle("SA: Sales and Purchases Analysis");
    auto* procedures = main.menuBar()->addMenu("&Procedures");
    const auto names = host.procedures();
    for (const auto& procedure : names) {
        auto* action = procedures->addAction(QString::fromStdString(procedure));
        QObject::connect(action, &QAction::triggered, &main, [&host, procedure, &main] {
            if (!host.startProcedure(procedure)) {
                QMessageBox::critical(&main, "SA", "The procedure could not be started.");
            }
        });
    }
    procedures->addSeparator();
    QObject::connect(procedures->addAction("E&xit"), &QAction::triggered, &app,
                     &QApplication::quit);
    auto* note = new QLabel(names.empty() ? "The module exports no procedures yet."
                                          : "Choose a procedure from the menu.");
    note->setMargin(24);
    main.setCentralWidget(note);
    main.resize(480, 240);
    main.show();
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, [&main, &app] {
        if (!main.isVisible())
            app.quit();
    });
    app.exec();

    closeDownWhilePumping(app, host);
    host.setFace(nullptr);
    return kExitOk;
}

void setupGui(CLI::App& root, Invocation& invocation) {
    auto* gui = root.add_subcommand("gui", "Open the desktop host");
    gui->callback([&invocation] {
        invocation.run = [&invocation] { return runDesktop(invocation.global); };
    });
}

}  // namespace

SA_COMMAND(850, setupGui);

}  // namespace sa::app
