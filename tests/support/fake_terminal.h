// A terminal, printer and clock in memory, for tests without a terminal.
// Constructing a FakeConsole zero-fills every module's state and installs
// the fakes; the test then runs toolkit or scan code and inspects the cells,
// the printed bytes and what was asked of the printer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/device.h"
#include "console/printer/printer.h"

namespace fake {

class FakeConsole final : public console::Device, public console::PrinterBackend {
 public:
  // Colour display, date 05.03.2024, a ready printer, no keys. Installs
  // itself and runs console::SetUpConsole.
  FakeConsole();
  ~FakeConsole() override;
  FakeConsole(const FakeConsole&) = delete;
  FakeConsole& operator=(const FakeConsole&) = delete;

  // Input. Bytes go through the same decoder as a real terminal's; keys in
  // the PC form are queued as they are. When the queue is empty a read sees
  // the end of input, which the console turns into a break stop (255).
  void Type(std::string_view terminal_bytes);
  void TypeKey(std::uint8_t code, std::uint8_t scan = 0);
  void TypeBreak();
  // Called at every key read, before the key is taken (e.g. to make the
  // printer ready while a dialog waits).
  std::function<void()> on_key_read;

  // Settings; the display kind must be chosen before anything asks for it.
  void SetColourDisplay(bool colour);
  void SetDate(int day, int month, int year);
  // Each status query takes the next byte; the last one repeats.
  void SetPrinterStatus(std::vector<std::uint8_t> statuses);
  void FailPrinterWrites(bool fail);

  // Inspection, in absolute screen coordinates.
  std::uint8_t Char(int column, int row) const;
  std::uint8_t Attr(int column, int row) const;
  std::string Text(int column, int row, int length) const;  // CP437 bytes
  std::string RowText(int row) const;                         // 80 bytes
  bool CursorShown() const;
  int Tones() const { return tones_; }
  unsigned PausedMilliseconds() const { return paused_ms_; }
  int ShowCount() const { return shows_; }
  const std::string& Printed() const { return printed_; }
  int StatusQueries() const { return status_queries_; }
  int Writes() const { return writes_; }
  bool Finished() const { return finished_; }
  bool Restored() const { return restored_; }

  // Device
  void Show(const console::ScreenImage& cells, int cursor_column, int cursor_row,
            bool cursor_visible) override;
  console::KeyEvent ReadKey() override;
  void StartTone(unsigned hertz) override;
  void StopTone() override;
  void Pause(unsigned milliseconds) override;
  bool IsColour() override { return colour_; }
  // The clock stands still unless a test moves it.
  std::int64_t Milliseconds() override { return clock_ms_; }
  void AdvanceClock(std::int64_t milliseconds) { clock_ms_ += milliseconds; }
  bool BreakPending() override { return break_pending_; }
  int PendingTermination() override { return pending_signal_; }
  // A Ctrl-C or a terminating signal that arrives while the program runs.
  void SetBreakPending(bool pending) { break_pending_ = pending; }
  void SetPendingTermination(int signal) { pending_signal_ = signal; }
  void Restore() override { restored_ = true; }

  // PrinterBackend
  std::uint8_t Status() override;
  bool Write(std::string_view bytes, std::string& error) override;
  void Finish() override { finished_ = true; }

 private:
  std::deque<console::KeyEvent> keys_;
  bool colour_ = true;
  int tones_ = 0;
  unsigned paused_ms_ = 0;
  int shows_ = 0;
  std::int64_t clock_ms_ = 0;
  bool shown_cursor_visible_ = true;
  std::vector<std::uint8_t> statuses_;
  std::size_t next_status_ = 0;
  int status_queries_ = 0;
  bool fail_writes_ = false;
  std::string printed_;
  int writes_ = 0;
  bool finished_ = false;
  bool restored_ = false;
  bool break_pending_ = false;
  int pending_signal_ = 0;
};

// Runs body until the program stop and returns its exit code; -1 when body
// returns without stopping.
int RunUntilStop(const std::function<void()>& body);

}  // namespace fake
