// The reading commands' output forms, and JSON for scripts: every command's
// document is one object; texts of the fleet are CP437 shown as UTF-8 (the
// glyphs show and due print), escaped as JSON strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fleetdata {

enum class OutputFormat { Text, Csv, Json };

// A JSON string of UTF-8 text, quotes included: the quote, the backslash
// and every control character escaped.
std::string JsonString(std::string_view utf8);
// The same for CP437 bytes of the fleet.
std::string JsonCp437(std::string_view cp437);
// A number, or null for nothing.
std::string JsonNumber(std::optional<int> value);

}  // namespace fleetdata
