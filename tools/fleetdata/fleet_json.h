// The reading commands' output forms, and JSON for scripts: every command's
// document is one object; texts of the fleet are CP437 shown as UTF-8 (the
// glyphs show and due print), escaped as JSON strings.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace fleetdata {

enum class OutputFormat { Text, Csv, Json };

// A command's output formed in one buffer and handed to the stream in blocks
// of about 64 KiB: one write a block instead of a stream call a piece.
struct OutputBlock {
  static constexpr std::size_t kSize = 64 * 1024;
  std::ostream& Out;
  std::string Text;
  explicit OutputBlock(std::ostream& out) : Out(out) { Text.reserve(kSize + kSize / 4); }
  // After each piece: writes the block once it is full.
  void Pass() {
    if (Text.size() >= kSize) Write();
  }
  // At the end, and before anything else is written to Out.
  void Write() {
    Out.write(Text.data(), static_cast<std::streamsize>(Text.size()));
    Text.clear();
  }
};

// A JSON string of UTF-8 text, quotes included: the quote, the backslash
// and every control character escaped.
std::string JsonString(std::string_view utf8);
// The same for CP437 bytes of the fleet.
std::string JsonCp437(std::string_view cp437);
// Both appended to out, for output formed in one buffer.
void AppendJsonString(std::string& out, std::string_view utf8);
void AppendJsonCp437(std::string& out, std::string_view cp437);
// A number, or null for nothing.
std::string JsonNumber(std::optional<int> value);

}  // namespace fleetdata
