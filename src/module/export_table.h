#pragma once
// The module's export table: what a host finds after dlopen("libsa.so").
// Ordinals follow the suite's table; a procedure not built yet has no entry.
#include <cstddef>

extern "C" {

struct SaErrorManager;     // opaque for the host: an sa::ErrorClass
struct SaSettingsManager;  // opaque for the host: an sa::IniClass

using SaInitProc = void (*)(SaErrorManager* errors, SaSettingsManager* settings);
using SaProcedure = void (*)();

struct SaExport {
    int ordinal;
    const char* name;  // the suite's name with ':' written as '_'
    void* address;     // SaInitProc for SA_INIT, SaProcedure otherwise
};

struct SaExportTable {
    int version;  // of this layout
    std::size_t count;
    const SaExport* entries;
};

// The symbol a host looks up; the table lives as long as the library.
extern const SaExportTable SA_EXPORT_TABLE;
}
