#pragma once
// Stand-ins for the inventory module's start and end (IN:INIT, IN:KILL).
// The inventory module is not part of SA; these keep what SA:INIT hands it,
// so that the module's life cycle is complete and can be checked.
#include "platform/core/error.h"
#include "platform/core/ini.h"

namespace sa::windows {

struct InventoryState {
    int inits = 0;
    int kills = 0;
    ErrorClass* errors = nullptr;  // as SA:INIT passed them: null stays null
    IniClass* settings = nullptr;
};

void inventoryInit(ErrorClass* errors, IniClass* settings);  // IN:INIT
void inventoryKill();                                        // IN:KILL
InventoryState inventoryState();

}  // namespace sa::windows
