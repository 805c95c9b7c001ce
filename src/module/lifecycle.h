#pragma once
// Load, unload, SA:INIT and SA:KILL, and the module-wide state they keep.
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/ini.h"

namespace sa::module {

// At load: the own error and settings managers (settings on ./SA.INI),
// made current; the trace lines when asked for.
void load();
// At unload: the trace lines when asked for; the own settings manager
// closed, the current managers cleared, the own objects destroyed.
void unload();

// SA:INIT and SA:KILL. Each acts once; SA:INIT after SA:KILL does nothing.
void init(ErrorClass* errors, IniClass* settings);
void kill();

bool initDone();
bool killDone();
ErrorClass* ownErrors();
IniClass* ownSettings();

// What SA:INIT and SA:KILL called, one line each, in order.
std::string lifecycleLog();
void logCall(const std::string& line);

// The files whose managers take the current error manager, in the suite's order.
const std::vector<std::string>& attachedFiles();

// Whether the trace is written: "/netnolog" wins; else SA_TRACE set (and
// not "0"), or one of "/neterrors", "/netall", "/netfull", "/neterr" on
// the command line (any case).
bool traceWanted(const std::vector<std::string>& arguments, const char* saTrace);
// The process's own command line (/proc/self/cmdline).
std::vector<std::string> commandLine();
// The trace lines written at load and at unload.
std::vector<std::string> loadTraceLines();
std::vector<std::string> unloadTraceLines();

}  // namespace sa::module
