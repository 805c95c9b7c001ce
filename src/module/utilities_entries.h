#pragma once
// The housekeeping utilities as the export table lists them.
#include "module/procedure_entry.h"

SA_EXPORTED void WIN_RESETTOTALS();
SA_EXPORTED void WIN_REINDEX();
