#include "module/export_table.h"

// Procedures register here as they are built (ordinal, name, address).
static const SaExport kEntries[] = {
    {0, nullptr, nullptr},
};

extern "C" __attribute__((visibility("default"))) const SaExportTable SA_EXPORT_TABLE = {
    1, 0, kEntries};
