/*
 * Runs a procedure's body and turns an exception of any type into a reported error, a cancelled
 * response and false.
 */
#include "module/procedure_entry.h"

#include <exception>
#include <string>

#include "platform/core/error.h"
#include "platform/core/threads.h"

namespace sa::module {

bool runProcedure(const char* settingsName, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        if (ErrorClass* errors = currentErrors()) {
            errors->setProcedureName(settingsName);
            errors->message("Error", error.what());
            errors->clearProcedureName();
        }
    } catch (...) {
        if (ErrorClass* errors = currentErrors()) {
            errors->setProcedureName(settingsName);
            errors->message("Error", "The procedure ended by an unknown error.");
            errors->clearProcedureName();
        }
    }
    // Reached after either handler, also where no error manager is current and nothing was
    // reported; a body that returns normally keeps the response it set.
    globalResponse() = Response::RequestCancelled;
    return false;
}

}  // namespace sa::module
