#pragma once
// The desktop host's main window: a menu in a bookkeeper's words (Sales
// Analysis, Purchases Analysis, Open Company..., Make Demo Company), the
// raw procedure names only behind the developer switch. Without a company
// it offers to open one or to make the demo company in the user's data
// folder. Procedures run on threads of their own; the GUI thread only
// shows their windows.
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <string>

#include "app/global_options.h"

class QLabel;
class QProcess;

namespace sa::app {

class ModuleHost;

// Runs `work` on a helper thread while the GUI thread goes on showing the
// windows (the module's work needs them live, and may not run here); an
// exception leaving it is thrown again here.
void whileTheDesktopRuns(const std::function<void()>& work);

class HostWindow : public QMainWindow {
  public:
    HostWindow(ModuleHost& host, GlobalOptions global, bool developer);

    // Opens the company and, the first time, starts the module on it.
    // False after saying why in a message box.
    bool openCompany(const std::string& path);
    bool hasCompany() const { return started_; }
    // Starts an exported procedure on its own thread; says so when it cannot.
    void start(const std::string& procedure);
    // The folder the demo company is made in: the user's data folder.
    static QString demoFolder();

  private:
    void chooseCompany();
    void makeDemoCompany();
    void offerCompany();
    void showCompany();

    ModuleHost& host_;
    GlobalOptions global_;
    bool started_ = false;
    QLabel* note_ = nullptr;
    QPointer<QProcess> demo_;
};

}  // namespace sa::app
