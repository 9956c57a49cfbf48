#include "support/fake_terminal.h"

#include <algorithm>

#include "console/files/clock.h"
#include "console/console.h"
#include "console/terminal/key_decoder.h"
#include "console/printer/printer.h"
#include "console/program_stop.h"
#include "scan/driver.h"

namespace fake {

FakeConsole::FakeConsole() {
  scan::ZeroFillProgramState();
  console::SetProgramName(scan::kProgramName);
  console::SetFixedDate(console::Date{5, 3, 2024});
  console::InstallDevice(this);
  console::InstallPrinterBackend(this);
  console::OpenPrinter();
  console::SetUpConsole();
}

FakeConsole::~FakeConsole() {
  if (console::InstalledDevice() == this) console::InstallDevice(nullptr);
  console::InstallPrinterBackend(nullptr);
  console::SetFixedDate(std::nullopt);
}

void FakeConsole::Type(std::string_view terminal_bytes) {
  // One burst of bytes, then a quiet spell, as a person typing one key.
  console::KeyDecoder decoder(true);
  for (const char ch : terminal_bytes) decoder.Feed(static_cast<std::uint8_t>(ch));
  decoder.Elapse(console::KeyDecoder::kEscapeTimeoutMs);
  console::KeyEvent event{};
  while (decoder.Poll(event)) keys_.push_back(event);
}

void FakeConsole::TypeKey(std::uint8_t code, std::uint8_t scan) {
  keys_.push_back({console::KeyEvent::Kind::kKey, {code, scan}, 0});
}

void FakeConsole::TypeBreak() { keys_.push_back({console::KeyEvent::Kind::kBreak, {0, 0}, 0}); }

void FakeConsole::SetColourDisplay(bool colour) { colour_ = colour; }

void FakeConsole::SetDate(int day, int month, int year) {
  console::SetFixedDate(console::Date{day, month, year});
}

void FakeConsole::SetPrinterStatus(std::vector<std::uint8_t> statuses) {
  statuses_ = std::move(statuses);
  next_status_ = 0;
}

void FakeConsole::FailPrinterWrites(bool fail) { fail_writes_ = fail; }

std::uint8_t FakeConsole::Char(int column, int row) const {
  return console::CellChar(column, row);
}

std::uint8_t FakeConsole::Attr(int column, int row) const {
  return console::CellAttribute(column, row);
}

std::string FakeConsole::Text(int column, int row, int length) const {
  std::string text;
  for (int c = column; c < column + length && c <= console::kColumns; ++c) {
    text.push_back(static_cast<char>(console::CellChar(c, row)));
  }
  return text;
}

std::string FakeConsole::RowText(int row) const { return Text(1, row, console::kColumns); }

bool FakeConsole::CursorShown() const { return !console::CursorHidden(); }

void FakeConsole::Show(const console::ScreenImage&, int, int, bool cursor_visible) {
  ++shows_;
  shown_cursor_visible_ = cursor_visible;
}

console::KeyEvent FakeConsole::ReadKey() {
  if (on_key_read) on_key_read();
  if (keys_.empty()) return {console::KeyEvent::Kind::kEndOfInput, {0, 0}, 0};
  const console::KeyEvent event = keys_.front();
  keys_.pop_front();
  return event;
}

void FakeConsole::StartTone(unsigned) { ++tones_; }
void FakeConsole::StopTone() {}
void FakeConsole::Pause(unsigned milliseconds) { paused_ms_ += milliseconds; }

std::uint8_t FakeConsole::Status() {
  ++status_queries_;
  if (statuses_.empty()) return console::kPrinterSelected | console::kPrinterNotBusy;
  const std::uint8_t status = statuses_[std::min(next_status_, statuses_.size() - 1)];
  ++next_status_;
  return status;
}

bool FakeConsole::Write(std::string_view bytes, std::string& error) {
  ++writes_;
  if (fail_writes_) {
    error = "printer refused the data";
    return false;
  }
  printed_.append(bytes);
  return true;
}

int RunUntilStop(const std::function<void()>& body) {
  try {
    body();
  } catch (const console::ProgramStop& stop) {
    return stop.exit_code;
  }
  return -1;
}

}  // namespace fake
