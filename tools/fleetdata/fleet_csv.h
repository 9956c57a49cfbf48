// The companion's CSV, both ways: `make` reads it, `export` writes it. One
// line per vehicle, the columns name and then, in the order of the items
// table, each item's label (user items) and date:
//   name,liability,tax,emission test,roadworthiness,service,
//   label 1,due 1,label 2,due 2,label 3,due 3,label 4,due 4
// make reads a CSV as a spreadsheet saves it: a header row in any words,
// "," ";" or tab between fields, blanks around fields, rows of only
// separators, dates as D.M.YYYY, YYYY-MM-DD or YYYY/MM/DD, and Windows-1252
// (Latin-1) where the input is not UTF-8.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/files/line_input.h"
#include "fleetdata/fleet_writer.h"

namespace fleetdata {

// A line longer than this is refused before it is read whole: a full line
// of the fourteen columns, quoted, in UTF-8, is well under a tenth of it.
inline constexpr std::size_t kMaxCsvLineBytes = 4096;

// A field as make reads it back: quoted when it holds "," ";" a tab or a
// quote, has blanks at its ends, or, as a line's first field, would make
// the line a comment or a blank line.
std::string CsvField(const std::string& text, bool first);
void AppendCsvField(std::string& out, std::string_view text, bool first);
// Text padded with blanks to width characters (not bytes), at least one.
std::string PadTo(const std::string& text, std::size_t width);

// The header line, without its line end, with separator between columns.
std::string CsvHeader(char separator = ',');

// The next line of make's input (at most kMaxCsvLineBytes), its end, or
// why there is none.
using CsvLines = std::function<console::LineRead(std::string& line, int& error_number)>;
// Each vehicle read, with its line's number; false refuses the input, with
// error.
using CsvVehicle = std::function<bool(const VehicleRow& row, int line, std::string& error)>;

// Reads make's CSV. Blank lines, lines starting with "#" and rows of only
// separators are skipped; so is a first row whose date fields hold text but
// no date (the header), named on notes. Fields may be quoted ("" for a
// quote); blanks outside quotes are trimmed. The separator is the one of
// "," ";" tab that the first line with any of them holds most often. Missing
// trailing fields are empty; a row with nothing after its name makes a
// vehicle without a deadline file. The first field refused refuses the
// whole input, with its line, field and text (escaped).
bool ReadCsv(const CsvLines& lines, const CsvVehicle& take, std::ostream& notes,
             std::string& error);
// The same from a stream into rows, notes dropped (tests and tools).
bool ParseCsv(std::istream& in, std::vector<VehicleRow>& rows, std::string& error);

// make: the CSV on input (a descriptor) into a new fleet folder. 0 written;
// 1 refused (a field, an input without a vehicle, a read error), nothing
// written.
int MakeFleet(const std::string& folder, int input, std::ostream& out, std::ostream& err);

struct ExportOptions {
  char Separator = ',';      // ',' ';' or '\t'
  bool ByteOrderMark = false;  // UTF-8's, for spreadsheets that look for it
  // Calendar dates as YYYY-MM-DD, which a spreadsheet in any locale reads as
  // the same day (one set to month first reads 01.05.2025 as January 5th).
  bool IsoDates = false;
};

// Writes the fleet of folder as make's CSV to out. Every byte of the fleet
// that make of this CSV would not write back as it is stored is named on
// err; where err names nothing, make of the output writes the list and the
// deadline files byte for byte as they are. 0 when every vehicle is in the
// CSV, 1 when there is no vehicle list or a deadline file could not be read.
int ExportFleet(const std::string& folder, std::ostream& out, std::ostream& err,
                const ExportOptions& options = {});

}  // namespace fleetdata
