// The record of the current window, the table of framed windows and the
// stack of saved screens.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/console.h"
#include "support/len_string.h"

namespace screen {

struct WindowBoundsRecord {
  std::uint8_t Left, Top, Right, Bottom, Width, Height;
};

struct WindowSlot {
  std::uint8_t Left, Top, Right, Bottom;
  std::uint8_t FrameKind;
  std::uint8_t Foreground, Background;
  std::uint8_t InnerColumn, InnerRow;
  support::LenString<79> Title, Footer;
};

inline constexpr int kStackCapacity = 25;
inline constexpr int kWindowSlots = 25;

struct SavedCursor {
  std::uint8_t Column, Row;
};

struct ScreenStackRecord {
  std::uint8_t Count;
  // Entries 1..25 live at index 0..24.
  std::array<std::unique_ptr<console::ScreenImage>, kStackCapacity> Images;
  std::array<SavedCursor, kStackCapacity> SavedCursors;
};

struct WindowState {
  WindowBoundsRecord WindowBounds;
  std::array<WindowSlot, kWindowSlots> WindowTable;  // slot k at index k - 1
  std::array<bool, kWindowSlots> WindowOpen;
  ScreenStackRecord ScreenStack;
  // Test hook: while set, HeapHolds finds no free block of any size, so the
  // heap-short stop can be reached without exhausting real memory.
  bool SimulateHeapShortage;
};
extern WindowState& windowState;
inline WindowBoundsRecord& WindowBounds = windowState.WindowBounds;
inline ScreenStackRecord& ScreenStack = windowState.ScreenStack;

void SetWindow(int left, int top, int right, int bottom);
void FullScreenWindow();
void GetWindowAndCursor(std::uint8_t& left, std::uint8_t& top, std::uint8_t& right,
                        std::uint8_t& bottom, std::uint8_t& column, std::uint8_t& row);
void SetWindowAndCursor(int left, int top, int right, int bottom, int column, int row);
void SaveScreenTo(console::ScreenImage& image);
void RestoreScreenFrom(const console::ScreenImage& image, bool reset_window);
void PushScreen();
void PopScreen();
void EnsureHeap(std::int32_t size);
// Whether a block of size bytes can be had now (tried and given back).
bool HeapHolds(std::int32_t size);
void OpenFramedWindow(int slot, int left, int top, int right, int bottom, int kind,
                      std::uint8_t foreground, std::uint8_t background, std::string_view title,
                      std::string_view footer);
void InitWindows();

}  // namespace screen
