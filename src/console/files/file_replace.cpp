/*
 * Puts a new version of a file in place by building it whole in a temporary file of the same
 * folder, flushing it, and renaming it over the name. OpenToReplace records the open descriptor
 * and what the file was then; ReplaceContent fills the temporary from pieces, which are new text
 * or ranges of that old file, checks that the old file is still the recorded one, and renames.
 * Creating a file shares the same filling step but refuses a name already taken. The other
 * functions clean up temporaries, list folders, and read, write or remove files by path. Failures
 * come back as text made from errno, so errno is saved wherever another call could overwrite it
 * first.
 */
#include "console/files/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace console {

namespace {

// The error number is passed in rather than read here, so a caller can save errno, do its cleanup,
// and still report the first cause.
std::string Why(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// Writes at an explicit offset and repeats after a short write, leaving the descriptor's own
// position alone. On false errno holds the cause; empty bytes succeed without touching the file.
bool WriteAllAt(int descriptor, std::string_view bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t written =
        ::pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the message the caller builds.
      if (written == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

// [from, from + size) of in to out at to, in the kernel where it can, else
// through a small buffer.
bool CopyData(int in, std::uint64_t from, std::uint64_t size, int out, std::uint64_t to) {
  while (size > 0) {
    // The call moves these copies, not the positions of the two descriptors; from, to and size are
    // then advanced by what was really copied. One call asks for at most 1 GiB, so a range of 2.5
    // GiB takes at least three rounds.
    auto in_at = static_cast<off_t>(from);
    auto out_at = static_cast<off_t>(to);
    const ssize_t copied = ::copy_file_range(in, &in_at, out, &out_at,
                                             static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 30)), 0);
    if (copied < 0 && errno == EINTR) continue;
    // These errors mean that the kernel cannot copy between these two files. Since from, to and
    // size cover just what is still uncopied, the loop below carries on from there.
    if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                       errno == EOPNOTSUPP)) {
      break;
    }
    if (copied < 0) return false;
    if (copied == 0) {
      errno = ESTALE;  // the old file got shorter while it was copied
      return false;
    }
    from += static_cast<std::uint64_t>(copied);
    to += static_cast<std::uint64_t>(copied);
    size -= static_cast<std::uint64_t>(copied);
  }
  char buffer[65536];
  while (size > 0) {
    const ssize_t got = ::pread(in, buffer, std::min<std::uint64_t>(size, sizeof buffer),
                                static_cast<off_t>(from));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = ESTALE;
      return false;
    }
    if (!WriteAllAt(out, std::string_view(buffer, static_cast<std::size_t>(got)), to)) return false;
    from += static_cast<std::uint64_t>(got);
    to += static_cast<std::uint64_t>(got);
    size -= static_cast<std::uint64_t>(got);
  }
  return true;
}

// The old file's range, its holes skipped: the new file is made as long as
// the whole content at the end, so a skipped range reads as zeros there.
bool CopyRange(int in, std::uint64_t from, std::uint64_t size, int out, std::uint64_t to) {
  // Goes from one stretch of data to the next and keeps each at its distance from the start of the
  // range. With from 4096, size 8192 and to 100, data found at 8192 is written at 100 + (8192 -
  // 4096) = 4196, and bytes 100 to 4195 are left unwritten.
  const std::uint64_t end = from + size;
  std::uint64_t at = from;
  while (at < end) {
    // This moves the position of in, which does not matter because the copying passes explicit
    // offsets.
    const off_t data = ::lseek(in, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0 && errno == ENXIO) return true;  // only a hole is left
    if (data < 0) return CopyData(in, at, end - at, out, to + (at - from));  // no hole map
    const auto data_at = static_cast<std::uint64_t>(data);
    if (data_at >= end) return true;
    const off_t hole = ::lseek(in, data, SEEK_HOLE);
    // The end of the file counts as a hole too, and a hole may begin past the range, so the
    // stretch is cut at end. If the hole cannot be found, the rest of the range is copied as data.
    const std::uint64_t hole_at = hole < 0 ? end : std::min(end, static_cast<std::uint64_t>(hole));
    if (!CopyData(in, data_at, hole_at - data_at, out, to + (data_at - from))) return false;
    at = hole_at;
  }
  return true;
}

std::string NewTemporaryName() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string name(kTemporaryPrefix);
  // The array's size counts its closing NUL, so one is taken off: the index runs from 0 to 61 over
  // 62 characters.
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// A new, empty file of the folder, only for this user, by a name not taken:
// the first free fixed name, or a random one. Never through a link.
int MakeTemporary(int folder, TemporaryNames names, std::string& name) {
  const auto make = [&] {
    // The lambda sees name by reference and tries whatever was last put there. O_EXCL turns a name
    // already taken into EEXIST, and mode 0600 keeps the content private until FillTemporary sets
    // the final mode.
    return ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  };
  if (names == TemporaryNames::Fixed) {
    for (const std::string_view fixed : kFixedTemporaryNames) {
      name = fixed;
      const int descriptor = make();
      // Only a taken name is worth another try; a different error, such as a folder without write
      // permission, is returned at once. When the names run out, errno is still EEXIST, which
      // CannotMakeBeside tests.
      if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;  // every fixed name taken by something the edit's start left
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = NewTemporaryName();
    const int descriptor = make();
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

// Reads the errno that MakeTemporary left, so no call that may change it can come between the two.
std::string CannotMakeBeside(const std::string& shown, TemporaryNames names) {
  if (names == TemporaryNames::Fixed && errno == EEXIST) {
    return "cannot make a new file beside " + shown + ": " + std::string(kFixedTemporaryNames[0]) +
           " and " + std::string(kFixedTemporaryNames[1]) + " are both there already";
  }
  return Why("cannot make a new file beside " + shown, errno);
}

// The mask can only be read by setting another, so it is set to 0 and put straight back. It is
// applied by hand because fchmod, unlike open, ignores it: a mask of 022 gives mode 0644.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Asks for the size of the list, then for the list itself, in which the names stand one after
// another, each closed by a NUL. A list of "user.a" and "user.b" is 14 bytes, and the names are
// cut at 0 and 7. An error other than growth gives no names, so a file system without attributes
// counts as a file that has none.
std::vector<std::string> AttributeNames(int descriptor) {
  std::vector<std::string> names;
  for (;;) {
    const ssize_t size = ::flistxattr(descriptor, nullptr, 0);
    if (size <= 0) return names;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(descriptor, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) return names;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const std::size_t end = list.find('\0', at);
      names.push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return names;
  }
}

// Every extended attribute of from on to (the ACLs are two of them), and
// none that to has got from its folder's default ACL but from lacks.
bool CopyAttributes(int from, int to, std::string& failed) {
  const std::vector<std::string> names = AttributeNames(from);
  // The inherited ones go first; left in place, a default ACL of the folder could grant access
  // that the old file did not.
  for (const std::string& name : AttributeNames(to)) {
    if (std::find(names.begin(), names.end(), name) == names.end() &&
        ::fremovexattr(to, name.c_str()) != 0) {
      failed = Why("cannot remove the inherited attribute " + name, errno);
      return false;
    }
  }
  for (const std::string& name : names) {
    const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) {
      failed = Why("cannot read the attribute " + name, errno);
      return false;
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    // Sets got bytes rather than size, because the value may have become shorter between the two
    // reads. Flags of 0 create the attribute or replace one already there.
    if (got < 0 || ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0) {
      failed = Why("cannot keep the attribute " + name, errno);
      return false;
    }
  }
  return true;
}

// An inode number is unique only within its file system, so the device is compared with it.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The change time is compared as well because a program can set the modification time back, but
// not that one. It also moves on a change of mode or owner, so such a change counts even when the
// content is the same.
bool Unchanged(const struct stat& a, const struct stat& b) {
  return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Content, then owner, attributes and mode like the old file (when like is
// given), flushed. On false error says why and the new file is gone.
bool FillTemporary(int folder, int descriptor, const std::string& temporary,
                   const std::vector<Piece>& pieces, int old, const struct stat* like,
                   const std::string& shown, bool force, std::string& error) {
  // The place of the next piece and, after the last, the length of the file. Ten bytes of text
  // followed by a range of 100 put the range at 10 and end with 110.
  std::uint64_t at = 0;
  bool ok = true;
  for (const Piece& piece : pieces) {
    // A size of 0 marks a piece of text; any other size is a range of the old file, for which old
    // must be an open descriptor.
    if (piece.Size == 0) {
      ok = WriteAllAt(descriptor, piece.Bytes, at);
      at += piece.Bytes.size();
    } else {
      ok = CopyRange(old, piece.From, piece.Size, descriptor, at);
      at += piece.Size;
    }
    if (!ok) {
      error = Why("cannot write the new " + shown, errno);
      break;
    }
  }
  // A last range that ends in a hole leaves the file shorter than at; this stretches it to the
  // full length.
  if (ok && ::ftruncate(descriptor, static_cast<off_t>(at)) != 0) {
    ok = false;
    error = Why("cannot write the new " + shown, errno);
  }
  if (ok && like != nullptr) {
    // The owner first: a change of owner clears the set-id bits. Only root
    // may give a file away; anyone may give it a group they belong to.
    if (::fchown(descriptor, like->st_uid, like->st_gid) != 0) {
      // Saved because the second try below overwrites errno, and the message is to give the reason
      // of the first.
      const int why = errno;
      // An owner of -1 leaves the owner as it is and changes only the group.
      const bool group_kept = ::fchown(descriptor, static_cast<uid_t>(-1), like->st_gid) == 0;
      if (!force) {
        ok = false;
        error = Why(std::string("cannot keep the owner") + (group_kept ? "" : " and group") +
                        " of " + shown + " (--force rewrites it as yours)",
                    why);
      } else {
        // With force this is a note, not a failure: ok stays true, and ReplaceContent hands the
        // text on beside its success.
        error = shown + " now belongs to you" + (group_kept ? " (its group kept)" : "");
      }
    }
    std::string failed;
    // Attributes come after the owner, since a change of owner also drops file capabilities, which
    // are stored as an attribute.
    if (ok && !CopyAttributes(old, descriptor, failed)) {
      if (!force) {
        ok = false;
        error = failed + " of " + shown + " (--force rewrites it without)";
      } else {
        error += (error.empty() ? "" : "; ") + failed;
      }
    }
  }
  // The mode comes last because the steps above can alter it: chown clears set-id bits, and
  // setting an ACL rewrites permission bits. The mask 07777 keeps the set-id and sticky bits and
  // drops the file type.
  if (ok && ::fchmod(descriptor, like != nullptr ? like->st_mode & 07777 : NewFileMode()) != 0) {
    ok = false;
    error = Why("cannot set the mode of the new " + shown, errno);
  }
  // The content must reach the disk before the caller's rename does; otherwise a crash could leave
  // the name on a file whose data was never written.
  if (ok && ::fsync(descriptor) != 0) {
    ok = false;
    error = Why("cannot flush the new " + shown + " to the disk", errno);
  }
  // The descriptor is closed on every path, but a failed close is reported only when nothing
  // failed earlier, so the first cause stays in error.
  if (::close(descriptor) != 0 && ok) {
    ok = false;
    error = Why("cannot write the new " + shown, errno);
  }
  if (!ok) ::unlinkat(folder, temporary.c_str(), 0);
  return ok;
}

// The name appears only once the file is complete. There is no old file here, so no owner or
// attributes are copied and the mode comes from the umask.
bool CreateNew(int folder, TemporaryNames names, const std::string& name, std::string_view bytes,
               const std::string& shown, std::string& error, struct stat* made) {
  const HeldSignals held;
  std::string temporary;
  const int descriptor = MakeTemporary(folder, names, temporary);
  if (descriptor < 0) {
    error = CannotMakeBeside(shown, names);
    return false;
  }
  if (!FillTemporary(folder, descriptor, temporary, {Piece::Text(std::string(bytes))}, -1, nullptr,
                     shown, false, error)) {
    return false;
  }
  // The test for an existing name and the rename are one step in the kernel, so a file that
  // appears at the last moment is not overwritten.
  int result = ::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the no-replace rename: a hard link refuses an
    // existing name as well.
    result = ::linkat(folder, temporary.c_str(), folder, name.c_str(), 0);
  }
  // Taken before the calls below can change errno; it is used only when result shows a failure.
  const int why = errno;
  // Gives the caller the identity of the new file, in the form that RemoveFileIn compares before
  // it removes one.
  if (result == 0 && made != nullptr) ::fstatat(folder, name.c_str(), made, AT_SYMLINK_NOFOLLOW);
  ::unlinkat(folder, temporary.c_str(), 0);  // gone already after a rename
  if (result != 0) {
    error = why == EEXIST ? shown + " exists already" : Why("cannot write " + shown, why);
    return false;
  }
  ::fsync(folder);
  return true;
}

// "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/", so the result can always be
// opened as a folder name.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Blocks the signals that would by default end the program, so that it does not stop halfway and
// leave a temporary file behind. A signal sent meanwhile stays pending. The block covers the
// calling thread only.
HeldSignals::HeldSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

// Puts back the earlier mask instead of unblocking the five signals, so one that was blocked
// before stays blocked and holds may be nested. A pending signal is delivered here if that mask
// lets it through.
HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

OpenOutcome OpenToReplace(int folder, const std::string& name, FileToReplace& file,
                          std::string& error, bool only_read) {
  CloseReplaced(file);
  file.Name = name;
  // O_RDWR makes the open itself test the right to write the file, which a rename would not, as
  // that needs only rights on the folder. O_NONBLOCK keeps the open from waiting on a pipe before
  // its type is checked below.
  file.Descriptor = ::openat(folder, name.c_str(),
                             (only_read ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                                 O_CLOEXEC);
  if (file.Descriptor < 0) {
    const int why = errno;
    struct stat entry {};
    // A missing file is an outcome of its own and sets no error text; the caller may go on to
    // create it.
    if (why == ENOENT) return OpenOutcome::Missing;
    if (why == ELOOP || (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISLNK(entry.st_mode))) {
      error = name + " is a symbolic link; only a regular file of the folder itself is rewritten";
    } else if (why == EISDIR) {
      error = name + " is not a regular file; only regular files are rewritten";
    } else if (why == EACCES || why == EPERM || why == EROFS || why == ETXTBSY) {
      error = Why("you may not write " + name, why);
    } else {
      error = Why("cannot open " + name, why);
    }
    return OpenOutcome::Refused;
  }
  if (::fstat(file.Descriptor, &file.Opened) != 0) {
    error = Why("cannot look at " + name, errno);
  } else if (!S_ISREG(file.Opened.st_mode)) {
    // A rename moves one name only, so the other links would keep the old content. With only_read
    // such a file is let through.
    error = name + " is not a regular file; only regular files are rewritten";
  } else if (file.Opened.st_nlink != 1 && !only_read) {
    error = name + " has " + std::to_string(file.Opened.st_nlink) +
            " hard links; a rewrite would part them, so it is refused";
  } else {
    return OpenOutcome::Opened;
  }
  CloseReplaced(file);
  return OpenOutcome::Refused;
}

void CloseReplaced(FileToReplace& file) {
  if (file.Descriptor >= 0) ::close(file.Descriptor);
  // The name and the recorded stat go too, so they cannot be held against a file opened later.
  file = FileToReplace{};
}

// Reaching the end of the file is no error: bytes is cut to what was there, and the caller must
// look at its size. Asking for 100 bytes at 50 in a file of 120 gives true and 70 bytes. On false
// bytes is not to be used.
bool ReadAt(int descriptor, std::uint64_t offset, std::size_t size, std::string& bytes,
            std::string& error) {
  bytes.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(descriptor, bytes.data() + got, size - got,
                              static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Why("cannot read", errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return true;
}

// On Failed or Changed the old file still stands under its name and error says why. On Replaced
// error is empty or tells what force gave up. The record in file then describes the replaced file,
// so it must be opened again before another edit.
ReplaceOutcome ReplaceContent(int folder, TemporaryNames names, const FileToReplace& file,
                              const std::vector<Piece>& pieces, bool force, std::string& error,
                              std::string_view still_holds) {
  const HeldSignals held;
  std::string temporary;
  const int descriptor = MakeTemporary(folder, names, temporary);
  if (descriptor < 0) {
    error = CannotMakeBeside(file.Name, names);
    return ReplaceOutcome::Failed;
  }
  std::string note;
  if (!FillTemporary(folder, descriptor, temporary, pieces, file.Descriptor, &file.Opened,
                     file.Name, force, note)) {
    error = note;
    return ReplaceOutcome::Failed;
  }
  // The name must still name the file that was read, unchanged since: a
  // link swapped in, a file put in its place or written meanwhile, and the
  // new content would rest on bytes that are no longer there.
  struct stat now {}, named {};
  std::string head, ignored;
  // Two writes within one tick of the file system's clock can leave the size and times equal, so
  // the start of the file is also compared with still_holds when that is given. A file now shorter
  // than still_holds gives a shorter head and counts as rewritten.
  const bool rewritten =
      !still_holds.empty() &&
      (!ReadAt(file.Descriptor, 0, still_holds.size(), head, ignored) || head != still_holds);
  // The stat of the descriptor shows whether the file that was read has been written to; the stat
  // of the name shows whether the name still leads to it. Both come after the filling, so a change
  // made during the copy is noticed.
  if (rewritten || ::fstat(file.Descriptor, &now) != 0 || !Unchanged(now, file.Opened) ||
      ::fstatat(folder, file.Name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(named, file.Opened)) {
    ::unlinkat(folder, temporary.c_str(), 0);
    error = file.Name + " was changed or replaced while it was being edited";
    return ReplaceOutcome::Changed;
  }
  if (::renameat(folder, temporary.c_str(), folder, file.Name.c_str()) != 0) {
    error = Why("cannot put the new file in place of " + file.Name, errno);
    ::unlinkat(folder, temporary.c_str(), 0);
    return ReplaceOutcome::Failed;
  }
  // The rename is on the disk only when the folder is; a folder that cannot
  // be flushed (some file systems refuse) still holds the new file.
  ::fsync(folder);
  error = note;  // what --force gave up, if anything
  return ReplaceOutcome::Replaced;
}

bool CreateNewFileIn(int folder, TemporaryNames names, const std::string& name,
                     std::string_view bytes, std::string& error, struct stat* made) {
  return CreateNew(folder, names, name, bytes, name, error, made);
}

// Removes the name only while it leads to the file described by identity. Device and inode alone
// decide, so a file written to since then is still removed; a name that is already gone is
// reported as changed.
bool RemoveFileIn(int folder, const std::string& name, const struct stat& identity,
                  std::string& error) {
  struct stat named {};
  if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(named, identity)) {
    error = name + " was changed or replaced meanwhile; it is kept";
    return false;
  }
  if (::unlinkat(folder, name.c_str(), 0) != 0) {
    error = Why("cannot remove " + name, errno);
    return false;
  }
  ::fsync(folder);
  return true;
}

void RemoveFixedTemporaryFiles(int folder, std::vector<std::string>& removed,
                               std::vector<std::string>& left) {
  removed.clear();
  left.clear();
  for (const std::string_view fixed : kFixedTemporaryNames) {
    const std::string name(fixed);
    struct stat entry {};
    // A name that is not there goes in neither list.
    if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(entry.st_mode)) {
      left.push_back(name + " is not a regular file, so it was not removed");
    } else if (::unlinkat(folder, name.c_str(), 0) == 0) {
      removed.push_back(name);
    } else {
      left.push_back(Why("cannot remove " + name, errno));
    }
  }
  if (!removed.empty()) ::fsync(folder);
}

bool FindTemporaryFiles(int folder, std::vector<std::string>& names, std::string& error) {
  names.clear();
  // closedir closes the descriptor given to fdopendir, so the folder is opened anew and the
  // caller's own stays open. The new one also has its own read position, which starts at the first
  // entry.
  const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = copy < 0 ? nullptr : ::fdopendir(copy);
  if (listing == nullptr) {
    error = Why("cannot list the folder", errno);
    // Until fdopendir succeeds the descriptor still belongs to this function and must be closed
    // here.
    if (copy >= 0) ::close(copy);
    return false;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (IsTemporaryName(name)) {
      names.emplace_back(name);
    }
  }
  ::closedir(listing);
  return true;
}

// A name that cannot be removed is passed over without a report, and one flush of the folder
// covers them all.
void RemoveTemporaryFiles(int folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) ::unlinkat(folder, name.c_str(), 0);
  if (!names.empty()) ::fsync(folder);
}

bool ForEachEntry(const std::string& folder, const std::function<void(std::string_view)>& visit,
                  std::string& error) {
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) {
    error = Why("cannot list " + folder, errno);
    return false;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    // The view points into the directory entry, which the next readdir may overwrite, so visit
    // must copy a name that it wants to keep.
    if (name != "." && name != "..") visit(name);
  }
  ::closedir(listing);
  return true;
}

// Writes into the file itself, without a temporary: an existing file is emptied by the open and
// keeps its owner and mode, and 0666 less the umask applies to a new one. After a failure the file
// holds what was written so far.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    error = Why("cannot write " + path, errno);
    return false;
  }
  bool ok = WriteAllAt(descriptor, bytes, 0);
  int why = errno;
  if (::close(descriptor) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (!ok) error = Why("cannot write " + path, why);
  return ok;
}

// AT_EACCESS asks with the effective user and group, as a real write would, not with the real
// ones. A missing path gives false too.
bool MayWrite(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Follows links, so the stamp is that of the target. The time is joined into nanoseconds: 2
// seconds and 5 nanoseconds give 2000000005. A path that cannot be looked at gives a default
// stamp.
FileStamp StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
          static_cast<unsigned long long>(info.st_size),
          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

bool RemoveFile(const std::string& path, std::string& error) {
  if (::unlink(path.c_str()) != 0) {
    error = Why("cannot remove " + path, errno);
    return false;
  }
  // The name is already gone here, so a folder that cannot be opened or flushed does not turn the
  // result into a failure.
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

bool FlushFileSystemOf(const std::string& folder, std::string& error) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    error = Why("cannot open " + folder, errno);
    return false;
  }
  // The descriptor only tells which file system is meant; syncfs flushes everything on it, so many
  // files written without a flush of their own are covered by one call.
  const bool flushed = ::syncfs(descriptor) == 0;
  if (!flushed) error = Why("cannot flush " + folder + " to the disk", errno);
  ::close(descriptor);
  return flushed;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  // Links are followed here. O_NONBLOCK lets the open of a pipe return at once, so the check for a
  // regular file can refuse it.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    error = Why("cannot open " + path, errno);
    return false;
  }
  struct stat st {};
  if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + " is not a regular file";
    ::close(descriptor);
    return false;
  }
  char buffer[65536];
  // Reads until the end rather than for st_size bytes, so a file that grows meanwhile, or one that
  // reports a size of 0 as those in /proc do, is still read to its end. After a read error bytes
  // keeps the part already read.
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = Why("cannot read " + path, errno);
      ::close(descriptor);
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(descriptor);
  return true;
}

}  // namespace console
