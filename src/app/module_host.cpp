#include "app/module_host.h"

#include <dlfcn.h>

#include <algorithm>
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
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    const auto here = self.parent_path();
    // Installed beside sa's own folder, or in the build tree's lib folder.
    for (const auto& candidate :
         {here / SA_MODULE_RELATIVE / "libsa.so", here / ".." / "lib" / "libsa.so"}) {
        if (std::filesystem::exists(candidate, ignored))
            return candidate.lexically_normal().string();
    }
    return (here / SA_MODULE_RELATIVE / "libsa.so").lexically_normal().string();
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
    // Lazily bound: a batch command calls a small part of what the module
    // links (no PDF, printing or mail for a CSV report), and it is linked
    // with every symbol defined, so nothing can be missing later.
    handle_ = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle_)
        throw HostError("Cannot load the module " + path + ": " + dlerror());
    table_ = static_cast<const SaExportTable*>(dlsym(handle_, "SA_EXPORT_TABLE"));
    if (!table_ || table_->version != kSaExportTableVersion || !table_->host) {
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
        // it was handed, so they must outlive it. A start that failed
        // before SA_INIT handed it none.
        if (void* still = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(still);
            if (started_) {
                (void)errors_.release();
                (void)settings_.release();
            }
        }
    }
}

std::vector<std::string> ModuleHost::procedures() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < table_->count; ++i) {
        if (table_->entries[i].kind != SA_KIND_ENTRY)
            names.push_back(table_->entries[i].name);
    }
    return names;
}

const SaExport* ModuleHost::find(const std::string& name, std::optional<SaKind> kind) const {
    const std::string wanted = exportName(name);
    for (std::size_t i = 0; i < table_->count; ++i) {
        const SaExport& entry = table_->entries[i];
        if (entry.kind == SA_KIND_ENTRY || (kind && entry.kind != *kind))
            continue;
        if (wanted == entry.name || (kind && entry.batchName && name == entry.batchName))
            return &entry;
    }
    return nullptr;
}

std::vector<const SaExport*> ModuleHost::ofKind(SaKind kind) const {
    std::vector<const SaExport*> found;
    for (std::size_t i = 0; i < table_->count; ++i) {
        if (table_->entries[i].kind == kind)
            found.push_back(&table_->entries[i]);
    }
    return found;
}

SaProcedure ModuleHost::procedure(const std::string& name) const {
    const SaExport* entry = find(name);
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
        // The default file lives in a folder of its own that may not exist yet.
        std::error_code ignored;
        const auto folder = std::filesystem::path(options.ini).parent_path();
        if (!folder.empty())
            std::filesystem::create_directories(folder, ignored);
        try {
            settings_ = std::make_unique<IniClass>(options.ini);
        } catch (const SettingsError& error) {
            throw HostError(error.what());
        }
    }
    if (!options.lang.empty())
        checkLanguage(options.lang);
    auto init = reinterpret_cast<SaInitProc>(saFindExport(table_, "SA_INIT")->address);
    init(reinterpret_cast<SaErrorManager*>(errors_.get()),
         reinterpret_cast<SaSettingsManager*>(settings_.get()));
    started_ = true;
}

std::vector<std::string> ModuleHost::knownLanguages() const {
    char listed[4096] = {};
    link().languages(listed, sizeof listed);
    std::vector<std::string> known;
    std::string all(listed);
    // A translation is begun by naming its language in the settings.
    if (settings_)
        all += "," + settings_->get("Global", "Languages").value_or("");
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = std::min(all.find_first_of(",\n", start), all.size());
        std::string code = all.substr(start, end - start);
        code.erase(0, code.find_first_not_of(' '));
        code.erase(code.find_last_not_of(' ') + 1);
        if (!code.empty() && std::find(known.begin(), known.end(), code) == known.end())
            known.push_back(code);
        start = end + 1;
    }
    return known;
}

void ModuleHost::checkLanguage(const std::string& code) const {
    const auto known = knownLanguages();
    if (std::find(known.begin(), known.end(), code) != known.end())
        return;
    std::string list;
    for (const auto& language : known)
        list += (list.empty() ? "" : ", ") + language;
    throw HostArgumentError("--lang " + code + ": the company holds no texts in that language (" +
                            (list.empty() ? std::string("it holds none") : "known: " + list) +
                            "); to begin a translation, add it to Languages= in the [Global] "
                            "section of the settings file");
}

void ModuleHost::openCompany(const std::string& path) {
    char message[512] = {};
    if (!link().openCompany(path.c_str(), message, sizeof message))
        throw HostError(message);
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

SaRunOutcome ModuleHost::runToEnd(const GlobalOptions& options, window::Backend& face,
                                  const std::string& name) {
    const SaExport* entry = find(name);
    if (!entry)
        throw HostError("The module exports no procedure " + exportName(name));
    SaRunOutcome outcome{};
    outcome.end = SA_RUN_FAILED;  // unless the run says otherwise
    const std::string exported = entry->name;
    setFace(&face);
    setLanguage(options.lang);
    try {
        start(options);
        if (startProcedureThread(exported, [this, exported, &outcome] {
                link().run(exported.c_str(), &outcome);
            }) == 0)
            throw HostError("No thread could be started for " + exported);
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
    return outcome;
}

void ModuleHost::kill() {
    if (killed_ || !started_)
        return;
    killed_ = true;
    reinterpret_cast<SaProcedure>(saFindExport(table_, "SA_KILL")->address)();
}

}  // namespace sa::app
