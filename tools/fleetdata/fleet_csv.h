// The companion's CSV, both ways: `make` reads it, `export` writes it. One
// line per vehicle, UTF-8, the columns name and then, in the order of the
// items table, each item's label (user items) and date:
//   name,liability,tax,emission test,roadworthiness,service,
//   label 1,due 1,label 2,due 2,label 3,due 3,label 4,due 4
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "fleetdata/fleet_writer.h"

namespace fleetdata {

// A field as make reads it back: quoted when it holds "," ";" or a quote,
// has blanks at its ends, or, as a line's first field, would make the line
// a comment or a blank line.
std::string CsvField(const std::string& text, bool first);
// Text padded with blanks to width characters (not bytes), at least one.
std::string PadTo(const std::string& text, std::size_t width);

// The header line, without its line end.
std::string CsvHeader();

// Reads make's CSV. Missing trailing fields are empty; a line holding the
// name alone makes a vehicle without a deadline file. Fields may be quoted
// ("" for a quote). Blank lines and lines starting with "#" are skipped, and
// so is a first line whose first field is "name". A UTF-8 byte-order mark
// is skipped; a first line with ";" and no "," makes ";" the separator, as
// spreadsheets with a decimal comma write it. Every field is checked; the
// first one refused refuses the whole input, with its line, field and text.
bool ParseCsv(std::istream& in, std::vector<VehicleRow>& rows, std::string& error);

// Writes the fleet of folder as make's CSV to out, notes on what the CSV
// cannot carry to err. 0 when every vehicle is in the CSV as it is stored
// (apart from those notes), 1 when there is no vehicle list or a vehicle's
// deadline file could not be read.
int ExportFleet(const std::string& folder, std::ostream& out, std::ostream& err);

}  // namespace fleetdata
