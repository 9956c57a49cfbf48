// Placeholder body until this module is written.
#include "console/console.h"
#include "console/device.h"
namespace console {
ConsoleState consoleState{};
namespace { Device* device = nullptr; }
void ResetConsoleState() { consoleState = ConsoleState{}; }
void InstallDevice(Device* d) { device = d; }
Device* InstalledDevice() { return device; }
void SetUpConsole() {}
void DefineWindow(int, int, int, int) {}
void ClearWindow() {}
void MoveCursor(int, int) {}
int CursorColumn() { return 1; }
int CursorRow() { return 1; }
Window CurrentWindow() { return {1, 1, kColumns, kRows}; }
void SetForeground(std::uint8_t) {}
void SetBackground(std::uint8_t) {}
void RestoreStartAttribute() {}
std::uint8_t TextAttribute() { return 0; }
void WriteText(std::string_view) {}
void WriteChar(std::uint8_t) {}
void WriteLineEnd() {}
std::uint8_t ReadRawKey() { return 0; }
void StartTone(unsigned) {}
void StopTone() {}
void Pause(unsigned) {}
void ReadScreenImage(ScreenImage&) {}
void WriteScreenImage(const ScreenImage&) {}
std::uint8_t CellChar(int, int) { return 0; }
std::uint8_t CellAttribute(int, int) { return 0; }
bool IsColourDisplay() { return true; }
CursorShape GetCursorShape() { return {6, 7}; }
void SetCursorShape(CursorShape) {}
bool CursorHidden() { return false; }
void Flush() {}
}  // namespace console
