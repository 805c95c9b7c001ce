#include "update/update_lock.h"

namespace sa::update {
namespace {

std::mutex& processLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

UpdateLock::UpdateLock() : thread_(processLock(), std::try_to_lock) {
    if (!thread_.owns_lock())
        return;
    auto file = std::make_unique<data::RunLock>(data::kUpdateRun);
    if (file->held())
        file_ = std::move(file);
    else
        thread_.unlock();
}

UpdateLock::~UpdateLock() = default;

}  // namespace sa::update
