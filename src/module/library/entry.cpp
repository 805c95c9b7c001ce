// libsa.so is the module layer taken in whole; this unit only anchors the
// shared object so that the linker has a source of its own to start from.
#include "module/export_table.h"
