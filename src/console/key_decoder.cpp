// Placeholder body until this module is written.
#include "console/key_decoder.h"
namespace console {
KeyDecoder::KeyDecoder(bool utf8) : utf8_(utf8) {}
void KeyDecoder::Feed(std::uint8_t) {}
void KeyDecoder::Elapse(int) {}
int KeyDecoder::TimeoutMs() const { return -1; }
bool KeyDecoder::Poll(KeyEvent&) { return false; }
}  // namespace console
