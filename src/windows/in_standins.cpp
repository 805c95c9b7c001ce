#include "windows/in_standins.h"

#include <mutex>

namespace sa::windows {
namespace {

std::mutex gMutex;
InventoryState gState;

}  // namespace

void inventoryInit(ErrorClass* errors, IniClass* settings) {
    std::lock_guard lock(gMutex);
    ++gState.inits;
    gState.errors = errors;
    gState.settings = settings;
}

void inventoryKill() {
    std::lock_guard lock(gMutex);
    ++gState.kills;
}

InventoryState inventoryState() {
    std::lock_guard lock(gMutex);
    return gState;
}

}  // namespace sa::windows
