#include "scan/report.h"

#include <string>
#include <string_view>

#include "console/printer/printer.h"
#include "scan/fleet_files.h"
#include "scan/overdue.h"
#include "support/conversions.h"

namespace scan {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// One print statement: the text and its line end, handed over together.
void PrintLine(std::string text) {
  text += kLineEnd;
  console::PrinterWrite(text);
}

// Blanks in front up to width; a longer value is kept whole.
std::string RightAligned(std::string_view value, std::size_t width) {
  std::string field;
  if (value.size() < width) field.assign(width - value.size(), ' ');
  field += value;
  return field;
}

}  // namespace

void PrintReportHeader() {
  PrintLine("                           D E V E R U - D O D U");
  PrintLine("                  Z  I  D  O  V  U  Z  E  V  A  V  A  Z ");
  PrintLine("");
  PrintLine("  Ausdruck vom: " + support::TodayText().Str());
  PrintLine("  Bei folgenden Fahrzeugen ist ein Termin \x81" "berschritten");
  PrintLine("");
}

void PrintReportLine() {
  std::string line = RightAligned(CurrentVehicle.View(), 9);
  line += "    Datum f\x81r ";
  line += RightAligned(ItemLabel.View(), 13);
  line += "   \x81" "berschritten";
  PrintLine(line);
}

}  // namespace scan
