// Whole-file reads and writes. A write goes to a temporary file beside the
// target and is renamed over it, so a failed write leaves the old file whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zentrova {

// The file's bytes, or nullopt when it is missing or cannot be read
// (a missing file is never taken for an empty one).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Writes `bytes` as the whole file. On failure returns false, fills `error`
// when given, and leaves any old file as it was. `mode` sets the new file's
// permission bits (e.g. 0600 for files holding secrets).
bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes,
                    std::string* error = nullptr, unsigned mode = 0644);

}  // namespace zentrova
