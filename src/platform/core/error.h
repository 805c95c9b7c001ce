#pragma once
// The error manager (ErrorClass): reports file errors to the user, naming
// the procedure that was running, the file and the operation.
//
// The procedure name is kept per thread, so two procedures on two threads
// never report under each other's name. The error manager does not show
// anything itself: it hands each report to its Reporter, which the window
// layer provides (a message box on the face the host chose). Without a
// reporter the text goes to stderr.
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace sa {

// What a file manager was doing when the error happened.
enum class FileOperation { Open, Close, Read, Fetch, Insert, Update, Delete, Lock, Build, Create };
const char* operationName(FileOperation operation);  // "open", "read", ...

struct FileErrorReport {
    std::string procedure;  // blank when no procedure name was set on the thread
    std::string file;       // "CUSTOMER"
    FileOperation operation = FileOperation::Read;
    std::string detail;  // what the store said
    std::string caption() const { return "File Error"; }
    // "Error reading the CUSTOMER file: <detail>. Procedure: Rpt_CustomerAnalysis"
    std::string text() const;
};

class ErrorClass {
  public:
    // The face that shows a report. Called on the thread that had the error.
    class Reporter {
      public:
        virtual ~Reporter() = default;
        virtual void showError(const std::string& caption, const std::string& text) = 0;
    };

    ErrorClass() = default;
    ErrorClass(const ErrorClass&) = delete;
    ErrorClass& operator=(const ErrorClass&) = delete;
    virtual ~ErrorClass() = default;

    void setReporter(Reporter* reporter);
    Reporter* reporter() const;

    // The calling thread's current procedure name (a window's settings
    // name); blank when none is set.
    void setProcedureName(const std::string& name);
    void clearProcedureName();
    std::string procedureName() const;

    // Reports a file error under the calling thread's procedure name and
    // returns what was reported. Never throws.
    virtual FileErrorReport throwFileError(const std::string& file, FileOperation operation,
                                           const std::string& detail);
    // A message that is not about a file (still names the procedure).
    virtual void message(const std::string& caption, const std::string& text);

    // The number of reports made so far (all threads).
    int reported() const;

  private:
    void show(const std::string& caption, const std::string& text);

    mutable std::mutex mutex_;
    Reporter* reporter_ = nullptr;
    std::map<std::thread::id, std::string> procedures_;
    int reported_ = 0;
};

// The module-wide current error manager (the module's own or the host's).
// Null before load and after unload.
ErrorClass* currentErrors();
void setCurrentErrors(ErrorClass* errors);

// Reports a file error of the calling thread through the current error
// manager, under the thread's procedure name (stderr when there is none).
// What a procedure calls when a file operation fails unexpectedly. Every
// thread reports so, whichever thread SA:INIT ran on and whenever the
// thread started: the manager is looked up when the error happens.
FileErrorReport reportFileError(const std::string& file, FileOperation operation,
                                const std::string& detail);

}  // namespace sa
