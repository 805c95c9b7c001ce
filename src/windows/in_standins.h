#pragma once
// Stand-ins for the inventory module's start and end (IN:INIT, IN:KILL) and
// its product browse (BRW_PRODUCTS). The inventory module is not part of SA;
// these keep what SA:INIT hands it, so that the module's life cycle is
// complete and can be checked, and let the panels' "Products" task show the
// products.
#include "platform/core/error.h"
#include "platform/core/ini.h"
#include "platform/core/threads.h"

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

// BRW_PRODUCTS: every product in code order (code, description, group), read
// only, on the calling thread until "&Close". "C&hart", where the sales
// chart is there, opens the highlighted product's over it.
inline constexpr const char* kProductList = "?List";
inline constexpr const char* kProductChart = "?ProductChart";
Response browseProducts();

}  // namespace sa::windows
