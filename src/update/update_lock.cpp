#include "update/update_lock.h"

#include <atomic>

namespace sa::update {
namespace {

std::mutex& processLock() {
    static std::mutex lock;
    return lock;
}

std::atomic<int> gHeld{0};

}  // namespace

bool UpdateLock::heldHere() {
    return gHeld.load() > 0;
}

UpdateLock::UpdateLock() : thread_(processLock(), std::try_to_lock) {
    if (!thread_.owns_lock())
        return;
    auto file = std::make_unique<data::RunLock>(data::kUpdateRun);
    if (file->held()) {
        file_ = std::move(file);
        ++gHeld;
    } else {
        thread_.unlock();
    }
}

UpdateLock::~UpdateLock() {
    if (file_)
        --gHeld;
}

}  // namespace sa::update
