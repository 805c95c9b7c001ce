#pragma once
// The report generators write through the one output writer of the system.
#include "platform/core/output_file.h"

namespace sa::report {

using sa::OutputFile;
using sa::OutputFolder;
using sa::parentFolder;

}  // namespace sa::report
