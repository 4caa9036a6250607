// The record files of finished subscription runs, as the multi-thread
// subscription window lists and clears them: the regular files of a folder
// whose names end in ".txt" (letters of the extension in either case, as the
// desktop's "*.txt" matches them). Names are the bytes on disk (UTF-8).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zentrova {

// The names (file name with extension, no folder) of the record files in
// `folder`, in the order their runs ended: by the bytes before ".txt", runs of
// digits by their value, so "X.txt" comes before "X (2).txt" and "X (9).txt"
// before "X (10).txt"; empty when the folder is missing.
std::vector<std::string> ListRecordFiles(const std::filesystem::path& folder);

// Deletes every record file of `folder`; folders and files of other
// extensions stay. Returns how many were deleted; a file that cannot be
// deleted is passed over.
size_t DeleteRecordFiles(const std::filesystem::path& folder);

}  // namespace zentrova
