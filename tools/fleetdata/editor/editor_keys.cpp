/*
 * Turns raw console codes into Keys and looks up what a Key does in kKeyTable, where the first
 * fitting row wins.
 */
#include "fleetdata/editor/editor_keys.h"

#include "console/console.h"

namespace fleetdata::editor {

Key ReadKey() {
  const std::uint8_t code = console::ReadRawKey();
  if (code == 27) return Key{kEsc, 0};
  // A zero announces an extended key, whose own code needs a second read.
  if (code != 0) return Key{0, code};
  const screen::KeyCode mapped = screen::MapExtendedKey(console::ReadRawKey());
  return Key{mapped, 0};
}

Action ActionOf(Key key, Where where) {
  for (const KeyRow& row : kKeyTable) {
    if (row.Does == Action::kNone) continue;
    if (row.Works != Where::kBoth && row.Works != where) continue;
    const bool hit = key.Code != 0 ? (key.Code == row.Code || key.Code == row.Code2)
                                   : (key.Typed == row.Typed || key.Typed == row.Typed2);
    // Zero means "none" in the table, so an empty Key must not match such a column.
    if (hit && (key.Code != 0 || key.Typed != 0)) return row.Does;
  }
  return Action::kNone;
}

}  // namespace fleetdata::editor
