/*
 * Builds throwaway folders of fleet data on disk, runs the fleetdata program through the shell and
 * records what a folder holds. The writers use fleetdata's own encoders and report a refusal with
 * ADD_FAILURE, which fails the test but lets it run on. RunFleetdata keeps its input and captured
 * output in a FleetFolder of its own, so the folder under test gains no stray files between two
 * Snapshots.
 */
#include "support/fleet_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>

#include "console/files/names.h"

namespace fixture {

fleetdata::VehicleRow QuietVehicle(std::string name) {
  fleetdata::VehicleRow row;
  row.Name = std::move(name);
  row.LiabilityDue = row.TaxDue = row.EmissionTestDue = row.RoadworthinessDue = "31.12.2099";
  return row;
}

FleetFolder::FleetFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fleet-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
    path_ = pattern;
    return;
  }
  // TMPDIR may lead through a symbolic link, while getcwd gives the resolved path; unresolved, the
  // two would not compare equal.
  std::error_code ec;
  path_ = std::filesystem::canonical(pattern, ec).string();
  if (ec) path_ = pattern;
}

FleetFolder::~FleetFolder() {
  std::error_code ec;
  // Tests may have taken permissions away; give them back so all goes.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // A subfolder is opened only when the iterator moves on from it, so rights granted here come
    // in time for entering it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void FleetFolder::Write(const std::vector<fleetdata::VehicleRow>& rows) {
  std::string error;
  if (!fleetdata::WriteFleet(path_, rows, error)) ADD_FAILURE() << "fleet not written: " << error;
}

void FleetFolder::WriteList(const std::vector<std::string>& names) {
  WriteRaw(scan::kVehicleListName, fleetdata::EncodeVehicleList(names));
}

void FleetFolder::WriteDeadlines(const fleetdata::VehicleRow& row) {
  WriteRaw(fleetdata::DeadlineFileNameOnDisk(row.Name), DeadlineBytes(row));
}

void FleetFolder::WriteRaw(std::string_view name, std::string_view bytes) {
  std::string error;
  if (!fleetdata::WriteBytes(File(name), bytes, error)) ADD_FAILURE() << error;
}

InFolder::InFolder(const std::string& path) {
  // Given a null buffer, glibc allocates one of the needed size, which has to be released with
  // free.
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  previous_ = cwd ? cwd.get() : "/";
  if (::chdir(path.c_str()) != 0) ADD_FAILURE() << "cannot change into " << path;
}

InFolder::~InFolder() {
  if (::chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_;
}

std::string DeadlineBytes(const fleetdata::VehicleRow& row) {
  return fleetdata::EncodeDeadlines(row);
}

namespace {

// Inside single quotes the shell expands nothing, so only the quote itself needs care: close the
// string, add an escaped quote, open it again. The text it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Ran RunFleetdata(const std::vector<std::string>& args, const std::string& input,
                 const std::vector<std::string>& wrapper) {
  FleetFolder io;
  io.WriteRaw("in", input);
  std::string command;
  for (const std::string& word : wrapper) command += ShellQuoted(word) + " ";
  command += FLEETDATA_BINARY;
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  // The calling shell opens these three files before it starts the wrapper, so a wrapper that
  // changes the user needs no rights in io's folder.
  command += " < " + ShellQuoted(io.File("in")) + " > " + ShellQuoted(io.File("out")) + " 2> " +
             ShellQuoted(io.File("err"));
  Ran ran;
  const int status = std::system(command.c_str());
  ran.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.Out = ReadAll(io.File("out"));
  ran.Err = ReadAll(io.File("err"));
  return ran;
}

std::map<std::string, EntryState> Snapshot(const std::string& folder) {
  std::map<std::string, EntryState> entries;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    // lstat describes a symbolic link itself rather than its target. Only regular files are read,
    // so a FIFO in the folder cannot block the snapshot.
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    entries[entry.path().filename().string()] = {
        S_ISREG(st.st_mode) ? ReadAll(entry.path().string()) : std::string(),
        static_cast<unsigned>(st.st_mode), static_cast<unsigned>(st.st_uid)};
  }
  return entries;
}

bool ReadsEverything() { return ::geteuid() == 0; }

bool OnLocalDisk(const std::string& path) {
  struct statfs fs {};
  return ::statfs(path.c_str(), &fs) == 0 && console::OnLocalDisk(fs);
}

}  // namespace fixture
