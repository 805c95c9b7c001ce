// libsa.so is the module layer taken in whole; this unit runs its load and
// unload. It lives only in the shared object, so that tests linking the
// module layer statically do not load a second module into themselves.
#include "module/export_table.h"
#include "module/lifecycle.h"

namespace {

struct ModuleLifetime {
    ModuleLifetime() { sa::module::load(); }
    ~ModuleLifetime() { sa::module::unload(); }
};

const ModuleLifetime gLifetime;

}  // namespace
