#include "fleetdata/fleet_json.h"

#include "fleetdata/fleet_writer.h"

namespace fleetdata {

std::string JsonString(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonCp437(std::string_view cp437) { return JsonString(Cp437ToGlyphs(cp437)); }

std::string JsonNumber(std::optional<int> value) {
  return value ? std::to_string(*value) : std::string("null");
}

}  // namespace fleetdata
