// Placeholder body until this module is written.
#include "scan/report.h"
namespace scan {
void PrintReportHeader() {}
void PrintReportLine() {}
}  // namespace scan
