#include "foundation/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace zentrova {

int OpenRegularFileForReading(const std::filesystem::path& path, uint64_t* size) {
  // Non-blocking, so that opening a FIFO returns at once; its kind is then refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, size_t maxBytes) {
  uint64_t fileSize = 0;
  const int fd = OpenRegularFileForReading(path, &fileSize);
  if (fd < 0) return std::nullopt;
  if (fileSize > maxBytes) {
    ::close(fd);
    return std::nullopt;
  }
  // Read straight into the text, sized as the file is (one byte more, so the
  // end shows without growing it); a file that grows meanwhile is read to its
  // end all the same, up to `maxBytes`.
  std::string bytes(static_cast<size_t>(fileSize) + 1, '\0');
  size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(bytes.size() + 65536);
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > maxBytes - done) {  // it grew while being read
      ::close(fd);
      return std::nullopt;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

std::optional<std::string> ReadWholeText(const std::filesystem::path& path) {
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (bytes) bytes->resize(std::min(bytes->size(), bytes->find('\0')));
  return bytes;
}

namespace {

// "." + name + ".tmp-" + 8 hex digits: 14 bytes more than the name, which callers
// that cut long names leave room for (file systems take 255). The first six
// digits are the writer's process id (Linux's are below 2^22), the last two a
// number of the writing process's own, so that its threads never pick one name.
constexpr std::string_view kTempMark = ".tmp-";
constexpr size_t kTempDigits = 8;
constexpr size_t kPidDigits = 6;
constexpr char kHexDigits[] = "0123456789abcdef";

bool Fail(std::string* error, const std::string& what, int err) {
  if (error) *error = what + ": " + std::strerror(err);
  return false;
}

// "." + target name + kTempMark: what every temporary file of the target begins with.
std::string TempPrefix(const std::filesystem::path& path) {
  return "." + path.filename().string() + std::string(kTempMark);
}

// The writing process of a temporary file of ours, by its name; nullopt for a
// name of any other shape (nothing else in a folder is ever ours to remove).
std::optional<pid_t> TempWriter(std::string_view name) {
  if (name.size() <= 1 + kTempMark.size() + kTempDigits || name[0] != '.') return std::nullopt;
  const size_t digits = name.size() - kTempDigits;
  if (name.substr(digits - kTempMark.size(), kTempMark.size()) != kTempMark) return std::nullopt;
  pid_t pid = 0;
  for (size_t k = 0; k < kTempDigits; ++k) {
    const char c = name[digits + k];
    const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (value < 0) return std::nullopt;
    if (k < kPidDigits) pid = pid * 16 + value;
  }
  return pid;
}

// Only a process the system no longer knows is gone: one alive, a zombie not
// yet reaped or one of another user (EPERM) may still be writing, and so may
// whatever now runs under a reused id, so its files are kept.
bool WriterIsGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// Whether this process has not yet looked for leftovers in the folder open at
// `dirFd`: looked for once per folder and process, so that a write into a
// folder of many files (a year of subscription records) does not read its
// whole listing each time. A folder is known by its path, its inode and, where
// the file system keeps it, its birth time, so that a folder made anew in the
// place of one removed is looked into again (a new inode may take a removed
// one's number); a child made by fork looks again too.
bool FirstLookInto(const std::filesystem::path& dir, int dirFd) {
  using Key = std::tuple<uint64_t, uint64_t, int64_t, uint32_t, std::string>;  // device, inode, birth, path
  Key key;
  struct statx folder {};
  if (::statx(dirFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &folder) == 0) {
    const bool born = (folder.stx_mask & STATX_BTIME) != 0;
    key = {makedev(folder.stx_dev_major, folder.stx_dev_minor), folder.stx_ino,
           born ? folder.stx_btime.tv_sec : 0, born ? folder.stx_btime.tv_nsec : 0, dir.lexically_normal()};
  } else {
    // A system without statx (or one that refuses it): no birth time.
    struct stat plain {};
    if (::fstat(dirFd, &plain) != 0) return false;
    key = {plain.st_dev, plain.st_ino, 0, 0, dir.lexically_normal()};
  }
  // Never destroyed: a write made while the program ends still finds them.
  static std::mutex& mutex = *new std::mutex;
  static std::set<Key>& looked = *new std::set<Key>;
  static pid_t lookingProcess = 0;
  std::lock_guard lock(mutex);
  if (lookingProcess != ::getpid()) {
    looked.clear();
    lookingProcess = ::getpid();
  }
  return looked.insert(std::move(key)).second;
}

// Removes the folder's temporary files of ours (of any target) whose writer is
// gone, left by a crash. Besides its id being unknown, a file's lock must be
// free: a writer keeps its file locked from creation to rename, which also
// guards one whose id this process cannot see (another pid namespace).
void RemoveTempsOfGoneWriters(const std::filesystem::path& dir) {
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  if (!FirstLookInto(dir, dirFd)) {
    ::close(dirFd);
    return;
  }
  DIR* listing = ::fdopendir(dirFd);
  if (!listing) {
    ::close(dirFd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::optional<pid_t> writer = TempWriter(entry->d_name);
    if (!writer || !WriterIsGone(*writer)) continue;
    // A link, folder, FIFO or device with such a name is no file of ours: not even opened.
    struct stat named {};
    if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) continue;
    int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(dirFd, entry->d_name, 0);  // still locked, so no writer takes it up meanwhile
    }
    ::close(fd);
  }
  ::closedir(listing);  // closes dirFd too
}

// Creates and locks a new temporary file for the target; -1 (errno set) when it cannot.
int CreateTemp(const std::filesystem::path& dir, const std::string& prefix, unsigned mode,
               std::filesystem::path& temp) {
  static std::atomic<unsigned> sequence{0};
  std::string name = prefix;
  for (auto pid = static_cast<unsigned>(::getpid()), k = 0u; k < kPidDigits; ++k) {
    name.push_back(kHexDigits[(pid >> (4 * (kPidDigits - 1 - k))) & 15]);
  }
  // The next numbers in turn: a name may be taken by a live writer of this
  // process or by a leftover of a process that had this id before.
  for (int attempt = 0; attempt < 256; ++attempt) {
    const unsigned number = sequence.fetch_add(1, std::memory_order_relaxed);
    name.resize(prefix.size() + kPidDigits);
    name.push_back(kHexDigits[(number >> 4) & 15]);
    name.push_back(kHexDigits[number & 15]);
    temp = dir / name;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    ::flock(fd, LOCK_EX);
    // A cleaner may have taken the lock between the create and the flock and removed the name:
    // the file is only ours while the name still leads to it.
    struct stat mine {}, named {};
    if (::fstat(fd, &mine) == 0 && ::lstat(temp.c_str(), &named) == 0 && mine.st_ino == named.st_ino &&
        mine.st_dev == named.st_dev) {
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

void SyncFolder(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // the rename is done either way; some file systems cannot sync a folder
  ::close(fd);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::filesystem::path path, unsigned mode, WriteDurability durability)
    : path_(std::move(path)), durability_(durability) {
  dir_ = path_.parent_path();
  if (dir_.empty()) dir_ = ".";
  RemoveTempsOfGoneWriters(dir_);
  fd_ = CreateTemp(dir_, TempPrefix(path_), mode, temp_);
  if (fd_ < 0) Fail(&error_, "cannot create a temporary file in " + dir_.string(), errno);
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() {
  if (fd_ < 0) return;
  ::unlink(temp_.c_str());  // still locked, so no cleaner races us for it
  ::close(fd_);
  fd_ = -1;
}

bool AtomicFileWriter::Append(std::string_view bytes) {
  if (fd_ < 0) return false;
  // A synced file goes out in steps: after each the disk starts writing it
  // while the next is copied (or built by the caller), so the sync at the end
  // finds little left to wait for.
  const size_t step = durability_ == WriteDurability::kSynced ? kWritebackStep : bytes.size();
  for (size_t from = 0; from < bytes.size();) {
    const size_t piece = std::min(step, bytes.size() - from);
    size_t done = 0;
    while (done < piece) {
      ssize_t n = ::write(fd_, bytes.data() + from + done, piece - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(&error_, "cannot write " + path_.string(), errno);
        Abandon();
        return false;
      }
      done += static_cast<size_t>(n);
    }
    from += piece;
    written_ += piece;
    if (durability_ == WriteDurability::kSynced && written_ - flushedTo_ >= kWritebackStep) {
      ::sync_file_range(fd_, static_cast<off_t>(flushedTo_), static_cast<off_t>(written_ - flushedTo_),
                        SYNC_FILE_RANGE_WRITE);
      flushedTo_ = written_;
    }
  }
  return true;
}

bool AtomicFileWriter::Commit(std::string* error) {
  auto failed = [&] {
    if (error) *error = error_;
    return false;
  };
  if (fd_ < 0) return failed();
  if (durability_ == WriteDurability::kSynced && ::fsync(fd_) != 0) {
    Fail(&error_, "cannot write " + path_.string(), errno);
    Abandon();
    return failed();
  }
  // Renamed while still locked, so no cleaner can take the file between the write and the rename.
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    Fail(&error_, "cannot replace " + path_.string(), errno);
    Abandon();
    return failed();
  }
  ::close(fd_);
  fd_ = -1;
  if (durability_ == WriteDurability::kSynced) SyncFolder(dir_);
  return true;
}

bool RemoveFile(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes, std::string* error, unsigned mode,
                    WriteDurability durability) {
  AtomicFileWriter writer(path, mode, durability);
  writer.Append(bytes);
  return writer.Commit(error);
}

}  // namespace zentrova
