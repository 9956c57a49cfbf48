// The printed report: a header once per run, one line per item.
#pragma once

namespace scan {

void PrintReportHeader();
void PrintReportLine();

}  // namespace scan
