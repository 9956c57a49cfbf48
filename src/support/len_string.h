// A text with a length byte and a fixed capacity, as the fleet files and the
// screens store it. Storing a longer text keeps its first Capacity bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace support {

// Byte-wise comparison as unsigned codes; a prefix is the smaller text.
inline int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

template <std::size_t Capacity>
class LenString {
  static_assert(Capacity >= 1 && Capacity <= 255);

 public:
  static constexpr std::size_t kCapacity = Capacity;

  LenString() = default;
  LenString(std::string_view text) { Assign(text); }  // NOLINT: implicit, like a string
  LenString(const char* text) : LenString(std::string_view(text)) {}  // NOLINT

  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    // A text that fills the capacity, as a due date does, in one copy of
    // fixed size (a move: the text may be part of this one).
    if (length_ == Capacity) {
      std::memmove(chars_.data(), text.data(), Capacity);
    } else {
      std::copy_n(text.data(), length_, chars_.data());
    }
  }
  // From the stored form, a length byte and then Capacity characters, in
  // one copy of fixed size: the scan decodes thirteen fields per vehicle. A
  // length above the capacity counts as the capacity; the characters past
  // the length come along but are never counted.
  void AssignStored(const std::uint8_t* stored) {
    length_ = static_cast<std::uint8_t>(std::min<std::size_t>(stored[0], Capacity));
    std::memcpy(chars_.data(), stored + 1, Capacity);
  }
  // Copied in with the rest of its stored record, whose layout is this
  // one's: the length counts as in AssignStored.
  void KeepStoredLength() { length_ = std::min<std::uint8_t>(length_, Capacity); }
  LenString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }

  // The length never exceeds the capacity; saying so lets the compiler see
  // that a copy out of a short string stays inside it.
  std::string_view View() const { return {chars_.data(), std::min<std::size_t>(length_, Capacity)}; }
  std::string Str() const { return std::string(View()); }
  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  unsigned char operator[](std::size_t i) const { return static_cast<unsigned char>(chars_[i]); }

  // Appends as much of text as still fits.
  void Append(std::string_view text) {
    const std::size_t n = std::min(text.size(), Capacity - length_);
    std::copy_n(text.data(), n, chars_.data() + length_);
    length_ = static_cast<std::uint8_t>(length_ + n);
  }

  friend bool operator==(const LenString& a, const LenString& b) { return a.View() == b.View(); }
  friend bool operator==(const LenString& a, std::string_view b) { return a.View() == b; }

 private:
  std::uint8_t length_ = 0;
  std::array<char, Capacity> chars_{};
};

// Texts handed to the toolkit are worked on as copies of this capacity.
using Text79 = LenString<79>;

}  // namespace support
