/*
 * Loads libcups at run time and looks up each listed function by name to fill the table.
 */
#include "console/printer/cups_library.h"

#include <dlfcn.h>

namespace console {

bool LoadCupsLibrary(const std::string& file, CupsLibrary& table, std::string& error) {
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? std::string(why) : "cannot load " + file;
    return false;
  }
// The listed name serves twice: as the symbol string for dlsym and, through decltype, as the
// pointer's type. The first missing function returns at once with earlier entries already set, so
// after false the table must not be used.
#define FLEETWATCH_CUPS_RESOLVE(name)                                      \
  table.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  if (table.name == nullptr) {                                             \
    error = file + " has no " #name;                                       \
    return false;                                                          \
  }
  FLEETWATCH_CUPS_FUNCTIONS(FLEETWATCH_CUPS_RESOLVE)
#undef FLEETWATCH_CUPS_RESOLVE
  return true;
}

}  // namespace console
