// Placeholder body until this module is written.
#include "screen/windows.h"
namespace screen {
WindowState windowState{};
void SetWindow(int, int, int, int) {}
void FullScreenWindow() {}
void GetWindowAndCursor(std::uint8_t&, std::uint8_t&, std::uint8_t&, std::uint8_t&, std::uint8_t&, std::uint8_t&) {}
void SetWindowAndCursor(int, int, int, int, int, int) {}
void SaveScreenTo(console::ScreenImage&) {}
void RestoreScreenFrom(const console::ScreenImage&, bool) {}
void PushScreen() {}
void PopScreen() {}
void EnsureHeap(std::int32_t) {}
bool HeapHolds(std::int32_t) { return true; }
void OpenFramedWindow(int, int, int, int, int, int, std::uint8_t, std::uint8_t, std::string_view, std::string_view) {}
void InitWindows() {}
}  // namespace screen
