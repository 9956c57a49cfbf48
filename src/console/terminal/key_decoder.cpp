#include "console/terminal/key_decoder.h"

#include <array>
#include <optional>
#include <string_view>

#include "console/cp437.h"

namespace console {
namespace {

constexpr char kEsc = '\x1b';

// A sequence longer than this is nobody's key; it is dropped.
constexpr std::size_t kLongestSequence = 32;

// Modifier bits as xterm encodes them in "CSI 1;m" (m - 1).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

enum class Named {
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel,
  kCount
};

// The PC's scan codes of a key alone and with Shift, Ctrl, Alt; one row per
// named key, in the enum's order (checked below), so a key finds its row by
// its value.
struct ScanRow {
  Named key;
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr ScanRow kScanRows[] = {
    {Named::kF1, 59, 84, 94, 104},    {Named::kF2, 60, 85, 95, 105},
    {Named::kF3, 61, 86, 96, 106},    {Named::kF4, 62, 87, 97, 107},
    {Named::kF5, 63, 88, 98, 108},    {Named::kF6, 64, 89, 99, 109},
    {Named::kF7, 65, 90, 100, 110},   {Named::kF8, 66, 91, 101, 111},
    {Named::kF9, 67, 92, 102, 112},   {Named::kF10, 68, 93, 103, 113},
    {Named::kF11, 133, 135, 137, 139}, {Named::kF12, 134, 136, 138, 140},
    {Named::kHome, 71, 71, 119, 151}, {Named::kUp, 72, 72, 141, 152},
    {Named::kPgUp, 73, 73, 132, 153}, {Named::kLeft, 75, 75, 115, 155},
    {Named::kRight, 77, 77, 116, 157}, {Named::kEnd, 79, 79, 117, 159},
    {Named::kDown, 80, 80, 145, 160}, {Named::kPgDn, 81, 81, 118, 161},
    {Named::kIns, 82, 82, 146, 162},  {Named::kDel, 83, 83, 147, 163},
};
constexpr bool RowsInEnumOrder() {
  for (std::size_t i = 0; i < std::size(kScanRows); ++i) {
    if (kScanRows[i].key != static_cast<Named>(i)) return false;
  }
  return std::size(kScanRows) == static_cast<std::size_t>(Named::kCount);
}
static_assert(RowsInEnumOrder());

KeyEvent PcKeyEvent(std::uint8_t code, std::uint8_t scan) {
  return {KeyEvent::Kind::kKey, {code, scan}, 0};
}

KeyEvent NamedEvent(Named key, int modifiers) {
  const ScanRow& row = kScanRows[static_cast<std::size_t>(key)];  // in enum order
  // The BIOS looks at Alt first, then Ctrl, then Shift.
  if (modifiers & (kAlt | kMeta)) return PcKeyEvent(0, row.alt);
  if (modifiers & kCtrl) return PcKeyEvent(0, row.ctrl);
  if (modifiers & kShift) return PcKeyEvent(0, row.shift);
  return PcKeyEvent(0, row.plain);
}

// Scan code of Alt with a letter (either case), a digit, minus or equals.
std::optional<std::uint8_t> AltScan(char32_t ch) {
  static constexpr std::string_view kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr std::uint8_t kFirst[] = {16, 30, 44};
  if (ch >= 'a' && ch <= 'z') ch = ch - 'a' + 'A';
  for (std::size_t r = 0; r < 3; ++r) {
    const std::size_t at = kRows[r].find(static_cast<char>(ch));
    if (ch < 0x80 && at != std::string_view::npos) {
      return static_cast<std::uint8_t>(kFirst[r] + at);
    }
  }
  if (ch >= '1' && ch <= '9') return static_cast<std::uint8_t>(120 + (ch - '1'));
  if (ch == '0') return 129;
  if (ch == '-') return 130;
  if (ch == '=') return 131;
  return std::nullopt;
}

// The key of one control or ASCII byte typed alone.
KeyEvent ByteEvent(std::uint8_t byte) {
  switch (byte) {
    case 3: return {KeyEvent::Kind::kBreak, {0, 0}, 0};
    case 0: return PcKeyEvent(0, 3);  // Ctrl+@, as the PC gives it
    case 10: return PcKeyEvent(13, 0);  // piped lines and keypad Enter
    case 127: return PcKeyEvent(8, 0);
    default: return PcKeyEvent(byte, 0);
  }
}

// A character typed as a code point: its CP437 code, also the PC glyphs
// below 32 ("§" is 21, "¶" 20). Not those whose code the console acts on or
// that would read as another key (an arrow glyph for ESC, say): break,
// Backspace, Tab, line feed, Enter, Escape.
std::optional<KeyEvent> CharacterEvent(char32_t code_point) {
  const std::optional<std::uint8_t> byte = UnicodeToCp437(code_point);
  if (!byte || *byte == 0 || *byte == 0x7F) return std::nullopt;
  switch (*byte) {
    case 3: case 8: case 9: case 10: case 13: case 27: return std::nullopt;
    default: return PcKeyEvent(*byte, 0);
  }
}

// A key reported by code point and modifiers (CSI u, CSI 27;m;c~).
std::optional<KeyEvent> CodePointEvent(char32_t cp, int modifiers) {
  if ((modifiers & (kAlt | kMeta)) != 0) {
    if (const auto scan = AltScan(cp)) return PcKeyEvent(0, *scan);
    return std::nullopt;
  }
  if (cp == 9 && (modifiers & kShift)) return PcKeyEvent(0, 15);
  if ((modifiers & kCtrl) && ((cp >= 'a' && cp <= 'z') || (cp >= '@' && cp <= '_'))) {
    return ByteEvent(static_cast<std::uint8_t>(cp & 0x1F));
  }
  if (cp < 0x80) return ByteEvent(static_cast<std::uint8_t>(cp));
  return CharacterEvent(cp);
}

struct Match {
  enum class Status { kComplete, kPartial, kDrop, kOverlong };
  Status status;
  std::size_t length;  // bytes taken (complete) or dropped (drop)
  std::optional<KeyEvent> event;
};

Match Complete(std::size_t length, std::optional<KeyEvent> event) {
  return {Match::Status::kComplete, length, event};
}
Match Partial() { return {Match::Status::kPartial, 0, std::nullopt}; }
Match Drop(std::size_t length) { return {Match::Status::kDrop, length, std::nullopt}; }
// Dropped, and so is the rest of the sequence as it comes in.
Match Overlong(std::size_t length) { return {Match::Status::kOverlong, length, std::nullopt}; }

// Parameters of a CSI sequence; a missing one is 0. A ':' sub-parameter
// (alternate keys) is ignored.
struct Params {
  std::array<int, 4> values{};
  std::size_t count = 0;
  bool valid = true;
};

Params ParseParams(std::string_view text) {
  Params params;
  if (text.empty()) return params;
  bool in_sub = false;
  params.count = 1;
  for (const char ch : text) {
    if (ch == ';') {
      if (params.count == params.values.size()) {
        params.valid = false;
        return params;
      }
      ++params.count;
      in_sub = false;
    } else if (ch == ':') {
      in_sub = true;
    } else if (ch >= '0' && ch <= '9') {
      if (in_sub) continue;
      int& v = params.values[params.count - 1];
      if (v > 100000) {
        params.valid = false;
        return params;
      }
      v = v * 10 + (ch - '0');
    } else {
      params.valid = false;  // a private marker: mouse reports and the like
      return params;
    }
  }
  return params;
}

int ModifierBits(int parameter) { return parameter > 1 ? parameter - 1 : 0; }

// "CSI n ~" numbers (xterm, VT220, rxvt, the Linux console, screen, tmux).
// rxvt and the Linux console send Shift+F3 to Shift+F10 as F13 to F20
// (their Shift+F1 and Shift+F2 cannot be told from F11 and F12).
struct TildeRow {
  int number;
  Named key;
  int modifiers;  // implied by the number
};
constexpr TildeRow kTildeRows[] = {
    {1, Named::kHome, 0},   {7, Named::kHome, 0},   {2, Named::kIns, 0},
    {3, Named::kDel, 0},    {4, Named::kEnd, 0},    {8, Named::kEnd, 0},
    {5, Named::kPgUp, 0},   {6, Named::kPgDn, 0},   {11, Named::kF1, 0},
    {12, Named::kF2, 0},    {13, Named::kF3, 0},    {14, Named::kF4, 0},
    {15, Named::kF5, 0},    {17, Named::kF6, 0},    {18, Named::kF7, 0},
    {19, Named::kF8, 0},    {20, Named::kF9, 0},    {21, Named::kF10, 0},
    {23, Named::kF11, 0},   {24, Named::kF12, 0},   {25, Named::kF3, kShift},
    {26, Named::kF4, kShift}, {28, Named::kF5, kShift}, {29, Named::kF6, kShift},
    {31, Named::kF7, kShift}, {32, Named::kF8, kShift}, {33, Named::kF9, kShift},
    {34, Named::kF10, kShift},
};

std::optional<KeyEvent> TildeKey(int number, int modifiers) {
  for (const TildeRow& row : kTildeRows) {
    if (row.number == number) return NamedEvent(row.key, modifiers | row.modifiers);
  }
  return std::nullopt;
}

// Final bytes shared by "CSI 1;m X" and "SS3 X".
std::optional<Named> LetterKey(char final) {
  switch (final) {
    case 'A': return Named::kUp;
    case 'B': return Named::kDown;
    case 'C': return Named::kRight;
    case 'D': return Named::kLeft;
    case 'H': return Named::kHome;
    case 'F': return Named::kEnd;
    case 'P': return Named::kF1;
    case 'Q': return Named::kF2;
    case 'R': return Named::kF3;
    case 'S': return Named::kF4;
    default: return std::nullopt;
  }
}

// extra: modifiers known from outside the sequence (Alt as a leading ESC).
std::optional<KeyEvent> CsiKey(const Params& p, char final, int extra) {
  if (!p.valid) return std::nullopt;
  const int first = p.count >= 1 ? p.values[0] : 0;
  const int second = p.count >= 2 ? p.values[1] : 0;
  switch (final) {
    case '~':
      if (first == 27 && p.count == 3) {  // xterm modifyOtherKeys
        return CodePointEvent(static_cast<char32_t>(p.values[2]), ModifierBits(second) | extra);
      }
      return TildeKey(first, ModifierBits(second) | extra);
    case '^': return TildeKey(first, kCtrl | extra);  // rxvt
    case '$': return TildeKey(first, kShift | extra);
    case '@': return TildeKey(first, kCtrl | kShift | extra);
    case 'Z': return PcKeyEvent(0, 15);  // Shift+Tab
    case 'u': return CodePointEvent(static_cast<char32_t>(first), ModifierBits(second) | extra);
    case 'a': return NamedEvent(Named::kUp, kShift | extra);  // rxvt Shift+arrows
    case 'b': return NamedEvent(Named::kDown, kShift | extra);
    case 'c': return NamedEvent(Named::kRight, kShift | extra);
    case 'd': return NamedEvent(Named::kLeft, kShift | extra);
    default: break;
  }
  const std::optional<Named> key = LetterKey(final);
  if (!key) return std::nullopt;
  // "CSI 1;5A", or the older "CSI 5A".
  const int modifiers = p.count >= 2 ? ModifierBits(second) : ModifierBits(first);
  return NamedEvent(*key, modifiers | extra);
}

// s[at] is ESC and s[at + 1] is '['.
Match MatchCsi(std::string_view s, std::size_t at, int extra) {
  std::size_t j = at + 2;
  if (j == s.size()) return Partial();
  if (s[j] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    if (j + 1 == s.size()) return Partial();
    const char f = s[j + 1];
    static constexpr Named kConsoleF[] = {Named::kF1, Named::kF2, Named::kF3, Named::kF4, Named::kF5};
    if (f >= 'A' && f <= 'E') return Complete(4, NamedEvent(kConsoleF[f - 'A'], extra));
    return (f >= 0x40 && f <= 0x7E) ? Drop(4) : Drop(3);
  }
  // A mouse report in the old encoding, ESC [ M and three bytes of button
  // and position, from a tracking mode someone else left on: its bytes are
  // arbitrary (a click in column 66 carries a "b") and must not become keys.
  if (s[j] == 'M') {
    if (s.size() < j + 4) return Partial();
    return Drop(j + 4 - at);
  }
  const std::size_t params_start = j;
  while (j < s.size() && s[j] >= 0x30 && s[j] <= 0x3F) ++j;
  const std::size_t params_end = j;
  // rxvt ends shifted keys with '$', which is otherwise an intermediate byte.
  if (j < s.size() && s[j] == '$') {
    const Params params = ParseParams(s.substr(params_start, params_end - params_start));
    const std::optional<KeyEvent> key = CsiKey(params, '$', extra);
    return key ? Complete(j - at + 1, key) : Drop(j - at + 1);
  }
  while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) ++j;
  if (j == s.size()) return j - at >= kLongestSequence ? Overlong(j - at) : Partial();
  const char final = s[j];
  // A byte that cannot be part of the sequence breaks it off; the bytes
  // before it go, the byte itself is read on its own.
  if (final < 0x40 || final > 0x7E) return Drop(j - at);
  const std::size_t length = j - at + 1;
  if (params_end != j) return Drop(length);  // intermediates: no key of ours
  const Params params = ParseParams(s.substr(params_start, params_end - params_start));
  const std::optional<KeyEvent> key = CsiKey(params, final, extra);
  return key ? Complete(length, key) : Drop(length);
}

// s[at] is ESC and s[at + 1] is 'O'.
Match MatchSs3(std::string_view s, std::size_t at, int extra) {
  std::size_t j = at + 2;
  // Some terminals put the modifier in: ESC O 5 P.
  int modifier = 0;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9' && j - at < 6) {
    modifier = modifier * 10 + (s[j] - '0');
    ++j;
  }
  if (j == s.size()) return Partial();
  const char f = s[j];
  if (f < 0x40 || f > 0x7E) {
    if (j != at + 2) return Drop(j - at);
    return Complete(2, PcKeyEvent(0, *AltScan('O')));  // Alt+O, then that byte
  }
  const std::size_t length = j - at + 1;
  const int modifiers = ModifierBits(modifier) | extra;
  if (const std::optional<Named> key = LetterKey(f)) {
    return Complete(length, NamedEvent(*key, modifiers));
  }
  switch (f) {
    case 'a': return Complete(length, NamedEvent(Named::kUp, kCtrl | extra));  // rxvt Ctrl+arrows
    case 'b': return Complete(length, NamedEvent(Named::kDown, kCtrl | extra));
    case 'c': return Complete(length, NamedEvent(Named::kRight, kCtrl | extra));
    case 'd': return Complete(length, NamedEvent(Named::kLeft, kCtrl | extra));
    case 'M': return Complete(length, PcKeyEvent(13, 0));  // keypad Enter
    default: break;
  }
  // The application keypad's digits and operators: ESC O p..y, j..o, X.
  static constexpr std::string_view kKeypad = "pqrstuvwxyjklmnoX";
  static constexpr std::string_view kKeypadChars = "0123456789*+,-./=";
  if (const std::size_t k = kKeypad.find(f); k != std::string_view::npos) {
    return Complete(length, PcKeyEvent(static_cast<std::uint8_t>(kKeypadChars[k]), 0));
  }
  return Drop(length);
}

// s[at] is ESC.
Match MatchEscape(std::string_view s, std::size_t at) {
  if (at + 1 == s.size()) return Partial();
  const auto c = static_cast<std::uint8_t>(s[at + 1]);
  if (c == '[') return MatchCsi(s, at, 0);
  if (c == 'O') return MatchSs3(s, at, 0);
  if (c == kEsc) {
    // rxvt and others send Alt with a cursor or function key as ESC before
    // that key's sequence; ESC ESC otherwise is an Escape and what follows.
    if (at + 2 == s.size()) return Partial();
    if (s[at + 2] == '[' || s[at + 2] == 'O') {
      const Match inner = s[at + 2] == '[' ? MatchCsi(s, at + 1, kAlt) : MatchSs3(s, at + 1, kAlt);
      if (inner.status == Match::Status::kPartial) return Partial();
      if (inner.status == Match::Status::kComplete && inner.event &&
          inner.event->kind == KeyEvent::Kind::kKey && inner.event->key.code == 0) {
        return Complete(inner.length + 1, inner.event);
      }
    }
    return Complete(1, PcKeyEvent(27, 0));
  }
  // A control byte after ESC is not part of a sequence: Escape, then that
  // byte (so a Ctrl-C right after Escape is never lost).
  if (c < 0x20 || c == 0x7F) return Complete(1, PcKeyEvent(27, 0));
  if (const auto scan = AltScan(c)) return Complete(2, PcKeyEvent(0, *scan));
  // Alt with a non-ASCII character gives the character alone.
  if (c >= 0x80) return Drop(1);
  return Drop(2);
}

Match MatchUtf8(std::string_view s, std::size_t at) {
  const Utf8Char read = ReadUtf8(s.substr(at));
  switch (read.status) {
    case Utf8Char::Status::kPartial: return Partial();
    case Utf8Char::Status::kInvalid: return Drop(read.length);
    case Utf8Char::Status::kComplete: break;
  }
  return Complete(read.length, CharacterEvent(read.code_point));
}

}  // namespace

KeyDecoder::KeyDecoder(bool utf8) : utf8_(utf8) {}

void KeyDecoder::Feed(std::uint8_t byte) {
  pending_.push_back(static_cast<char>(byte));
  waited_ms_ = 0;
  Decode(false);
}

void KeyDecoder::Elapse(int milliseconds) {
  if (pending_.empty() && !skipping_) return;
  waited_ms_ += milliseconds;
  if (waited_ms_ >= kEscapeTimeoutMs) {
    Decode(true);
    waited_ms_ = 0;
  }
}

int KeyDecoder::TimeoutMs() const {
  if (pending_.empty() && !skipping_) return -1;
  return waited_ms_ >= kEscapeTimeoutMs ? 0 : kEscapeTimeoutMs - waited_ms_;
}

bool KeyDecoder::Poll(KeyEvent& event) {
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  return true;
}

void KeyDecoder::Decode(bool timed_out) {
  const std::string_view s = pending_;
  std::size_t at = 0;
  while (at < s.size()) {
    const auto byte = static_cast<std::uint8_t>(s[at]);
    if (skipping_) {
      // The tail of an overlong sequence: up to and with its final byte.
      if (byte >= 0x20 && byte <= 0x7E) {
        ++at;
        if (byte >= 0x40) skipping_ = false;
        continue;
      }
      skipping_ = false;
    }
    Match m;
    if (byte == static_cast<std::uint8_t>(kEsc)) {
      m = MatchEscape(s, at);
    } else if (byte >= 0x80) {
      m = utf8_ ? MatchUtf8(s, at) : Complete(1, CharacterEvent(byte));  // Latin-1
    } else {
      m = Complete(1, ByteEvent(byte));
    }
    if (m.status == Match::Status::kPartial) {
      if (!timed_out) break;
      // Nothing more came: a lone ESC is the Escape key, ESC O is Alt+O,
      // ESC ESC an Escape and then the rest; anything else is cut off.
      const std::string_view rest = s.substr(at);
      if (rest[0] != kEsc) {
        m = Drop(rest.size());  // a cut-off character
      } else if (rest.size() == 1 || rest[1] == kEsc) {
        m = Complete(1, PcKeyEvent(27, 0));
      } else if (rest == "\x1bO") {
        m = Complete(2, PcKeyEvent(0, *AltScan('O')));
      } else {
        m = Drop(rest.size());
      }
    }
    if (m.status == Match::Status::kComplete && m.event) events_.push_back(*m.event);
    if (m.status == Match::Status::kOverlong) skipping_ = true;
    at += m.length;
  }
  pending_.erase(0, at);
  if (timed_out) skipping_ = false;
}

}  // namespace console
