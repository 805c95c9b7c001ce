#pragma once
// The suite's global flags that decide which task-panel groups can be used
// (GLO:DW_PROCESS, GLO:DW_SALES, GLO:DW_PURCHASES, GLO:DW_UTILITIES,
// GLO:DW_RELATED). The host keeps them in its settings file as [Global]
// DW_SALES=1 and so on; the face's preset of the same name wins (`sa run
// --set GLO:DW_SALES=0`). A flag set nowhere is 1.
#include <string>

namespace sa::window {

// The flag's value; a value that is not a whole number is 0, so that only a
// deliberate 1 enables.
int suiteFlag(const std::string& name);

}  // namespace sa::window
