#include "module/allfiles.h"

namespace sa::module {

// The data layer opens the company on first use and gives every thread its
// own connection and file managers, which take the current error manager
// when first used on a thread; nothing is to be set up ahead of that here.
void allFilesInit(ErrorClass*, IniClass*) {}

void allFilesKill() {}

}  // namespace sa::module
