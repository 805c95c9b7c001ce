#pragma once
// The body of an exported procedure. A C entry point must not let an
// exception out into the host: one that would leave the procedure is
// reported through the current error manager under the procedure's name,
// and the procedure ends as cancelled (GLOBALRESPONSE).
//
//     bool ran = sa::module::runProcedure("Win_AnalysisUpdate", [] { AnalysisUpdate().run(); });
#include <functional>

#define SA_EXPORTED extern "C" __attribute__((visibility("default")))

namespace sa::module {

// False when an exception ended the body.
bool runProcedure(const char* settingsName, const std::function<void()>& body);

}  // namespace sa::module
