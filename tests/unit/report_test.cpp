// The printed report: its bytes exactly, one print statement per line, and
// the stop when the printer refuses them.
#include "scan/report.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "scan/fleet_files.h"
#include "scan/overdue.h"
#include "support/fake_terminal.h"

namespace {

TEST(ReportTest, HeaderIsSixLinesWithTodaysDateAtPrinting) {
  fake::FakeConsole term;
  term.SetDate(5, 3, 2024);
  term.SetDate(7, 11, 2025);  // the date in force when the header is printed
  scan::PrintReportHeader();
  EXPECT_EQ(term.Printed(),
            "                           D E V E R U - D O D U\r\n"
            "                  Z  I  D  O  V  U  Z  E  V  A  V  A  Z \r\n"
            "\r\n"
            "  Ausdruck vom: 07.11.2025\r\n"
            "  Bei folgenden Fahrzeugen ist ein Termin \x81" "berschritten\r\n"
            "\r\n");
  EXPECT_EQ(term.Writes(), 6);
}

TEST(ReportTest, LineRightAlignsNameAndLabelAndKeepsLongValuesWhole) {
  struct Case {
    const char* vehicle;
    const char* label;
    std::string line;
  };
  const Case cases[] = {
      {"HH-AB 12", "Asu",
       " HH-AB 12    Datum f\x81r           Asu   \x81" "berschritten\r\n"},
      {"", "", "             Datum f\x81r                 \x81" "berschritten\r\n"},
      {"B1", "Reifenwechsel",
       "       B1    Datum f\x81r Reifenwechsel   \x81" "berschritten\r\n"},
      {"B1", "Feuerloescher-Pruefung",
       "       B1    Datum f\x81r Feuerloescher-Pruefung   \x81" "berschritten\r\n"},
  };
  std::string fitting;  // what the first case printed
  for (const Case& c : cases) {
    fake::FakeConsole term;
    scan::CurrentVehicle.Assign(c.vehicle);
    scan::ItemLabel.Assign(c.label);
    scan::PrintReportLine();
    EXPECT_EQ(term.Printed(), c.line) << c.vehicle << "/" << c.label;
    EXPECT_EQ(term.Writes(), 1);
    if (&c == &cases[0]) fitting = term.Printed();
  }
  // With fields that fit, "\x81" "berschritten" ends in column 52.
  EXPECT_EQ(fitting.size(), 52u + 2u);
}

TEST(ReportTest, RefusedLineIsDeviceWriteFault) {
  fake::FakeConsole term;
  term.FailPrinterWrites(true);
  scan::CurrentVehicle.Assign("B1");
  scan::ItemLabel.Assign("Asu");
  EXPECT_EQ(fake::RunUntilStop([] { scan::PrintReportLine(); }), 160);
  EXPECT_EQ(term.Text(1, 1, 21), "Runtime error 160 at ");
  EXPECT_TRUE(term.Finished());
}

}  // namespace
