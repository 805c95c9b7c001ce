#pragma once
// The module's export table: what a host finds after dlopen("libsa.so").
// Ordinals follow the suite's table; a procedure not built yet has no entry.
// Beside the procedures, the table carries the host link: how the host hands
// the module its face (the window back-end) and its language, and how it
// closes the module's procedures down before SA_KILL.
#include <cstddef>
#include <cstdint>

extern "C" {

struct SaErrorManager;     // opaque for the host: an sa::ErrorClass
struct SaSettingsManager;  // opaque for the host: an sa::IniClass
struct SaWindowBackend;    // opaque for the host: an sa::window::Backend

using SaInitProc = void (*)(SaErrorManager* errors, SaSettingsManager* settings);
using SaProcedure = void (*)();

struct SaExport {
    int ordinal;
    const char* name;  // the suite's name with ':' written as '_'
    void* address;     // SaInitProc for SA_INIT, SaProcedure otherwise
};

struct SaHostLink {
    // Every window the module opens from now on shows on this face; null
    // goes back to the batch face with nothing preset. The face must live
    // until SA_KILL has returned. Call before the first procedure.
    void (*setFace)(SaWindowBackend* face);
    // The language of the texts shown ("" or null: as written).
    void (*setLanguage)(const char* code);
    // The day number taken as today (file names, run dates); 0: the clock.
    void (*setToday)(std::int32_t day);
    // Makes `path` the module's company (its procedures' data and the
    // translations). 1 on success; 0 with the reason in `message` (cut to
    // `size`), naming the path.
    int (*openCompany)(const char* path, char* message, std::size_t size);
    // Tells every open window that the host closes down (a window that
    // cannot close now sets WE::MustClose and carries on), then waits until
    // every procedure thread the module started has returned.
    void (*closeDown)();
    // Procedure threads the module started that are still running.
    std::size_t (*runningThreads)();
    // The session-end hooks: may the session end (always 1), and its end.
    int (*okToEndSession)();
    void (*endSession)();
    // For hosts and tests that check the module's state: the current
    // managers and the calls SA_INIT and SA_KILL made, one per line
    // ("ALLFILES:INIT errors=host settings=own", ...).
    SaErrorManager* (*currentErrors)();
    SaSettingsManager* (*currentSettings)();
    const char* (*lifecycleLog)();
    // Checks the company's stored analysis of the year `year` ("YYYYMM";
    // null or "": the control record's year) against its posted invoices,
    // after openCompany. Each line of the report goes to `line` (`error` 0),
    // or why there is none (`error` 1); `all` lists every difference, else
    // the ten largest. 0 when everything agrees, 1 when anything differs or
    // the company cannot be checked, 2 for a year that is not YYYYMM.
    int (*verify)(const char* year, int all,
                  void (*line)(void* context, int error, const char* text), void* context);
};

struct SaExportTable {
    int version;  // of this layout: 4
    std::size_t count;
    const SaExport* entries;
    const SaHostLink* host;
};

// The symbol a host looks up; the table lives as long as the library.
extern const SaExportTable SA_EXPORT_TABLE;

// Looks an entry up by name; null when the table has none of that name.
inline const SaExport* saFindExport(const SaExportTable* table, const char* name) {
    for (std::size_t i = 0; i < table->count; ++i) {
        const char* a = table->entries[i].name;
        const char* b = name;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        if (*a == *b)
            return &table->entries[i];
    }
    return nullptr;
}
}
