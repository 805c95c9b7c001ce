/*
 * Gives a host one table of plain C data and function pointers onto the module's C++ side. The
 * host link's functions turn null strings into empty ones, cast the opaque handles to the module's
 * own types and forward the calls, while the entries are copied from the procedure rows. A host
 * opens a company before it runs what needs the data, and closes the module down before SA_KILL.
 */
#include "module/export_table.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "data/company.h"
#include "module/data_translations.h"
#include "module/lifecycle.h"
#include "module/procedure_entry.h"
#include "module/procedures.h"
#include "platform/core/date.h"
#include "platform/core/threads.h"
#include "platform/core/translation.h"
#include "platform/window/backend.h"
#include "update/verify_run.h"

namespace {

void setFace(SaWindowBackend* face) {
    sa::window::setBackend(reinterpret_cast<sa::window::Backend*>(face));
}

void setLanguage(const char* code) {
    sa::setTranslationLanguage(code ? code : "");
}

void setToday(std::int32_t day) {
    sa::setToday(day == sa::kNoDate ? std::nullopt : std::optional<sa::DayNumber>(day));
}

int openCompany(const char* path, char* message, std::size_t size) {
    try {
        // A failed open throws past the next line, so the translation source set earlier stays in
        // place.
        sa::data::openCompany(path ? path : "");
        sa::setTranslationSource(std::make_shared<sa::module::DataTranslationSource>());
        return 1;
    } catch (const std::exception& error) {
        if (message && size > 0)
            std::snprintf(message, size, "%s", error.what());
        return 0;
    }
}

void closeDownModule() {
    // The wait comes last: a procedure whose window has not been told to close could hold it up.
    sa::closeDown().requested.store(true);
    sa::window::backend().closeDown();
    sa::waitForProcedureThreads();
}

std::size_t runningThreads() {
    return sa::runningProcedureThreads();
}

// The session may always end; the module keeps nothing that its end would lose.
int okToEndSession() {
    return 1;
}
void endSession() {}

SaErrorManager* currentErrors() {
    return reinterpret_cast<SaErrorManager*>(sa::currentErrors());
}

SaSettingsManager* currentSettings() {
    return reinterpret_cast<SaSettingsManager*>(sa::currentSettings());
}

const char* lifecycleLog() {
    // Each thread keeps its own copy, so the pointer stays good until the same thread asks again.
    static thread_local std::string copy;
    copy = sa::module::lifecycleLog();
    return copy.c_str();
}

int run(const char* name, SaRunOutcome* outcome) {
    const sa::module::Procedure* procedure = sa::module::findProcedure(name ? name : "");
    if (!procedure)
        return 0;
    sa::module::RunOutcome result = sa::module::runToOutcome(*procedure);
    if (outcome)
        sa::module::copyOutcome(result, *outcome);
    return 1;
}

std::size_t languages(char* out, std::size_t size) {
    const auto known = sa::module::translationLanguages();
    std::size_t used = 0;
    if (out && size > 0)
        out[0] = '\0';
    for (const auto& language : known) {
        // Needs room for the name, its newline and the closing zero: with size 8, de and fr fill
        // 6, and a third two-letter code would need 10. It is left out, yet the count returned is
        // 3.
        if (!out || used + language.size() + 2 > size)
            break;
        std::memcpy(out + used, language.data(), language.size());
        used += language.size();
        out[used++] = '\n';
        out[used] = '\0';
    }
    return known.size();
}

int verify(const char* year, int all, void (*line)(void*, int, const char*), void* context) {
    return sa::update::runVerify(
        {year ? year : "", all != 0},
        [&](bool error, const std::string& text) { line(context, error ? 1 : 0, text.c_str()); });
}

// Filled by position, so the order must follow the members of SaHostLink.
const SaHostLink kHostLink = {setFace,         setLanguage,   setToday,        openCompany,
                              closeDownModule, run,           runningThreads,  okToEndSession,
                              endSession,      currentErrors, currentSettings, lifecycleLog,
                              languages,       verify};

const std::vector<SaExport>& entries() {
    static const std::vector<SaExport> all = [] {
        std::vector<SaExport> list;
        for (const auto& row : sa::module::procedures()) {
            // The entries borrow the rows' pointers, and the list does not change once built, so
            // the exported table can point into it.
            list.push_back({row.ordinal, row.name, reinterpret_cast<void*>(row.address), row.kind,
                            row.batchName, row.criteria});
        }
        return list;
    }();
    return all;
}

}  // namespace

// Filled when the library loads, before a host can look it up.
SA_EXPORTED const SaExportTable SA_EXPORT_TABLE = {kSaExportTableVersion, entries().size(),
                                                   entries().data(), &kHostLink};
