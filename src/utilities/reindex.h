#pragma once
// WIN_REINDEX, "Reindex Data Files": after two questions, rebuilds the keys
// of ten data files one after the other and compresses the company, then
// ends the program ("Program must now be restarted !"). No record changes.
//
// A file is rebuilt only while the company is held exclusively (no other
// connection of ours, in this process or another, is open on it); the hold
// is taken at the first file where it can be and kept to the end. On SQLite
// a rebuild is REINDEX of the file's table and the compression one VACUUM of
// the whole file after the ten; VACUUM is a transaction of its own, so a
// failure or a kill part-way leaves the company as it was.
//
// Each file that cannot be held exclusively or whose rebuild fails is
// named with the reason and the next file is processed; a file the company
// does not hold is "not present", not a failure. One message at the end
// says what was rebuilt and what was not (Exclamation icon when anything
// failed, so the batch face fails).
//
// Runs on the calling thread and returns when it is done; the program end
// is then requested through programEnd().
#include <functional>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace sa::utilities {

class Reindex : public window::WindowProcedure {
  public:
    struct FileOutcome {
        enum class Status { Rebuilt, Failed, NotPresent };
        std::string file;  // "CUSTOMER"
        Status status = Status::Failed;
        std::string reason;  // for Failed
    };
    struct Report {
        bool ran = false;  // both questions answered Yes
        std::vector<FileOutcome> files;
        bool compressed = false;
        std::string compressReason;  // when not compressed
        bool complete() const;       // nothing failed and compressed
    };
    // Points where tests step in (a kill during the compression).
    struct Hooks {
        std::function<void()> beforeCompress;
        std::function<void()> afterCompress;
    };

    Reindex();
    explicit Reindex(Hooks hooks);
    const Report& report() const { return report_; }

  protected:
    bool init() override;
    Flow takeEvent(const window::Event& event) override;

  private:
    void process();
    std::string summary() const;

    Hooks hooks_;
    Report report_;
};

// The body of WIN_REINDEX: runs the window and, when the reindex ran, ends
// the program. Returns what the run did.
Reindex::Report runReindex();

// What ends the program after a reindex. The default asks the module's
// windows to close down (as the host's close-down does); a host or a test
// may put its own. Null restores the default.
void setProgramEnd(std::function<void()> end);
void programEnd();

}  // namespace sa::utilities
