// Text typed on the command line as messages show it.
#pragma once

#include <string>
#include <string_view>

namespace fleetdata {

// The text with control bytes and bytes of no CP437 character as \xNN and
// a long text cut with "…", so that nothing typed can steer a terminal or
// flood it.
std::string ShownInput(std::string_view text);
// The same in quotes, as messages name a text.
std::string QuotedInput(std::string_view text);

}  // namespace fleetdata
