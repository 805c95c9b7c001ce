#pragma once
// The host's side of libsa.so: load it, find its procedures through the
// export table, hand it the face and the managers, run procedures on their
// own threads, and close it down.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/global_options.h"
#include "module/export_table.h"
#include "platform/core/error.h"
#include "platform/core/ini.h"
#include "platform/window/backend.h"

namespace sa::app {

class HostError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// A global option the host cannot take (an unknown --lang): exit status 2.
class HostArgumentError : public HostError {
  public:
    using HostError::HostError;
};

class ModuleHost {
  public:
    // Where libsa.so is: $SA_MODULE when set, else ../lib/libsa.so beside
    // the running binary when it exists, else the build's library folder.
    static std::string modulePath();
    // "win_analysisupdate" and "WIN:ANALYSISUPDATE" name WIN_ANALYSISUPDATE.
    static std::string exportName(const std::string& procedure);

    // Loads the module. Throws HostError naming the file when it cannot.
    ModuleHost();
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    const SaExportTable& table() const { return *table_; }
    const SaHostLink& link() const { return *table_->host; }
    // The procedures a user may run (every entry but SA_INIT and SA_KILL).
    std::vector<std::string> procedures() const;
    // A procedure by export name (any case, ':' for '_') or, when `kind` is
    // given, by the batch name of one of that kind; null when none.
    const SaExport* find(const std::string& name, std::optional<SaKind> kind = {}) const;
    // The entries of one kind, in table order.
    std::vector<const SaExport*> ofKind(SaKind kind) const;
    SaProcedure procedure(const std::string& name) const;  // null when not exported

    // Before start: the face every window shows on; the language.
    void setFace(window::Backend* face);
    void setLanguage(const std::string& code);
    // Opens the company (HostError naming it when it cannot), opens the
    // --ini settings when given (HostError for a malformed file) and calls
    // SA_INIT with the host's error manager and those settings (null
    // without --ini: the module keeps ./SA.INI).
    void start(const GlobalOptions& options);
    // After start: makes another company the module's (HostError naming it
    // when it cannot be opened). No procedure may be running.
    void openCompany(const std::string& path);
    // Starts the procedure on a thread of its own; false when it is not exported.
    bool startProcedure(const std::string& name);
    // Close-down: every open window is told, every procedure thread (the
    // host's and the module's) is waited for. Then SA_KILL. Both act once.
    void closeDown();
    void kill();

    // One procedure from start to end on `face`, as the batch commands run
    // it: start, wait for the procedure (and every thread it started) to end,
    // then close down and SA_KILL. Returns how the run ended. Throws
    // HostError when the module exports no such procedure or the company or
    // settings cannot be opened.
    SaRunOutcome runToEnd(const GlobalOptions& options, window::Backend& face,
                          const std::string& procedure);

    // The languages --lang may name: those the company holds texts for and
    // those [Global] Languages of the settings lists. After start().
    std::vector<std::string> knownLanguages() const;

  private:
    // Throws HostArgumentError for a language knownLanguages() lacks.
    void checkLanguage(const std::string& code) const;

    void* handle_ = nullptr;
    const SaExportTable* table_ = nullptr;
    std::unique_ptr<ErrorClass> errors_;
    std::unique_ptr<IniClass> settings_;
    bool started_ = false;
    bool closedDown_ = false;
    bool killed_ = false;
};

}  // namespace sa::app
