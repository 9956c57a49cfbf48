// The ITEM argument of set: an item's number, or its label in any letter
// case and with umlauts also written out ("Tüv", "TÜV", "tuev"), the fixed
// labels and the vehicle's own user labels alike.
#pragma once

#include <string>
#include <string_view>

#include "scan/fleet_files.h"

namespace fleetdata {

// The number of the one item that text names, or 0 with error saying why
// (no item or several answer to it) and naming the choices. record holds
// the vehicle's user labels; without it only the fixed labels answer and
// unavailable says why the others could not be read.
int FindItemByLabel(std::string_view text, const scan::DeadlineRecord* record,
                    std::string_view unavailable, std::string& error);

// A text as labels are compared: letters in lower case, ä ö ü ß as ae oe ue ss.
std::string FoldedLabel(std::string_view utf8);

}  // namespace fleetdata
