// Placeholder body until this module is written.
#include "support/fake_terminal.h"
namespace fake {
FakeConsole::FakeConsole() = default;
FakeConsole::~FakeConsole() = default;
void FakeConsole::Type(std::string_view) {}
void FakeConsole::TypeKey(std::uint8_t, std::uint8_t) {}
void FakeConsole::TypeBreak() {}
void FakeConsole::SetColourDisplay(bool c) { colour_ = c; }
void FakeConsole::SetDate(int, int, int) {}
void FakeConsole::SetPrinterStatus(std::vector<std::uint8_t> s) { statuses_ = std::move(s); }
void FakeConsole::FailPrinterWrites(bool f) { fail_writes_ = f; }
std::uint8_t FakeConsole::Char(int, int) const { return 0; }
std::uint8_t FakeConsole::Attr(int, int) const { return 0; }
std::string FakeConsole::Text(int, int, int) const { return {}; }
std::string FakeConsole::RowText(int) const { return {}; }
bool FakeConsole::CursorShown() const { return shown_cursor_visible_; }
void FakeConsole::Show(const console::ScreenImage&, int, int, bool) {}
console::KeyEvent FakeConsole::ReadKey() { return {console::KeyEvent::Kind::kEndOfInput, {0, 0}, 0}; }
void FakeConsole::StartTone(unsigned) {}
void FakeConsole::StopTone() {}
void FakeConsole::Pause(unsigned) {}
std::uint8_t FakeConsole::Status() { return 0; }
bool FakeConsole::Write(std::string_view, std::string&) { return true; }
int RunUntilStop(const std::function<void()>&) { return -1; }
}  // namespace fake
