// Whether a full-screen program can draw here at all: a terminal on
// standard input and output, and one that can place the cursor. Asked
// before the terminal is taken over, so the answer is a plain line.
#pragma once

#include <optional>
#include <string>

namespace console {

// Why no screen can be drawn here (UTF-8, for standard error), or nothing
// when it can. needs_keys: standard input must be the terminal too.
std::optional<std::string> WhyNoScreen(bool needs_keys);

// Whether path names a folder.
bool IsFolder(const std::string& path);

}  // namespace console
