#include "records/subscription_record_files.h"

#include <algorithm>
#include <system_error>

namespace zentrova {

namespace {

bool IsRecordFile(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  if (!entry.is_regular_file(error)) return false;
  const std::string name = entry.path().filename().string();
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension == ".txt";
}

std::vector<std::filesystem::path> RecordPaths(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return paths;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    if (IsRecordFile(*it)) paths.push_back(it->path());
  }
  return paths;
}

}  // namespace

std::vector<std::string> ListRecordFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& path : RecordPaths(folder)) names.push_back(path.filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

size_t DeleteRecordFiles(const std::filesystem::path& folder) {
  size_t deleted = 0;
  for (const auto& path : RecordPaths(folder)) {
    std::error_code error;
    if (std::filesystem::remove(path, error)) ++deleted;
  }
  return deleted;
}

}  // namespace zentrova
