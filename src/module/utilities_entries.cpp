/*
 * Exposes the two housekeeping utilities as exported entry points, each handing runProcedure its
 * body and a settings name built once, on the first call.
 */
#include "module/utilities_entries.h"

#include "utilities/reindex.h"
#include "utilities/reset_totals.h"
#include "utilities/texts.h"

SA_EXPORTED void WIN_RESETTOTALS() {
    static const std::string name(sa::utilities::text::reset::kSettingsName);
    sa::module::runProcedure(name.c_str(), [] { sa::utilities::runResetTotals(); });
}

SA_EXPORTED void WIN_REINDEX() {
    static const std::string name(sa::utilities::text::reindex::kSettingsName);
    sa::module::runProcedure(name.c_str(), [] { sa::utilities::runReindex(); });
}
