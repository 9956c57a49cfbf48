// The key decoder fed arbitrary bytes with pauses between them. Byte 0xFE
// followed by n is a pause of n milliseconds (0xFE 0xFE feeds 0xFE itself);
// the first byte chooses UTF-8 or Latin-1 input.
//
// Beyond memory safety it checks that the decoder never hangs on a partial
// sequence: once the time-out has passed nothing stays pending, and a plain
// letter typed afterwards comes out as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "console/terminal/key_decoder.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "key decoder: %s\n", what);
    std::abort();
  }
}

void Drain(console::KeyDecoder& decoder) {
  console::KeyEvent event{};
  int guard = 0;
  while (decoder.Poll(event)) {
    Check(event.kind == console::KeyEvent::Kind::kKey || event.kind == console::KeyEvent::Kind::kBreak,
          "an event that is neither a key nor a break");
    Check(++guard < 1 << 20, "endless events");
  }
}

void CheckTimeout(const console::KeyDecoder& decoder) {
  const int t = decoder.TimeoutMs();
  Check(t == -1 || (t >= 0 && t <= console::KeyDecoder::kEscapeTimeoutMs), "time-out out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  console::KeyDecoder decoder((data[0] & 1) != 0);
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFE && i + 1 < size) {
      ++i;
      if (data[i] != 0xFE) {
        decoder.Elapse(data[i]);
        CheckTimeout(decoder);
        Drain(decoder);
        continue;
      }
    }
    decoder.Feed(data[i]);
    CheckTimeout(decoder);
    Drain(decoder);
  }

  // Silence for longer than the time-out resolves whatever is pending.
  decoder.Elapse(console::KeyDecoder::kEscapeTimeoutMs + 1);
  Drain(decoder);
  Check(decoder.TimeoutMs() == -1, "a sequence is still pending after the time-out");

  decoder.Feed('q');
  console::KeyEvent event{};
  Check(decoder.Poll(event), "a letter after the time-out gave no key");
  Check(event.kind == console::KeyEvent::Kind::kKey && event.key.code == 'q',
        "a letter after the time-out came out as something else");
  return 0;
}
