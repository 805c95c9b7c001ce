/*
 * Turns file errors and other messages into text and hands them to the user through a replaceable
 * reporter, or to stderr when there is none. A free function finds the current manager through an
 * atomic pointer; the manager adds the calling thread's procedure name, counts the report and
 * passes it on. One mutex guards the reporter, the names and the count, and it is released before
 * the reporter runs.
 */
#include "platform/core/error.h"

#include <atomic>
#include <cstdio>

namespace sa {
namespace {

std::atomic<ErrorClass*> gCurrent{nullptr};

}  // namespace

const char* operationName(FileOperation operation) {
    switch (operation) {
        case FileOperation::Open:
            return "opening";
        case FileOperation::Close:
            return "closing";
        case FileOperation::Read:
            return "reading";
        case FileOperation::Fetch:
            return "fetching from";
        case FileOperation::Insert:
            return "adding to";
        case FileOperation::Update:
            return "changing";
        case FileOperation::Delete:
            return "deleting from";
        case FileOperation::Lock:
            return "locking";
        case FileOperation::Build:
            return "rebuilding";
        case FileOperation::Create:
            return "creating";
    }
    // Reached only by a value outside the enumerators, so the sentence still reads.
    return "using";
}

// With file CUSTOMER, operation Read, detail "bad key" and procedure "Rpt" this gives "Error
// reading the CUSTOMER file: bad key. Procedure: Rpt"; blank parts drop out with their
// punctuation.
std::string FileErrorReport::text() const {
    std::string out = "Error " + std::string(operationName(operation)) + " the " + file + " file";
    if (!detail.empty())
        out += ": " + detail;
    out += ".";
    if (!procedure.empty())
        out += " Procedure: " + procedure;
    return out;
}

void ErrorClass::setReporter(Reporter* reporter) {
    std::lock_guard lock(mutex_);
    // Not owned: show() uses a copy of this pointer after unlocking, so the reporter must outlive
    // reports already under way.
    reporter_ = reporter;
}

ErrorClass::Reporter* ErrorClass::reporter() const {
    std::lock_guard lock(mutex_);
    return reporter_;
}

void ErrorClass::setProcedureName(const std::string& name) {
    std::lock_guard lock(mutex_);
    procedures_[std::this_thread::get_id()] = name;
}

void ErrorClass::clearProcedureName() {
    std::lock_guard lock(mutex_);
    // A thread id can be reused once its thread ends, so a name left here could appear under a
    // later thread.
    procedures_.erase(std::this_thread::get_id());
}

std::string ErrorClass::procedureName() const {
    std::lock_guard lock(mutex_);
    auto found = procedures_.find(std::this_thread::get_id());
    return found == procedures_.end() ? std::string() : found->second;
}

FileErrorReport ErrorClass::throwFileError(const std::string& file, FileOperation operation,
                                           const std::string& detail) {
    // procedureName() locks and unlocks before show() locks again; the mutex is not recursive, so
    // neither may be called while holding it.
    FileErrorReport report{procedureName(), file, operation, detail};
    show(report.caption(), report.text());
    return report;
}

void ErrorClass::message(const std::string& caption, const std::string& text) {
    std::string name = procedureName();
    show(caption, name.empty() ? text : text + " Procedure: " + name);
}

int ErrorClass::reported() const {
    std::lock_guard lock(mutex_);
    return reported_;
}

void ErrorClass::show(const std::string& caption, const std::string& text) {
    Reporter* target;
    {
        std::lock_guard lock(mutex_);
        // Counted before delivery, so reports that end up on stderr count too.
        ++reported_;
        target = reporter_;
    }
    // The reporter may block on a message box: never call it under the lock.
    try {
        if (target) {
            target->showError(caption, text);
            return;
        }
    } catch (...) {
        // A face that fails to show an error must not turn it into a crash.
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

ErrorClass* currentErrors() {
    return gCurrent.load();
}
void setCurrentErrors(ErrorClass* errors) {
    gCurrent.store(errors);
}

FileErrorReport reportFileError(const std::string& file, FileOperation operation,
                                const std::string& detail) {
    if (ErrorClass* errors = currentErrors())
        return errors->throwFileError(file, operation, detail);
    // No manager means no procedure name to look up and no count to raise.
    FileErrorReport report{{}, file, operation, detail};
    std::fprintf(stderr, "%s: %s\n", report.caption().c_str(), report.text().c_str());
    return report;
}

}  // namespace sa
