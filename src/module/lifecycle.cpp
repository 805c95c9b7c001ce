/*
 * Keeps the module's state through load, init, kill and unload. Loading creates the module's own
 * error and settings managers and makes the settings current, and the errors too where no error
 * manager is current yet. Init then puts the host's managers in their place where they are given.
 * Unloading takes the message box face off the current error manager, clears both current managers
 * and destroys the own ones. Init and kill each act once, by flags under the state's mutex, and
 * log the calls they make.
 */
#include "module/lifecycle.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "module/allfiles.h"
#include "platform/window/window.h"
#include "windows/in_standins.h"

namespace sa::module {
namespace {

constexpr const char* kNetVersion = "10.08";
constexpr const char* kToolVersion = "10000";

struct State {
    std::mutex mutex;  // the host calls SA:INIT and SA:KILL; the lock only keeps the log whole
    std::unique_ptr<ErrorClass> ownErrors;
    std::unique_ptr<IniClass> ownSettings;
    bool initDone = false;
    bool killDone = false;
    bool trace = false;
    std::string log;
};

// Built on first use, so load may run from a static constructor in another unit. As it is complete
// before that constructor ends, it is destroyed after that object, and unload still finds it.
State& state() {
    static State instance;
    return instance;
}

void writeTrace(const std::vector<std::string>& lines) {
    for (const auto& line : lines)
        std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

const char* given(const void* pointer) {
    return pointer ? "given" : "null";
}

}  // namespace

const std::vector<std::string>& attachedFiles() {
    static const std::vector<std::string> files = {
        "CONTROL",  "CUSTOMER", "CUSGROUP",    "PRODUCT",      "PROGROUP",      "TAX",
        "JOURNALS", "RECEIPTS", "TRANSACTION", "INHEAD",       "INLINE",        "SPECIAL",
        "CURRENCY", "SALESMAN", "DELADDRS",    "SUPPLIER",     "SUPGROUP",      "SUPPREC",
        "SUPPJNL",  "SUPPHEAD", "SUPPLINE",    "ANALYSIS",     "ANPERIOD",      "SUPPADDN",
        "INVJNL",   "GLCAT",    "GLREPCAT",    "GLTRF",        "GLTRAN",        "GLMASTER",
        "PROSERL",  "SPCSDOCS", "HISTORY",     "FAGROUP",      "FACAT",         "FAMASTER",
        "VEHEMP",   "VEHEXP",   "VEHICLE",     "ANYTEXTLOCAL", "ANYTEXTGLOBAL", "FADOCS",
        "CUSALIAS", "PRDALIAS", "SUPALIAS"};
    return files;
}

bool traceWanted(const std::vector<std::string>& arguments, const char* saTrace) {
    bool wanted = saTrace && *saTrace && std::string(saTrace) != "0";
    for (const auto& argument : arguments) {
        // Ends the search at once, even after a /netall. Without it a switch can only turn the
        // trace on: SA_TRACE=0 with /neterr still gives true. An argument must match a switch
        // whole.
        if (strcasecmp(argument.c_str(), "/netnolog") == 0)
            return false;
        for (const char* sw : {"/neterrors", "/netall", "/netfull", "/neterr"}) {
            if (strcasecmp(argument.c_str(), sw) == 0)
                wanted = true;
        }
    }
    return wanted;
}

std::vector<std::string> commandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    std::string current;
    // Arguments in this file each end in a zero byte, so two zeros in a row give an empty
    // argument. A file that cannot be read gives an empty list.
    for (char c : all) {
        if (c == '\0') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Keeps a last argument that has no closing zero.
    if (!current.empty())
        arguments.push_back(current);
    return arguments;
}

std::vector<std::string> loadTraceLines() {
    return {"SA: module loaded", std::string("SA: network library version ") + kNetVersion,
            std::string("SA: tool version ") + kToolVersion,
            "SA: trace on (SA_TRACE or a /net switch)"};
}

std::vector<std::string> unloadTraceLines() {
    return {std::string("SA: network library version ") + kNetVersion,
            std::string("SA: tool version ") + kToolVersion,
            std::string("SA: network library ") + kNetVersion + " closing down"};
}

void load() {
    auto& s = state();
    s.ownErrors = std::make_unique<ErrorClass>();
    s.ownSettings = std::make_unique<IniClass>();
    try {
        s.ownSettings->init("SA.INI");
    } catch (const SettingsError& error) {
        // An unreadable SA.INI must not stop the host from loading the module:
        // the windows then start without saved positions.
        std::fprintf(stderr, "%s\n", error.what());
    }
    // Reached after a failed read as well, so there are current settings either way.
    setCurrentSettings(s.ownSettings.get());
    if (!currentErrors())
        setCurrentErrors(s.ownErrors.get());
    s.ownErrors->setReporter(&window::messageBoxReporter());
    s.trace = traceWanted(commandLine(), std::getenv("SA_TRACE"));
    if (s.trace)
        writeTrace(loadTraceLines());
}

void unload() {
    auto& s = state();
    if (s.trace)
        writeTrace(unloadTraceLines());
    // The host's manager outlives us: it must not keep our face.
    if (ErrorClass* current = currentErrors();
        current && current->reporter() == &window::messageBoxReporter()) {
        current->setReporter(nullptr);
    }
    if (s.ownSettings)
        s.ownSettings->close();
    // Cleared before the objects are destroyed, so that no current pointer is left to a manager
    // that is gone.
    setCurrentSettings(nullptr);
    setCurrentErrors(nullptr);
    s.ownSettings.reset();
    s.ownErrors.reset();
}

void init(ErrorClass* errors, IniClass* settings) {
    auto& s = state();
    {
        // The flag is tested and set under one lock, so of two callers at once only one goes on.
        // The lock must end with this block: logCall takes the same mutex, which is not recursive.
        std::lock_guard lock(s.mutex);
        if (s.initDone)
            return;
        s.initDone = true;
    }
    if (errors)
        setCurrentErrors(errors);
    if (settings)
        setCurrentSettings(settings);
    // The host's manager shows its reports on the face the host chose,
    // unless the host gave it a face of its own.
    if (ErrorClass* current = currentErrors(); current && !current->reporter()) {
        current->setReporter(&window::messageBoxReporter());
    }
    // The list serves here for its size: the line reads "SetErrors 45 files". The lines after it
    // tell whether each argument was given, not which manager is current by now.
    logCall("SetErrors " + std::to_string(attachedFiles().size()) + " files");
    logCall(std::string("ALLFILES:INIT errors=") + given(errors) + " settings=" + given(settings));
    allFilesInit(errors, settings);
    logCall(std::string("IN:INIT errors=") + given(errors) + " settings=" + given(settings));
    windows::inventoryInit(errors, settings);
}

void kill() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.killDone)
            return;
        s.killDone = true;
    }
    // Each call is logged before it is made, so the log shows it even if the call does not return
    // normally.
    logCall("ALLFILES:KILL");
    allFilesKill();
    logCall("IN:KILL");
    windows::inventoryKill();
}

bool initDone() {
    std::lock_guard lock(state().mutex);
    return state().initDone;
}

bool killDone() {
    std::lock_guard lock(state().mutex);
    return state().killDone;
}

ErrorClass* ownErrors() {
    return state().ownErrors.get();
}
IniClass* ownSettings() {
    return state().ownSettings.get();
}

std::string lifecycleLog() {
    // The copy is made under the lock, as another thread may be adding a line.
    std::lock_guard lock(state().mutex);
    return state().log;
}

void logCall(const std::string& line) {
    std::lock_guard lock(state().mutex);
    state().log += line + "\n";
}

}  // namespace sa::module
