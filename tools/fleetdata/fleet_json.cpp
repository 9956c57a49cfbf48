/*
 * Forms JSON strings and numbers; the functions returning a string wrap the appending ones, which
 * write into a buffer the caller shares between pieces.
 */
#include "fleetdata/fleet_json.h"

#include "fleetdata/fleet_writer.h"

namespace fleetdata {

std::string JsonString(std::string_view utf8) {
  std::string out;
  AppendJsonString(out, utf8);
  return out;
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : utf8) {
    // Unsigned, because a negative char would pass the test below 0x20 and break up UTF-8
    // sequences.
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
  out += '"';
}

std::string JsonCp437(std::string_view cp437) {
  std::string out;
  AppendJsonCp437(out, cp437);
  return out;
}

void AppendJsonCp437(std::string& out, std::string_view cp437) {
  // The glyphs hold no control character; only the quote and the backslash
  // need escaping.
  out += '"';
  for (const char c : cp437) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      AppendGlyphs(out, std::string_view(&c, 1));
    }
  }
  out += '"';
}

std::string JsonNumber(std::optional<int> value) {
  return value ? std::to_string(*value) : std::string("null");
}

}  // namespace fleetdata
