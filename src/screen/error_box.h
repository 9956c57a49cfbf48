// A one-line message in a white-on-red box on rows 23 to 25, the tone, and
// a wait for Escape; everything is put back afterwards.
#pragma once

#include <string_view>

namespace screen {

void ShowError(std::string_view message);

}  // namespace screen
