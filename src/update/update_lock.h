#pragma once
// One analysis update at a time in a company: across the threads of this
// process (a mutex) and across processes and workstations (a lock on the file
// beside the company file, which dies with its holder, so a killed run leaves
// nothing to clean up).
#include <memory>
#include <mutex>

#include "data/company.h"

namespace sa::update {

class UpdateLock {
  public:
    // Does not wait for another update or a reset; waits a moment for
    // reports taking their snapshot. Needs an open company (CompanyError).
    UpdateLock();
    ~UpdateLock();
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

    // False when another run holds it: the caller shows text::kAlreadyRunning.
    bool held() const { return file_ != nullptr; }

    // True while an update of this process holds the lock (a report asked
    // for meanwhile says so instead of starting). Takes nothing.
    static bool heldHere();

  private:
    std::unique_lock<std::mutex> thread_;
    std::unique_ptr<data::RunLock> file_;
};

}  // namespace sa::update
