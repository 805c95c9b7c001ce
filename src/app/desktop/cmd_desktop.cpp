// `sa gui` in the desktop host `sa-gui`, the one program that loads Qt (`sa`
// hands the command over to it): the host window (host_window.h) over the
// Qt face, the Sales Analysis panel opened at start.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <filesystem>

#include "app/command.h"
#include "app/desktop/host_window.h"
#include "app/module_host.h"
#include "gui/qt_backend.h"

namespace sa::app {
namespace {

// Close-down waits for procedure threads, which need the GUI thread to end
// their windows.
void closeDownWhilePumping(ModuleHost& host) {
    whileTheDesktopRuns([&] { host.closeDown(); });
    host.kill();
}

int runDesktop(const GlobalOptions& global, bool developer) {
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

    HostWindow main(host, global, developer);
    main.show();
    // No --db and no ./sa.db: nothing to open yet, so offer instead of failing.
    const bool named = global.db != GlobalOptions{}.db || std::filesystem::exists(global.db);
    QTimer::singleShot(0, &main, [&main, named, &global] {
        if (named)
            main.openCompany(global.db);
        // Without a company this asks for one first.
        main.start("SALESANALYSIS");
    });
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, [&main, &app] {
        if (!main.isVisible())
            app.quit();
    });
    app.exec();

    closeDownWhilePumping(host);
    host.setFace(nullptr);
    return kExitOk;
}

void setupGui(CLI::App& root, Invocation& invocation) {
    static bool developer = false;
    auto* gui = root.add_subcommand("gui", "Open the desktop host");
    gui->add_flag("--developer", developer, "Also list every procedure by its export name");
    gui->callback([&invocation] {
        invocation.run = [&invocation] { return runDesktop(invocation.global, developer); };
    });
}

}  // namespace

SA_COMMAND(850, setupGui);

}  // namespace sa::app
