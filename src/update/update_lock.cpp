#include "update/update_lock.h"

#include <atomic>
#include <chrono>
#include <thread>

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
    // Reports hold the lock shared for the moment they take their snapshot:
    // the update waits for them (at most a few seconds) and gives way only
    // to a holder of the lock alone, another update or a reset.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        auto file = std::make_unique<data::RunLock>(data::kUpdateRun);
        if (file->held()) {
            file_ = std::move(file);
            ++gHeld;
            return;
        }
        file.reset();
        const bool onlyReaders =
            data::RunLock(data::kUpdateRun, data::RunLock::Mode::Shared).held();
        if (!onlyReaders || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    thread_.unlock();
}

UpdateLock::~UpdateLock() {
    if (file_)
        --gHeld;
}

}  // namespace sa::update
