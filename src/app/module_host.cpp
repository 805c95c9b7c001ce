#include "app/module_host.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/core/date.h"
#include "platform/core/threads.h"

namespace sa::app {

std::string ModuleHost::modulePath() {
    if (const char* env = std::getenv("SA_MODULE"); env && *env)
        return env;
    std::error_code ignored;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    if (!ignored) {
        auto beside = self.parent_path() / ".." / "lib" / "libsa.so";
        if (std::filesystem::exists(beside, ignored))
            return beside.lexically_normal().string();
    }
    return std::string(SA_MODULE_DIR) + "/libsa.so";
}

std::string ModuleHost::exportName(const std::string& procedure) {
    std::string name;
    for (char c : procedure) {
        name += c == ':' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

ModuleHost::ModuleHost() {
    const std::string path = modulePath();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw HostError("Cannot load the module " + path + ": " + dlerror());
    table_ = static_cast<const SaExportTable*>(dlsym(handle_, "SA_EXPORT_TABLE"));
    if (!table_ || table_->version != 4 || !table_->host) {
        dlclose(handle_);
        handle_ = nullptr;
        throw HostError("The module " + path + " has no export table this host understands");
    }
}

ModuleHost::~ModuleHost() {
    try {
        if (started_) {
            closeDown();
            kill();
        }
    } catch (...) {
        // Leaving the process: nothing left to tell.
    }
    if (handle_) {
        dlclose(handle_);
        // A C++ library often stays loaded until the process ends, and then
        // unloads after this object: its unload still reaches the managers
        // it was handed, so they must outlive it.
        if (void* still = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(still);
            (void)errors_.release();
            (void)settings_.release();
        }
    }
}

std::vector<std::string> ModuleHost::procedures() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < table_->count; ++i) {
        std::string name = table_->entries[i].name;
        if (name != "SA_INIT" && name != "SA_KILL")
            names.push_back(name);
    }
    return names;
}

SaProcedure ModuleHost::procedure(const std::string& name) const {
    const std::string wanted = exportName(name);
    if (wanted == "SA_INIT" || wanted == "SA_KILL")
        return nullptr;
    const SaExport* entry = saFindExport(table_, wanted.c_str());
    return entry ? reinterpret_cast<SaProcedure>(entry->address) : nullptr;
}

void ModuleHost::setFace(window::Backend* face) {
    link().setFace(reinterpret_cast<SaWindowBackend*>(face));
}

void ModuleHost::setLanguage(const std::string& code) {
    link().setLanguage(code.c_str());
}

void ModuleHost::start(const GlobalOptions& options) {
    // The host's today (--today, checked by main) is the module's too.
    link().setToday(options.today.empty() ? kNoDate : today());
    char message[512] = {};
    if (!link().openCompany(options.db.c_str(), message, sizeof message))
        throw HostError(message);
    errors_ = std::make_unique<ErrorClass>();
    if (!options.ini.empty()) {
        try {
            settings_ = std::make_unique<IniClass>(options.ini);
        } catch (const SettingsError& error) {
            throw HostError(error.what());
        }
    }
    auto init = reinterpret_cast<SaInitProc>(saFindExport(table_, "SA_INIT")->address);
    init(reinterpret_cast<SaErrorManager*>(errors_.get()),
         reinterpret_cast<SaSettingsManager*>(settings_.get()));
    started_ = true;
}

bool ModuleHost::startProcedure(const std::string& name) {
    SaProcedure run = procedure(name);
    if (!run)
        return false;
    return startProcedureThread(exportName(name), [run] { run(); }) != 0;
}

void ModuleHost::closeDown() {
    if (closedDown_)
        return;
    closedDown_ = true;
    link().closeDown();
    waitForProcedureThreads();
}

void ModuleHost::runToEnd(const GlobalOptions& options, window::Backend& face,
                          const std::string& name) {
    if (!procedure(name))
        throw HostError("The module exports no procedure " + exportName(name));
    setFace(&face);
    setLanguage(options.lang);
    try {
        start(options);
        startProcedure(name);
        // A close-down at once would close the procedure's window before it
        // has done its work.
        waitForProcedureThreads();
        closeDown();
        kill();
    } catch (...) {
        setFace(nullptr);
        throw;
    }
    setFace(nullptr);
}

void ModuleHost::kill() {
    if (killed_ || !started_)
        return;
    killed_ = true;
    reinterpret_cast<SaProcedure>(saFindExport(table_, "SA_KILL")->address)();
}

}  // namespace sa::app
