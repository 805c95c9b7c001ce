#pragma once
// The data library's start and end (ALLFILES:INIT, ALLFILES:KILL) as SA
// sees them: called once each by SA:INIT and SA:KILL.
#include "platform/core/error.h"
#include "platform/core/ini.h"

namespace sa::module {

void allFilesInit(ErrorClass* errors, IniClass* settings);
void allFilesKill();

}  // namespace sa::module
