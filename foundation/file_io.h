// Whole-file reads and writes. A write goes to a temporary file beside the
// target and is renamed over it, so a failed write leaves the old file whole;
// the folder is synced after the rename, so the new name survives a power cut.
// The temporary file is named "." + target name + ".tmp-" + 8 hex digits
// (lower case) and is locked (flock) while it is written: the next write of the same
// target removes such files that no writer holds any more (left by a crash).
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

// The file's text: its bytes up to the first zero byte, as every text of the
// program ends there. nullopt as ReadWholeFile.
std::optional<std::string> ReadWholeText(const std::filesystem::path& path);

// Writes `bytes` as the whole file. On failure returns false, fills `error`
// when given, and leaves any old file as it was. `mode` sets the new file's
// permission bits (e.g. 0600 for files holding secrets).
bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes,
                    std::string* error = nullptr, unsigned mode = 0644);

}  // namespace zentrova
