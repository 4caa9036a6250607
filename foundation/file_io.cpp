#include "foundation/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>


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
// that cut long names leave room for (file systems take 255).
constexpr std::string_view kTempMark = ".tmp-";
constexpr size_t kTempDigits = 8;

bool Fail(std::string* error, const std::string& what, int err) {
  if (error) *error = what + ": " + std::strerror(err);
  return false;
}

// "." + target name + kTempMark: what every temporary file of the target begins with.
std::string TempPrefix(const std::filesystem::path& path) {
  return "." + path.filename().string() + std::string(kTempMark);
}

bool IsTempName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kTempDigits || name.substr(0, prefix.size()) != prefix) return false;
  for (char c : name.substr(prefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Removes the temporary files of the target that no writer holds: a writer
// keeps its file locked from creation to rename, so a file whose lock can be
// taken was left by a writer that ended before its rename.
void RemoveStaleTemps(const std::filesystem::path& dir, const std::string& prefix) {
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* listing = ::fdopendir(dirFd);
  if (!listing) {
    ::close(dirFd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (!IsTempName(name, prefix)) continue;
    int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(dirFd, entry->d_name, 0);  // still locked, so no writer takes it up meanwhile
    }
    ::close(fd);
  }
  ::closedir(listing);  // closes dirFd too
}

// Creates and locks a new temporary file for the target; -1 (errno set) when it cannot.
int CreateTemp(const std::filesystem::path& dir, const std::string& prefix, unsigned mode,
               std::filesystem::path& temp) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = prefix;
    for (uint64_t bits = rng(), k = 0; k < kTempDigits; ++k, bits >>= 4) name.push_back(kHex[bits & 15]);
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
  const std::string prefix = TempPrefix(path_);
  RemoveStaleTemps(dir_, prefix);
  fd_ = CreateTemp(dir_, prefix, mode, temp_);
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
