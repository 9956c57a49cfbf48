/*
 * Makes typed text printable in a message by copying it byte by byte: control bytes become \xNN,
 * and bytes from 0x80 up pass only when the whole text converts to CP437.
 */
#include "fleetdata/command_input.h"

#include "fleetdata/fleet_writer.h"

namespace fleetdata {

std::string ShownInput(std::string_view text) {
  constexpr std::size_t kShown = 40;
  const bool characters = Utf8ToCp437(text).has_value();
  // The cut counts bytes, not characters, and the loop below may shorten it further.
  std::string_view cut = text.substr(0, kShown);
  // Not inside a character: continuation bytes are 10xxxxxx.
  while (cut.size() < text.size() && !cut.empty() &&
         (static_cast<unsigned char>(text[cut.size()]) & 0xC0) == 0x80) {
    cut.remove_suffix(1);
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : cut) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !characters)) {
      shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown + (cut.size() < text.size() ? "\xE2\x80\xA6" : "");
}

std::string QuotedInput(std::string_view text) { return "\"" + ShownInput(text) + "\""; }

}  // namespace fleetdata
