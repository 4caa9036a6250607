// Whole-file reads and writes. A write goes to a temporary file beside the
// target and is renamed over it, so a failed write leaves the old file whole;
// the folder is synced after the rename, so the new name survives a power cut.
// The temporary file is named "." + target name + ".tmp-" + 8 hex digits
// (lower case), the first six the writing process's id, and is locked (flock)
// while it is written. The first write of a process into a folder removes the
// folder's files of that shape, of every target, whose writing process the
// system no longer knows and whose lock is free (left by a crash); a file of
// a live process, or of any other name or kind, is never touched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zentrova {

// The file's bytes, or nullopt when it is missing, cannot be read, is not a
// regular file (a FIFO or device is never opened for reading, so it cannot
// hang the caller) or is longer than `maxBytes` (a missing file is never taken
// for an empty one).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, size_t maxBytes = SIZE_MAX);

// Opens a regular file for reading, without blocking on a FIFO or device
// put in its place (such a file is refused, as is a folder). The descriptor,
// or -1 with errno set (ENOENT for a missing file, EINVAL for one that is not
// a regular file); `size`, when given, gets the file's length.
int OpenRegularFileForReading(const std::filesystem::path& path, uint64_t* size = nullptr);

// The file's text: its bytes up to the first zero byte, as every text of the
// program ends there. nullopt as ReadWholeFile.
std::optional<std::string> ReadWholeText(const std::filesystem::path& path);

// Removes the name (a link, never what it leads to). Freeing a big scratch
// file's blocks costs the caller tens of milliseconds at most (570 MB closed
// in 19-33 ms, measured beside the Excel import's end), so it is not handed to
// another thread. False when the name could not be removed (a missing file
// among them).
bool RemoveFile(const std::filesystem::path& path);

// How far a finished write goes before the file takes its name.
enum class WriteDurability {
  kSynced,   // the bytes and the new name are on disk before the write reports success
  kScratch,  // a scratch file that lives only while the program runs: whole and renamed
             // into place, but left to the system to flush (a crash loses it with the
             // program's own memory, which it only mirrors)
};

// Writes `bytes` as the whole file. On failure returns false, fills `error`
// when given, and leaves any old file as it was. `mode` sets the new file's
// permission bits (e.g. 0600 for files holding secrets).
bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
                    unsigned mode = 0644, WriteDurability durability = WriteDurability::kSynced);

// Writes a whole file in pieces, with WriteWholeFile's promise: the target
// gets the new bytes only when every piece was written and Commit succeeded;
// otherwise (a failed piece, no Commit) the temporary file is removed and an
// old file stays as it was.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::filesystem::path path, unsigned mode = 0644,
                            WriteDurability durability = WriteDurability::kSynced);
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();  // abandons the write unless it was committed

  bool ok() const { return fd_ >= 0; }
  // False once a piece could not be written (later pieces are dropped).
  bool Append(std::string_view bytes);
  // Syncs as asked and renames the file into place. False, with `error`
  // filled, when any step failed.
  bool Commit(std::string* error = nullptr);

 private:
  void Abandon();

  std::filesystem::path path_;
  std::filesystem::path dir_;
  std::filesystem::path temp_;
  WriteDurability durability_;
  int fd_ = -1;
  std::string error_;
  static constexpr uint64_t kWritebackStep = uint64_t{4} << 20;
  uint64_t written_ = 0;
  uint64_t flushedTo_ = 0;
};

}  // namespace zentrova
