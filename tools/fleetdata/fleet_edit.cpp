/*
 * Edits a fleet folder for three commands: set writes dates and labels into a vehicle's deadline
 * file, add lists a vehicle and gives it a file, remove takes one out of the list. Each turns the
 * typed texts into stored bytes first, then takes a Hold on the folder, and only then opens the
 * list and hands ReplaceContent the new content. When a file changed in between, the attempt is
 * repeated on fresh reads, except where set was given the record it must still find. Messages go
 * to out and err, and the return value is the exit code.
 */
#include "fleetdata/fleet_edit.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "console/files/file_replace.h"
#include "console/files/files.h"
#include "console/files/fleet_lock.h"
#include "console/files/names.h"
#include "fleetdata/fleet_folder.h"
#include "fleetdata/fleet_writer.h"
#include "scan/deadline_items.h"

namespace fleetdata {

namespace {

// The limits of the items table, for the words of the usage errors.
constexpr int AlwaysTestedItems() {
  // An item that may not be blank is one fleetwatch always tests, so the count comes from
  // BlankAllowed and follows the table when that changes.
  int count = 0;
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) count += item.BlankAllowed ? 0 : 1;
  return count;
}
// The first item in table order with a UserItem number, or 0 when the table has none. Only the
// message about fixed labels uses it.
constexpr int FirstUserItem() {
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    if (item.UserItem != 0) return item.Number;
  }
  return 0;
}

// How often an edit whose file changed under it (only where the folder
// cannot be locked) is made again on the new bytes before it gives up.
constexpr int kAttempts = 3;

// A text typed by the user as the CP437 bytes it is stored as.
std::optional<std::string> StoredText(const std::string& text, std::string& error) {
  // The cast matters where char is signed: the bytes of a UTF-8 sequence are 128 and above and
  // would otherwise compare as negative, so every accented letter would be refused as a control
  // character.
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; })) {
    error = "\"" + text + "\" holds a control character";
    return std::nullopt;
  }
  auto bytes = Utf8ToCp437(text);
  if (!bytes) error = "\"" + text + "\" is not UTF-8 text that code page 437 can hold";
  return bytes;
}

// "-" stands for a blank date where the item allows one.
std::optional<std::string> StoredDate(const scan::ItemDefinition& item, const std::string& text,
                                      std::string& error) {
  // A lone "-" becomes the empty string and still goes through CheckDate with its item, so an item
  // that must have a date can refuse it there.
  const std::string date = text == "-" ? std::string() : text;
  // Length comes first, so CheckDate sees only texts that fit the field; the first complaint is
  // the one reported.
  auto e = CheckLength(date, kDateCapacity);
  if (!e) e = CheckDate(item, date);
  if (e) {
    error = *e;
    return std::nullopt;
  }
  return date;
}

// Takes the label from the record when the item has a label field there, else the fixed one. An
// empty label leaves just "item 7", without brackets.
std::string ItemName(const scan::ItemDefinition& item, const scan::DeadlineRecord& record) {
  const auto* label = scan::LabelField(record, item);
  const std::string_view text = label ? label->View() : item.FixedLabel;
  return "item " + std::to_string(item.Number) +
         (text.empty() ? "" : " (" + Cp437ToGlyphs(text) + ")");
}

// The field is a length byte followed by the text: "ABC" at offset 40 puts 3 into byte 40 and the
// letters into 41 to 43. Nothing is checked here, so the caller must pass a text no longer than
// the field's capacity and an offset inside the record.
void WriteText(std::string& bytes, std::size_t offset, std::string_view text) {
  // Only the length byte and the text's own bytes: what lies beyond the
  // new length stays as the file had it.
  bytes[offset] = static_cast<char>(text.size());
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
}

// One edit's hold on its folder: the fleet lock, taken with a line when it
// has to wait; the terminating signals held until the edit is over, so a
// command is done whole or not begun; the temporary files of a killed edit
// removed.
class Hold {
 public:
  // False means the edit must not begin, and the reason is already written to err. True does not
  // promise a lock: a folder that cannot be locked is edited all the same, with a warning, and
  // Names() and the retry loops of the commands allow for that.
  bool Take(const std::string& folder, const std::string& command, const EditOptions& options,
            std::ostream& err) {
    // An empty folder text means the current directory; the lock and the messages need a name for
    // it.
    const std::string shown = folder.empty() ? "." : folder;
    std::string error;
    switch (console::TryFleetLock(shown, lock_, error)) {
      case console::LockOutcome::NoFolder:
        err << "fleetdata " << command << ": " << error << "\n";
        return false;
      case console::LockOutcome::Busy:
        // Flushed with endl because the next call may block for as long as LockWait allows, and
        // the user should see why.
        err << "fleetdata " << command << ": waiting for another edit of " << shown << "\u2026"
            << std::endl;
        if (!console::WaitForFleetLock(lock_, options.LockWait, error)) {
          err << "fleetdata " << command << ": " << error << "; nothing changed\n";
          return false;
        }
        break;
      case console::LockOutcome::Taken:
        break;
    }
    if (!lock_.Held) {
      err << "fleetdata " << command << ": " << shown << " cannot be locked (" << lock_.Reason
          << "); each file is checked to be the one read before it is replaced\n";
    }
    // Held only from here on, after any wait for the lock, so that a user can still break off the
    // waiting with a signal.
    signals_.emplace();
    // A killed edit's temporary files: under the lock by their fixed names,
    // else by listing the folder.
    std::vector<std::string> stale, left;
    // Fixed names can be removed without a listing, and under the lock no other edit can be using
    // them. Files that could not be removed are told in left, which stays empty on the other
    // branch.
    if (lock_.Held) {
      console::RemoveFixedTemporaryFiles(lock_.Folder, stale, left);
    } else if (console::FindTemporaryFiles(lock_.Folder, stale, error)) {
      console::RemoveTemporaryFiles(lock_.Folder, stale);
    }
    for (const std::string& name : stale) {
      err << "fleetdata " << command << ": removed " << name
          << ", a temporary file of an edit that was killed\n";
    }
    for (const std::string& why : left) err << "fleetdata " << command << ": " << why << "\n";
    return true;
  }
  int Folder() const { return lock_.Folder; }
  // A fixed name is fit only for one edit at a time, which the lock ensures. Without the lock two
  // edits may run side by side, and random names keep them from writing to the same temporary
  // file.
  console::TemporaryNames Names() const {
    return lock_.Held ? console::TemporaryNames::Fixed : console::TemporaryNames::Random;
  }
  // The lock goes first, while signals are still held. Left to the members' own destructors the
  // order would be the reverse, since signals_ is declared last and so destroyed first.
  ~Hold() {
    console::ReleaseFleetLock(lock_);
    signals_.reset();
  }

 private:
  console::FleetLock lock_;
  std::optional<console::HeldSignals> signals_;
};

// The vehicle list, open in the locked folder.
struct List {
  // Stays false when add finds no list. AddVehicle still asks such a list for its incomplete bytes
  // and its record count, and counts on a size of zero in a File that was never opened.
  bool Exists = false;
  std::string Path;  // as shown: the folder's text and the entry
  console::FileToReplace File;
  // The size at the time of opening, not the present one. Everything computed from it describes
  // the file as it was opened; ForEachRecord notices when the file has become shorter since.
  std::uint64_t Size() const { return static_cast<std::uint64_t>(File.Opened.st_size); }
  // Whole records only: a list of 30 bytes has 3 records of 9 bytes, and IncompleteBytes() gives
  // the 3 bytes left over.
  std::uint64_t Records() const { return Size() / scan::kVehicleRecordSize; }
  std::uint64_t IncompleteBytes() const { return Size() % scan::kVehicleRecordSize; }
  ~List() { console::CloseReplaced(File); }
};

// Finds and opens the list; missing_ok for add, which may begin one. The
// name as spelled is tried first: when it is there it is the file fleetwatch
// reads, and a large folder need not be listed to find it.
bool OpenList(const std::string& prefix, int folder, bool for_writing, bool missing_ok, List& list,
              std::string& error) {
  console::ForgetFolderContents();  // the folder may have changed since a command before
  list.Path = prefix + scan::kVehicleListName;
  std::string why;
  // set only reads the list and passes for_writing as false; add and remove go on to replace it
  // and pass true.
  console::OpenOutcome outcome =
      console::OpenToReplace(folder, scan::kVehicleListName, list.File, why, !for_writing);
  // Not there under the plain spelling, so CheckFile looks for an entry that matches in another
  // one. Several matches are an error even for add, since it would be unclear which list to
  // extend.
  if (outcome == console::OpenOutcome::Missing) {
    const console::FileCheck check = console::CheckFile(prefix + scan::kVehicleListName);
    switch (check.Outcome) {
      case console::FileCheck::Result::Missing:
        if (missing_ok) return true;
        error = std::string("no ") + scan::kVehicleListName + " in " + prefix;
        return false;
      case console::FileCheck::Result::Several:
        error = std::string("several files match ") + scan::kVehicleListName + " in " + prefix;
        return false;
      default:
        break;
    }
    // From here on messages name the entry actually found, not the usual spelling.
    list.Path = prefix + check.Entry;
    outcome = console::OpenToReplace(folder, check.Entry, list.File, why, !for_writing);
  }
  switch (outcome) {
    case console::OpenOutcome::Opened:
      list.Exists = true;
      return true;
    // The entry can vanish between the check and this open; that counts the same as never having
    // been there.
    case console::OpenOutcome::Missing:
      if (missing_ok) return true;
      error = std::string("no ") + scan::kVehicleListName + " in " + prefix;
      return false;
    case console::OpenOutcome::Refused:
      break;
  }
  error = prefix + why;
  return false;
}

// Calls visit(index, record) with the 9 bytes of each complete record of the
// list, reading it in blocks: memory stays the same at any length.
template <typename Visit>
bool ForEachRecord(const List& list, Visit&& visit, std::string& error) {
  // A multiple of the record size, so no record is split between two reads. A list of 10000
  // records is read as 7282 and then 2718.
  constexpr std::size_t kBlock = scan::kVehicleRecordSize * 7282;  // about 64 KiB
  std::string block;
  const std::uint64_t records = list.Records();
  for (std::uint64_t first = 0; first < records;) {
    const std::uint64_t count = std::min<std::uint64_t>(records - first, kBlock / scan::kVehicleRecordSize);
    if (!console::ReadAt(list.File.Descriptor, first * scan::kVehicleRecordSize,
                         count * scan::kVehicleRecordSize, block, error)) {
      error = list.Path + ": " + error;
      return false;
    }
    // A read that succeeds may still bring fewer bytes than asked when the end of the file has
    // moved up. Without this test the loop below would run past the end of block.
    if (block.size() != count * scan::kVehicleRecordSize) {
      error = list.Path + " got shorter while it was read";
      return false;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      // The pointer leads into block, which the next read overwrites, so a visitor must copy what
      // it wants to keep.
      visit(first + i,
            reinterpret_cast<const std::uint8_t*>(block.data() + i * scan::kVehicleRecordSize));
    }
    first += count;
  }
  return true;
}

// The same with each record's name, as fleetwatch reads it.
template <typename Visit>
bool ForEachListed(const List& list, Visit&& visit, std::string& error) {
  return ForEachRecord(
      list,
      [&](std::uint64_t index, const std::uint8_t* record) {
        visit(index, scan::DecodeVehicleName(record));
      },
      error);
}

// The records a name given by the user means: those stored with exactly
// these bytes, else the one whose name is equal after DOS upper-casing.
struct Found {
  // In ascending order, because ForEachRecord visits the records by index. RemoveVehicle depends
  // on it, both for its binary search and for cutting the list into pieces.
  std::vector<std::uint64_t> Records;
  scan::VehicleName Name;  // the first one's, as stored
};

// Returns false only when reading fails; a name not found is true with Records empty. With "Bus1"
// and "BUS1" listed, asking for "BUS1" gives the second alone, while "bus1" matches both only by
// case and so gives none, rather than a guess between the two.
bool FindListed(const List& list, std::string_view name, Found& found, std::string& error) {
  std::vector<std::uint64_t> folded;
  scan::VehicleName folded_name;
  const std::string upper = console::DosUpperCase(name);
  // The upper-case form of each byte value is worked out once, so comparing a name costs a table
  // look-up per byte instead of a call.
  std::array<std::uint8_t, 256> dos_upper{};
  for (unsigned byte = 0; byte < dos_upper.size(); ++byte) {
    dos_upper[byte] = console::DosUpper(static_cast<std::uint8_t>(byte));
  }
  // On the record's bytes, a name decoded only where it matches: a large
  // list is mostly other names. DOS upper-casing keeps a name's length.
  const auto same_dos_name = [&](const std::uint8_t* text, std::size_t length) {
    if (length != upper.size()) return false;
    for (std::size_t i = 0; i < length; ++i) {
      if (dos_upper[text[i]] != static_cast<std::uint8_t>(upper[i])) return false;
    }
    return true;
  };
  const bool read = ForEachRecord(
      list,
      [&](std::uint64_t index, const std::uint8_t* record) {
        // A damaged record can state a length beyond the name field. Cutting it to the capacity
        // keeps the comparison inside this record.
        const std::size_t length = std::min<std::size_t>(record[0], kNameCapacity);
        const std::uint8_t* text = record + 1;
        if (length == name.size() && std::equal(text, text + length, name.begin(), [](std::uint8_t a, char b) {
              return a == static_cast<std::uint8_t>(b);
            })) {
          if (found.Records.empty()) found.Name = scan::DecodeVehicleName(record);
          found.Records.push_back(index);
        } else if (found.Records.empty() && same_dos_name(text, length)) {
          // Matches by case are gathered only until an exact one turns up; after that they no
          // longer count. The name is decoded once, for the first of them.
          if (folded.empty()) folded_name = scan::DecodeVehicleName(record);
          folded.push_back(index);
        }
      },
      error);
  // A match by case is taken only when exactly one record has it.
  if (read && found.Records.empty() && folded.size() == 1) {
    found.Records = folded;
    found.Name = folded_name;
  }
  return read;
}

// The deadline file fleetwatch reads for a listed name: its entry, or why
// there is none.
std::optional<std::string> DeadlineEntry(const std::string& prefix, const scan::VehicleName& name,
                                         std::string& error) {
  // Tested before the name is joined to a path, since the list may hold bytes that cannot serve as
  // a file name.
  if (!scan::NamesAFile(name)) {
    error = "the name cannot name a file";
    return std::nullopt;
  }
  const std::string file = name.Str() + scan::kDeadlineSuffix;
  const console::FileCheck check = console::CheckFile(prefix + file);
  switch (check.Outcome) {
    case console::FileCheck::Result::Missing:
      error = "no deadline file " + Quoted(file);
      return std::nullopt;
    case console::FileCheck::Result::Several:
      error = "several files match the deadline file's name " + Quoted(file);
      return std::nullopt;
    default:
      // A file fleetwatch cannot open is still found here, so the open that
      // follows says why it is refused.
      return check.Entry.empty() ? file : check.Entry;
  }
}

// One change that has passed its checks, with Text as the bytes to store. Label chooses between
// the item's label field and its date field. WriteText relies on Text having been measured against
// that field already.
struct Planned {
  const scan::ItemDefinition* Item;
  bool Label;
  std::string Text;
};

// The stored bytes of one change, checked; nullopt with error when refused.
std::optional<std::string> ChangedText(const scan::ItemDefinition& item, const ItemChange& change,
                                       std::string& error) {
  // One change gives one text, so setting both the date and the label of an item takes two entries
  // in the list of changes.
  std::optional<std::string> text;
  if (change.Label) {
    text = StoredText(*change.Label, error);
    if (text) {
      if (auto e = CheckLength(*text, kLabelCapacity)) {
        error = *e;
        text.reset();
      }
    }
  } else if (change.Date) {
    text = StoredDate(item, *change.Date, error);
  } else {
    error = "item " + std::to_string(item.Number) + " is given neither a date nor a label";
  }
  return text;
}

// How one try at set ended: Done and Refused are final, Stale means the file no longer holds the
// record the caller had read, and Again asks for a new try because the file changed while it was
// being edited.
enum class Attempt { Done, Refused, Stale, Again };

// Finds the vehicle in the list, reads the first record of its deadline file, writes the planned
// texts into a copy and replaces the file if the copy differs. It keeps nothing between calls, so
// a repeated call works from the list and file as they are then.
Attempt SetOnce(const std::string& prefix, int folder, console::TemporaryNames names,
                const std::string& name,
                const std::vector<Planned>& planned,
                const std::optional<std::string>& expected_record, const EditOptions& options,
                std::ostream& out, std::ostream& err) {
  List list;
  std::string error;
  if (!OpenList(prefix, folder, false, false, list, error)) {
    err << "fleetdata set: " << error << "\n";
    return Attempt::Refused;
  }
  Found found;
  if (!FindListed(list, name, found, error)) {
    err << "fleetdata set: " << error << "; nothing changed\n";
    return Attempt::Refused;
  }
  if (found.Records.empty()) {
    err << "fleetdata set: no vehicle " << Quoted(name) << " in " << list.Path << "\n";
    return Attempt::Refused;
  }
  const std::string vehicle = "vehicle " + Quoted(found.Name.View());
  console::FileToReplace file;
  std::string before;
  // The name as spelled first, as for the list.
  const std::string spelled = found.Name.Str() + scan::kDeadlineSuffix;
  auto opened = console::OpenOutcome::Missing;
  // A name that cannot name a file leaves opened at Missing, so DeadlineEntry below is asked and
  // supplies the reason.
  if (scan::NamesAFile(found.Name)) opened = console::OpenToReplace(folder, spelled, file, error);
  const auto entry = opened == console::OpenOutcome::Missing
                         ? DeadlineEntry(prefix, found.Name, error)
                         : std::optional<std::string>(spelled);
  // Reached when the plain spelling was missing but DeadlineEntry found the file under another
  // one.
  if (entry && opened == console::OpenOutcome::Missing) {
    opened = console::OpenToReplace(folder, *entry, file, error);
  }
  // Without an entry, error already holds DeadlineEntry's reason and must not be overwritten.
  if (entry) {
    switch (opened) {
      case console::OpenOutcome::Opened:
        break;
      case console::OpenOutcome::Missing:
        error = "no deadline file " + Quoted(*entry);
        break;
      case console::OpenOutcome::Refused:
        error = prefix + error;
        break;
    }
  }
  if (file.Descriptor >= 0 &&
      console::ReadAt(file.Descriptor, 0, scan::kDeadlineRecordSize, before, error) &&
      before.size() < scan::kDeadlineRecordSize) {
    error = "deadline file has " + Counted(before.size(), "byte", "bytes") +
            ", less than a record of " + std::to_string(scan::kDeadlineRecordSize);
    console::CloseReplaced(file);
  }
  if (file.Descriptor < 0) {
    err << "fleetdata set: " << vehicle << ": " << error << "; nothing changed\n";
    return Attempt::Refused;
  }
  const std::string path = prefix + file.Name;
  // The caller decided on its changes while looking at expected_record. If the file now holds
  // anything else, they are not applied, so another person's edit is not overwritten unseen.
  if (expected_record && before != *expected_record) {
    console::CloseReplaced(file);
    err << "fleetdata set: " << path << " was changed since it was read; nothing changed\n";
    return Attempt::Stale;
  }
  // Starting from the old bytes keeps every field that is not planned, and the unused bytes behind
  // short texts, exactly as they were.
  std::string bytes = before;
  for (const Planned& change : planned) {
    WriteText(bytes, change.Label ? change.Item->LabelOffset : change.Item->DueOffset,
              change.Text);
  }
  // Storing a date that is there already changes no byte, so the file is not replaced; the command
  // still reports the change and succeeds.
  if (bytes != before) {
    const std::uint64_t size = static_cast<std::uint64_t>(file.Opened.st_size);
    std::vector<console::Piece> pieces{console::Piece::Text(bytes)};
    // Bytes beyond the first record are carried over. If the file is 5 bytes longer than a record,
    // the second piece is those 5 bytes, starting where the record ends.
    if (size > scan::kDeadlineRecordSize) {
      pieces.push_back(console::Piece::Old(scan::kDeadlineRecordSize, size - scan::kDeadlineRecordSize));
    }
    const auto outcome = console::ReplaceContent(folder, names, file, pieces, options.Force, error, before);
    console::CloseReplaced(file);
    // With an expected record the caller has to look again before deciding. Without one the
    // changes do not depend on the old content and can be made again on the new bytes.
    if (outcome == console::ReplaceOutcome::Changed) {
      if (expected_record) {
        err << "fleetdata set: " << error << "; nothing changed\n";
        return Attempt::Stale;
      }
      return Attempt::Again;
    }
    if (outcome == console::ReplaceOutcome::Failed) {
      err << "fleetdata set: " << error << "; " << path << " is as it was\n";
      return Attempt::Refused;
    }
    // A text in error after a successful replacement is only a note; the edit counts as done.
    if (!error.empty()) err << "fleetdata set: " << error << "\n";
  }
  console::CloseReplaced(file);
  // Decoded from the new bytes, so when one command sets an item's label and date, both lines show
  // the new label.
  scan::DeadlineRecord after{};
  scan::DecodeDeadlineRecordInto(reinterpret_cast<const std::uint8_t*>(bytes.data()), after);
  for (const Planned& change : planned) {
    out << Cp437ToGlyphs(found.Name.View()) << ": " << ItemName(*change.Item, after)
        << (change.Label ? " labelled " : " due ") << Quoted(change.Text) << "\n";
  }
  return Attempt::Done;
}

}  // namespace

int SetItems(const std::string& folder, const std::string& vehicle_text,
             const std::vector<ItemChange>& changes,
             const std::optional<std::string>& expected_record, std::ostream& out,
             std::ostream& err) {
  return SetItems(folder, vehicle_text, changes, expected_record, EditOptions{}, out, err);
}

// Checks every change and the vehicle name before the folder is touched, then makes all changes in
// one replacement, so they take effect together or not at all. Returns 0 when done, 1 when
// refused, 2 for wrong usage and kEditStale when the expected record is no longer there.
int SetItems(const std::string& folder, const std::string& vehicle_text,
             const std::vector<ItemChange>& changes,
             const std::optional<std::string>& expected_record, const EditOptions& options,
             std::ostream& out, std::ostream& err) {
  std::vector<Planned> planned;
  std::string error;
  for (const ItemChange& change : changes) {
    const scan::ItemDefinition* item = scan::FindItem(change.Item);
    if (item == nullptr) {
      err << "fleetdata set: ITEM is a number from 1 to " << scan::kItemCount << "\n";
      return 2;
    }
    // Only items with a UserItem number have a label field in the record; the others have no place
    // to store one.
    if (change.Label && item->UserItem == 0) {
      err << "fleetdata set: item " << item->Number << " has the fixed label \""
          << Cp437ToGlyphs(item->FixedLabel) << "\"; only items " << FirstUserItem() << " to "
          << scan::kItemCount << " take a label\n";
      return 2;
    }
    auto text = ChangedText(*item, change, error);
    if (!text) {
      err << "fleetdata set: " << error << "; nothing changed\n";
      return 1;
    }
    planned.push_back({item, change.Label.has_value(), *text});
  }
  const auto name = StoredText(vehicle_text, error);
  if (!name) {
    err << "fleetdata set: " << error << "; nothing changed\n";
    return 1;
  }
  // A record of another length could never equal the one read from the file and would be reported
  // as a change by someone else, so it is refused as wrong usage.
  if (expected_record && expected_record->size() != scan::kDeadlineRecordSize) {
    err << "fleetdata set: the record read holds " << expected_record->size()
        << " bytes, not " << scan::kDeadlineRecordSize << "\n";
    return 2;
  }
  // Lives until the function returns, so the lock and the held signals cover all attempts and not
  // just one.
  Hold hold;
  if (!hold.Take(folder, "set", options, err)) return 1;
  const std::string prefix = FolderPrefix(folder);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    switch (SetOnce(prefix, hold.Folder(), hold.Names(), *name, planned, expected_record, options, out, err)) {
      case Attempt::Done:
        return 0;
      case Attempt::Refused:
        return 1;
      case Attempt::Stale:
        return kEditStale;
      case Attempt::Again:
        break;
    }
  }
  err << "fleetdata set: the deadline file kept changing while it was edited; nothing changed\n";
  return 1;
}

// Gives no expected record, so kEditStale cannot come back from here; a file that changes
// meanwhile leads to another attempt.
int SetItem(const std::string& folder, const std::string& vehicle, const ItemChange& change,
            std::ostream& out, std::ostream& err, const EditOptions& options) {
  return SetItems(folder, vehicle, {change}, std::nullopt, options, out, err);
}

namespace {

// The dates an unlisted deadline file holds, in show's words.
std::string DatesOf(const std::string& record) {
  scan::DeadlineRecord decoded{};
  scan::DecodeDeadlineRecordInto(reinterpret_cast<const std::uint8_t*>(record.data()), decoded);
  std::string text;
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    const std::string_view date = scan::DueField(decoded, item).View();
    // A blank is left out only where it is allowed; a blank in an item that must have a date is
    // shown, as it needs attention.
    if (item.BlankAllowed && IsBlankText(date)) continue;
    text += "\n  " + ItemName(item, decoded) + ": " + Quoted(date);
  }
  return text;
}

}  // namespace

// Checks the name and dates, makes sure no listed vehicle answers to the name, then writes the
// deadline file and after it the list entry. If listing fails, a file made by this call is removed
// again; one that was there before is left alone.
int AddVehicle(const std::string& folder, const std::string& vehicle_text,
               const std::vector<std::string>& dates, std::ostream& out, std::ostream& err,
               const EditOptions& options) {
  // With --keep-file both limits are 0, so giving even one date is an error. Otherwise the items
  // that may not be blank set the least number and the size of the item table the most.
  const std::size_t least = options.KeepFile ? 0 : static_cast<std::size_t>(AlwaysTestedItems());
  const std::size_t most = options.KeepFile ? 0 : static_cast<std::size_t>(scan::kItemCount);
  if (dates.size() < least || dates.size() > most) {
    if (options.KeepFile) {
      err << "fleetdata add: --keep-file takes the dates from the file; no dates are given\n";
    } else {
      err << "fleetdata add: give the dates of items 1 to " << AlwaysTestedItems()
          << " (fleetwatch always tests them) and at most " << scan::kItemCount - AlwaysTestedItems()
          << " more; " << Counted(dates.size(), "date was", "dates were") << " given\n";
    }
    return 2;
  }
  std::string error;
  auto name = StoredText(vehicle_text, error);
  if (name) {
    if (auto e = CheckName(*name)) {
      error = *e;
      name.reset();
    }
  }
  if (!name) {
    err << "fleetdata add: " << error << "; nothing written\n";
    return 1;
  }
  VehicleRow row;
  row.Name = *name;
  // Dates go by position: the first belongs to the first item of the table, and so on. Items
  // beyond the last date given keep the value a new VehicleRow has.
  for (std::size_t i = 0; i < dates.size(); ++i) {
    const scan::ItemDefinition& item = scan::kDeadlineItems[i];
    const auto date = StoredDate(item, dates[i], error);
    if (!date) {
      err << "fleetdata add: date " << i + 1 << " (" << item.DueColumn << "): " << error
          << "; nothing written\n";
      return 1;
    }
    scan::DueField(row, item) = *date;
  }

  Hold hold;
  if (!hold.Take(folder, "add", options, err)) return 1;
  const std::string prefix = FolderPrefix(folder);
  const std::string file_name = DeadlineFileNameOnDisk(*name);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    List list;
    if (!OpenList(prefix, hold.Folder(), true, true, list, error)) {
      err << "fleetdata add: " << error << "; nothing written\n";
      return 1;
    }
    // Records are found by position alone. In a list of 30 bytes a new entry would begin at byte
    // 30, while the fourth record is read from byte 27, so the name would be garbled.
    if (list.IncompleteBytes() != 0) {
      err << "fleetdata add: " << list.Path << " ends in an incomplete record of "
          << Counted(list.IncompleteBytes(), "byte", "bytes")
          << "; a vehicle added after it would not be read. Nothing written\n";
      return 1;
    }
    bool listed = false;
    // Stricter than FindListed: any listed name equal after upper-casing blocks the add, because
    // both names would lead to the same deadline file.
    const std::string upper = console::DosUpperCase(*name);
    if (list.Exists &&
        !ForEachListed(
            list,
            [&](std::uint64_t, const scan::VehicleName& v) {
              listed = listed || console::DosUpperCase(v.View()) == upper;
            },
            error)) {
      err << "fleetdata add: " << error << "; nothing written\n";
      return 1;
    }
    if (listed) {
      err << "fleetdata add: " << Quoted(*name)
          << " is taken: a vehicle of that name, in some letter case, is listed already; "
             "nothing written\n";
      return 1;
    }
    const bool file_there = AnswersTo(prefix, *name + scan::kDeadlineSuffix);
    std::string record;
    std::string shown_file = file_name;
    // A file that holds exactly the record this add writes is this add's,
    // cut off before it listed the vehicle: taken over, so a retry works.
    bool keep = options.KeepFile;
    if (!keep && file_there) {
      console::FileToReplace left;
      std::string bytes;
      // Asks for one byte more than a record, so that a longer file which merely begins with the
      // same record does not compare equal.
      if (console::OpenToReplace(hold.Folder(), file_name, left, error, true) ==
              console::OpenOutcome::Opened &&
          console::ReadAt(left.Descriptor, 0, scan::kDeadlineRecordSize + 1, bytes, error) &&
          bytes == EncodeDeadlines(row)) {
        keep = true;
      }
      console::CloseReplaced(left);
    }
    // Covers both --keep-file and the leftover of an add that was cut off. The file is only read
    // here, to prove that it holds a full record and to show its dates.
    if (keep) {
      if (!file_there) {
        err << "fleetdata add: there is no deadline file " << Quoted(*name + scan::kDeadlineSuffix)
            << " to keep; nothing written\n";
        return 1;
      }
      scan::VehicleName vehicle_name;
      vehicle_name.Assign(*name);
      const auto entry = DeadlineEntry(prefix, vehicle_name, error);
      // The entry on disk may be spelled differently from the name this add would have created,
      // and the closing message should name the real one.
      if (entry) shown_file = *entry;
      console::FileToReplace kept;
      if (entry && console::OpenToReplace(hold.Folder(), *entry, kept, error, true) ==
                       console::OpenOutcome::Opened) {
        if (console::ReadAt(kept.Descriptor, 0, scan::kDeadlineRecordSize, record, error) &&
            record.size() < scan::kDeadlineRecordSize) {
          error = *entry + " has " + Counted(record.size(), "byte", "bytes") +
                  ", less than a record of " + std::to_string(scan::kDeadlineRecordSize);
          record.clear();
        }
      }
      console::CloseReplaced(kept);
      // An empty record stands for the failures above: no entry, a refused open or a file that is
      // too short. Their reason is in error.
      if (record.empty()) {
        err << "fleetdata add: " << error << "; nothing written\n";
        return 1;
      }
    } else if (file_there) {
      err << "fleetdata add: a deadline file for " << Quoted(*name)
          << " is there already, but no vehicle lists it (an add that was cut off, or a remove "
             "that kept it). To list the vehicle with the dates that file holds: fleetdata add "
             "--keep-file "
          << (folder.empty() ? "." : folder) << " " << vehicle_text
          << "; or remove the file first. Nothing written\n";
      return 1;
    }
    // The deadline file first: a vehicle listed without one would be skipped
    // without a word, while a file not listed yet harms nothing and check
    // names it.
    struct stat made {};
    // made receives the identity of the new file, so that undoing the add further down removes
    // this file and not another that has taken its name.
    if (!keep &&
        !console::CreateNewFileIn(hold.Folder(), hold.Names(), file_name, EncodeDeadlines(row), error, &made)) {
      err << "fleetdata add: " << prefix << error << "; nothing written\n";
      return 1;
    }
    const std::string entry = EncodeVehicleList({*name});
    std::string note;
    bool done = false;
    bool again = false;
    // There is no list yet, so the new entry alone becomes the file. Unlike a change to an
    // existing list, a failure here is not tried again.
    if (!list.Exists) {
      done = console::CreateNewFileIn(hold.Folder(), hold.Names(), scan::kVehicleListName, entry, error);
    } else {
      // Appending means writing the whole old content followed by the one new record, so the list
      // is replaced as a unit.
      switch (console::ReplaceContent(hold.Folder(), hold.Names(), list.File,
                                      {console::Piece::Old(0, list.Size()), console::Piece::Text(entry)},
                                      options.Force, error)) {
        case console::ReplaceOutcome::Replaced:
          done = true;
          note = error;
          break;
        case console::ReplaceOutcome::Changed:
          again = true;
          break;
        case console::ReplaceOutcome::Failed:
          break;
      }
    }
    if (!done) {
      std::string ignored;
      // Undone before trying again as well, or the next attempt would meet its own file. A kept
      // file belongs to the user and stays.
      if (!keep) console::RemoveFileIn(hold.Folder(), file_name, made, ignored);
      if (again) continue;
      err << "fleetdata add: " << error << "; nothing written\n";
      return 1;
    }
    if (!note.empty()) err << "fleetdata add: " << note << "\n";
    // Records() still counts the list as it was opened, before the new entry: with 12 records
    // there, the new vehicle is number 13.
    out << "fleetdata add: " << Cp437ToGlyphs(*name) << " is vehicle " << list.Records() + 1
        << " of " << list.Path << ", its dates in " << prefix << shown_file
        << (keep ? " (there already, kept as it was):" + DatesOf(record) : std::string()) << "\n";
    return 0;
  }
  err << "fleetdata add: the vehicle list kept changing while it was edited; nothing written\n";
  return 1;
}

namespace {

// remove --delete-file of a name no longer listed: a remove cut off between
// its two steps left the vehicle's file; it goes when no listed vehicle
// reads it, so the command can be given again.
int RemoveUnlisted(const std::string& prefix, int folder, const List& list, const std::string& name,
                   std::ostream& out, std::ostream& err) {
  std::string error;
  // FindListed also comes back empty when several names match only by case. Those vehicles still
  // read the file, so any listed name equal after upper-casing stops the deletion.
  bool listed = false;
  const std::string upper = console::DosUpperCase(name);
  if (!ForEachListed(
          list,
          [&](std::uint64_t, const scan::VehicleName& v) {
            listed = listed || console::DosUpperCase(v.View()) == upper;
          },
          error)) {
    err << "fleetdata remove: " << error << "; nothing changed\n";
    return 1;
  }
  scan::VehicleName vehicle;
  vehicle.Assign(name);
  const auto entry = listed ? std::nullopt : DeadlineEntry(prefix, vehicle, error);
  console::FileToReplace file;
  // A name still listed in another spelling, a missing file and one that cannot be opened all end
  // in the same message, since in each case there is nothing to remove under this name.
  if (!entry ||
      console::OpenToReplace(folder, *entry, file, error, true) != console::OpenOutcome::Opened) {
    err << "fleetdata remove: no vehicle " << Quoted(name) << " in " << list.Path << "\n";
    return 1;
  }
  // Copied before the file is closed, so that RemoveFileIn can tell whether the entry is still the
  // file that was looked at.
  const struct stat identity = file.Opened;
  console::CloseReplaced(file);
  if (!console::RemoveFileIn(folder, *entry, identity, error)) {
    err << "fleetdata remove: " << prefix << error << "\n";
    return 1;
  }
  out << "fleetdata remove: no vehicle " << Quoted(name) << " is listed in " << list.Path
      << "; its unlisted deadline file " << prefix << *entry << " deleted\n";
  return 0;
}

}  // namespace

// Takes all records stored under the found name out of the list and, if asked, deletes the
// deadline file afterwards. Whatever could forbid the deletion is looked at before the list is
// written, so such a refusal leaves both as they were.
int RemoveVehicle(const std::string& folder, const std::string& vehicle_text, bool delete_file,
                  std::ostream& out, std::ostream& err, const EditOptions& options) {
  std::string error;
  const auto name = StoredText(vehicle_text, error);
  if (!name) {
    err << "fleetdata remove: " << error << "\n";
    return 1;
  }
  Hold hold;
  if (!hold.Take(folder, "remove", options, err)) return 1;
  const std::string prefix = FolderPrefix(folder);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    List list;
    if (!OpenList(prefix, hold.Folder(), true, false, list, error)) {
      err << "fleetdata remove: " << error << "\n";
      return 1;
    }
    Found found;
    if (!FindListed(list, *name, found, error)) {
      err << "fleetdata remove: " << error << "; nothing changed\n";
      return 1;
    }
    if (found.Records.empty()) {
      if (delete_file) return RemoveUnlisted(prefix, hold.Folder(), list, *name, out, err);
      err << "fleetdata remove: no vehicle " << Quoted(*name) << " in " << list.Path << "\n";
      return 1;
    }
    // The deadline file the removed vehicle reads, and whether a vehicle
    // that stays reads it too (names equal in DOS spelling find one file).
    std::string why;
    // No entry is no obstacle: a vehicle whose file is missing or ambiguous can still be taken out
    // of the list, and why is not shown.
    const auto entry = DeadlineEntry(prefix, found.Name, why);
    console::FileToReplace deadline;
    struct stat identity {};
    if (entry && delete_file) {
      if (console::OpenToReplace(hold.Folder(), *entry, deadline, error, true) !=
          console::OpenOutcome::Opened) {
        err << "fleetdata remove: " << prefix << error << "; nothing changed\n";
        return 1;
      }
      identity = deadline.Opened;  // the file removed below must be this one
      console::CloseReplaced(deadline);
      std::optional<scan::VehicleName> sharer;
      const std::string upper = console::DosUpperCase(found.Name.View());
      std::string ignored;
      const bool read = ForEachListed(
          list,
          [&](std::uint64_t index, const scan::VehicleName& v) {
            // Skips the records being removed and names that differ after upper-casing. Only for
            // the few that remain is the folder asked which file they read, and the first one that
            // reads the same file is enough.
            if (sharer || std::binary_search(found.Records.begin(), found.Records.end(), index) ||
                console::DosUpperCase(v.View()) != upper) {
              return;
            }
            const auto other = DeadlineEntry(prefix, v, ignored);
            if (other && *other == *entry) sharer = v;
          },
          error);
      if (!read) {
        err << "fleetdata remove: " << error << "; nothing changed\n";
        return 1;
      }
      if (sharer) {
        err << "fleetdata remove: " << prefix << *entry << " is also the deadline file of vehicle "
            << Quoted(sharer->View()) << ", which stays listed; nothing changed\n";
        return 1;
      }
    }
    // Every record but the removed ones; an incomplete last record stays
    // last, as it was.
    std::vector<console::Piece> pieces;
    // from is the first record not yet dealt with. Taking records 1 and 3 out of five keeps bytes
    // 0 to 8, 18 to 26 and 36 to 44; neighbouring removed records leave no empty piece between
    // them.
    std::uint64_t from = 0;
    for (const std::uint64_t index : found.Records) {
      if (index > from) {
        pieces.push_back(console::Piece::Old(from * scan::kVehicleRecordSize,
                                             (index - from) * scan::kVehicleRecordSize));
      }
      from = index + 1;
    }
    const std::uint64_t rest = list.Size() - from * scan::kVehicleRecordSize;
    if (rest > 0) pieces.push_back(console::Piece::Old(from * scan::kVehicleRecordSize, rest));
    // When every record goes, the list becomes an empty file and is not deleted.
    if (pieces.empty()) pieces.push_back(console::Piece::Text(""));
    const auto outcome = console::ReplaceContent(hold.Folder(), hold.Names(), list.File, pieces, options.Force, error);
    // The record numbers found belong to the old content, so the next attempt opens the list and
    // searches it anew.
    if (outcome == console::ReplaceOutcome::Changed) continue;
    if (outcome == console::ReplaceOutcome::Failed) {
      err << "fleetdata remove: " << error << "; " << list.Path << " is as it was\n";
      return 1;
    }
    if (!error.empty()) err << "fleetdata remove: " << error << "\n";
    // The list has been replaced by now and the file goes second. Cut off in between, the command
    // leaves an unlisted file, which RemoveUnlisted deletes when the same command is given again.
    out << "fleetdata remove: " << Quoted(found.Name.View()) << " taken out of " << list.Path;
    if (found.Records.size() > 1) out << " (" << Counted(found.Records.size(), "entry", "entries") << ")";
    if (!entry) {
      out << "\n";
    } else if (!delete_file) {
      out << "; its deadline file " << prefix << *entry << " is kept\n";
    } else if (!console::RemoveFileIn(hold.Folder(), *entry, identity, error)) {
      // Ends the line begun above, as the vehicle is out of the list in spite of the failure. The
      // exit code is still 1 because the file remains.
      out << "\n";
      err << "fleetdata remove: " << prefix << error << "\n";
      return 1;
    } else {
      out << "; " << prefix << *entry << " deleted\n";
    }
    return 0;
  }
  err << "fleetdata remove: the vehicle list kept changing while it was edited; nothing changed\n";
  return 1;
}

}  // namespace fleetdata
