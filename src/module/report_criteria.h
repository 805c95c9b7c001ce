#pragma once
// What the export table says of a report on the frame: the use variables
// its windows read, the batch options it takes and what each presets, its
// formats. Built once per report; lives as long as the library.
#include "module/export_table.h"
#include "reports/frame/report_frame.h"

namespace sa::module {

// `selection`: the run starts with the selection window (RPT:COLUMNS, RPT:ORDER).
const SaReportCriteria* reportCriteria(const reports::ReportSpec& spec, bool selection);

}  // namespace sa::module
