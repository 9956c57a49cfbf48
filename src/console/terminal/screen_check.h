// Whether a full-screen program that reads keys can run here, asked before
// the terminal is taken over so that the answer is a plain line; whether
// the folder it is given is one.
#pragma once

#include <string>

namespace console {

// Standard input and output are both a terminal.
bool KeysAndScreenAreATerminal();

// Whether path names a folder.
bool IsFolder(const std::string& path);

}  // namespace console
