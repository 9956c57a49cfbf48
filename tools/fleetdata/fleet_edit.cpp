#include "fleetdata/fleet_edit.h"

#include <algorithm>

#include "console/files/file_replace.h"
#include "fleetdata/fleet_folder.h"
#include "fleetdata/fleet_writer.h"
#include "scan/deadline_items.h"

namespace fleetdata {

namespace {

// A text typed by the user as the CP437 bytes it is stored as.
std::optional<std::string> StoredText(const std::string& text, std::string& error) {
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
  const std::string date = text == "-" ? std::string() : text;
  auto e = CheckLength(date, kDateCapacity);
  if (!e) e = CheckDate(item, date);
  if (e) {
    error = *e;
    return std::nullopt;
  }
  return date;
}

std::string ItemName(const scan::ItemDefinition& item, const scan::DeadlineRecord& record) {
  const auto* label = scan::LabelField(record, item);
  const std::string_view text = label ? label->View() : item.FixedLabel;
  return "item " + std::to_string(item.Number) +
         (text.empty() ? "" : " (" + Cp437ToGlyphs(text) + ")");
}

void WriteText(std::string& bytes, std::size_t offset, std::string_view text) {
  // Only the length byte and the text's own bytes: what lies beyond the
  // new length stays as the file had it.
  bytes[offset] = static_cast<char>(text.size());
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
}

}  // namespace

namespace {

// The stored bytes of one change, checked; nullopt with error when refused.
std::optional<std::string> ChangedText(const scan::ItemDefinition& item, const ItemChange& change,
                                       std::string& error) {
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

}  // namespace

int SetItems(const std::string& folder, const std::string& vehicle_text,
             const std::vector<ItemChange>& changes,
             const std::optional<std::string>& expected_record, std::ostream& out,
             std::ostream& err) {
  return SetItems(folder, vehicle_text, changes, expected_record, EditOptions{}, out, err);
}

int SetItems(const std::string& folder, const std::string& vehicle_text,
             const std::vector<ItemChange>& changes,
             const std::optional<std::string>& expected_record, const EditOptions& options,
             std::ostream& out, std::ostream& err) {
  (void)options;
  struct Planned {
    const scan::ItemDefinition* Item;
    bool Label;
    std::string Text;
  };
  std::vector<Planned> planned;
  std::string error;
  for (const ItemChange& change : changes) {
    const scan::ItemDefinition* item = scan::FindItem(change.Item);
    if (item == nullptr) {
      err << "fleetdata set: ITEM is a number from 1 to " << scan::kItemCount << "\n";
      return 2;
    }
    if (change.Label && item->UserItem == 0) {
      err << "fleetdata set: item " << item->Number << " has the fixed label \""
          << Cp437ToGlyphs(item->FixedLabel) << "\"; only the user items take a label\n";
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
  Fleet fleet;
  if (!ReadFleet(folder, fleet, error, true)) {
    err << "fleetdata set: " << error << "\n";
    return 1;
  }
  const std::vector<std::size_t> found = FindVehicle(fleet, *name);
  if (found.empty()) {
    err << "fleetdata set: no vehicle " << Quoted(*name) << " in " << fleet.ListPath << "\n";
    return 1;
  }
  FleetVehicle& vehicle = fleet.Vehicles[found.front()];
  ReadDeadlineFile(fleet, vehicle);
  if (vehicle.State != DeadlineFileState::Read) {
    err << "fleetdata set: vehicle " << Quoted(vehicle.Name.View()) << ": " << vehicle.Problem
        << "; nothing changed\n";
    return 1;
  }
  if (expected_record &&
      vehicle.Bytes.compare(0, scan::kDeadlineRecordSize, *expected_record) != 0) {
    err << "fleetdata set: " << vehicle.DeadlinePath
        << " was changed since it was read; nothing changed\n";
    return kEditStale;
  }
  std::string bytes = vehicle.Bytes;
  for (const Planned& change : planned) {
    WriteText(bytes, change.Label ? change.Item->LabelOffset : change.Item->DueOffset,
              change.Text);
  }
  if (bytes != vehicle.Bytes && !console::ReplaceFile(vehicle.DeadlinePath, bytes, error)) {
    err << "fleetdata set: " << error << "; " << vehicle.DeadlinePath << " is as it was\n";
    return 1;
  }
  scan::DeadlineRecord after{};
  scan::DecodeDeadlineRecordInto(reinterpret_cast<const std::uint8_t*>(bytes.data()), after);
  for (const Planned& change : planned) {
    out << Cp437ToGlyphs(vehicle.Name.View()) << ": " << ItemName(*change.Item, after)
        << (change.Label ? " labelled " : " due ") << Quoted(change.Text) << "\n";
  }
  return 0;
}

int SetItem(const std::string& folder, const std::string& vehicle, const ItemChange& change,
            std::ostream& out, std::ostream& err, const EditOptions& options) {
  return SetItems(folder, vehicle, {change}, std::nullopt, options, out, err);
}

int AddVehicle(const std::string& folder, const std::string& vehicle_text,
               const std::vector<std::string>& dates, std::ostream& out, std::ostream& err,
               const EditOptions& options) {
  (void)options;
  if (dates.size() < 4 || dates.size() > static_cast<std::size_t>(scan::kItemCount)) {
    err << "fleetdata add: give the dates of items 1 to 4 (fleetwatch always tests them) and "
           "at most 5 more; "
        << Counted(dates.size(), "date was", "dates were") << " given\n";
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

  const std::string prefix = FolderPrefix(folder);
  Fleet fleet;
  const bool new_list = !AnswersTo(prefix, scan::kVehicleListName);
  if (new_list) {
    fleet.Prefix = prefix;
    fleet.ListPath = prefix + scan::kVehicleListName;
  } else if (!ReadFleet(folder, fleet, error, true)) {
    err << "fleetdata add: " << error << "\n";
    return 1;
  }
  if (fleet.IncompleteBytes() != 0) {
    err << "fleetdata add: " << fleet.ListPath << " ends in an incomplete record of "
        << Counted(fleet.IncompleteBytes(), "byte", "bytes")
        << "; a vehicle added after it would not be read. Nothing written\n";
    return 1;
  }
  if (NameTaken(fleet, *name)) {
    err << "fleetdata add: " << Quoted(*name)
        << " is taken: a vehicle or a deadline file of that name, in some letter case, exists "
           "already; nothing written\n";
    return 1;
  }
  // The deadline file first: a vehicle listed without one would be skipped
  // without a word, while a file not listed yet harms nothing.
  const std::string deadline_path = prefix + DeadlineFileNameOnDisk(*name);
  if (!console::CreateNewFile(deadline_path, EncodeDeadlines(row), error)) {
    err << "fleetdata add: " << error << "; nothing written\n";
    return 1;
  }
  std::string list = fleet.ListBytes + EncodeVehicleList({*name});
  const bool listed = new_list ? console::CreateNewFile(fleet.ListPath, list, error)
                               : console::ReplaceFile(fleet.ListPath, list, error);
  if (!listed) {
    std::string ignored;
    console::RemoveFile(deadline_path, ignored);
    err << "fleetdata add: " << error << "; nothing written\n";
    return 1;
  }
  out << "fleetdata add: " << Cp437ToGlyphs(*name) << " is vehicle " << fleet.Vehicles.size() + 1
      << " of " << fleet.ListPath << ", its dates in " << deadline_path << "\n";
  return 0;
}

int RemoveVehicle(const std::string& folder, const std::string& vehicle_text, bool delete_file,
                  std::ostream& out, std::ostream& err, const EditOptions& options) {
  (void)options;
  std::string error;
  const auto name = StoredText(vehicle_text, error);
  Fleet fleet;
  if (!name || !ReadFleet(folder, fleet, error, true)) {
    err << "fleetdata remove: " << error << "\n";
    return 1;
  }
  const std::vector<std::size_t> found = FindVehicle(fleet, *name);
  if (found.empty()) {
    err << "fleetdata remove: no vehicle " << Quoted(*name) << " in " << fleet.ListPath << "\n";
    return 1;
  }
  std::string list;
  for (const FleetVehicle& vehicle : fleet.Vehicles) {
    if (std::find(found.begin(), found.end(), vehicle.Index) == found.end())
      list += vehicle.ListRecord;
  }
  // An incomplete last record stays last, as it was.
  list += fleet.ListBytes.substr(fleet.Vehicles.size() * scan::kVehicleRecordSize);
  if (!console::ReplaceFile(fleet.ListPath, list, error)) {
    err << "fleetdata remove: " << error << "; " << fleet.ListPath << " is as it was\n";
    return 1;
  }
  FleetVehicle& removed = fleet.Vehicles[found.front()];
  ReadDeadlineFile(fleet, removed);
  out << "fleetdata remove: " << Quoted(removed.Name.View()) << " taken out of " << fleet.ListPath;
  if (found.size() > 1) out << " (" << Counted(found.size(), "entry", "entries") << ")";
  if (removed.DeadlinePath.empty()) {
    out << "\n";
  } else if (!delete_file) {
    out << "; its deadline file " << removed.DeadlinePath << " is kept\n";
  } else if (!console::RemoveFile(removed.DeadlinePath, error)) {
    out << "\n";
    err << "fleetdata remove: " << error << "\n";
    return 1;
  } else {
    out << "; " << removed.DeadlinePath << " deleted\n";
  }
  return 0;
}

}  // namespace fleetdata
