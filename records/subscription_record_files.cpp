/*
 * Finds the record files of a folder and lists or deletes them. RecordPaths gathers the regular
 * files whose names end in ".txt" in any letter case, and ListRecordFiles sorts their names with
 * RecordNameLess. File-system errors never throw: they cut the walk short or pass over a file.
 */
#include "records/subscription_record_files.h"

#include <algorithm>
#include <string_view>
#include <system_error>

namespace zentrova {

namespace {

bool IsRecordFile(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  if (!entry.is_regular_file(error)) return false;
  const std::string name = entry.path().filename().string();
  // A name shorter than four characters cannot end in the extension; lowering only ASCII letters
  // lets ".TXT" and ".Txt" match too.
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
  // The error code is checked after each step, so a failure partway through ends the walk with the
  // paths found so far.
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    if (IsRecordFile(*it)) paths.push_back(it->path());
  }
  return paths;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The names compared without their ".txt", runs of digits by their value: a
// run's record comes before the same second's " (2)", and " (9)" before " (10)".
// Dates and times in the names have fixed widths, so they keep their order.
bool RecordNameLess(std::string_view a, std::string_view b) {
  // Every name here passed IsRecordFile, so it is at least four bytes long and ends in the
  // extension that is dropped.
  const std::string_view stemA = a.substr(0, a.size() - 4);
  const std::string_view stemB = b.substr(0, b.size() - 4);
  size_t i = 0, j = 0;
  while (i < stemA.size() && j < stemB.size()) {
    if (IsDigit(stemA[i]) && IsDigit(stemB[j])) {
      size_t endA = i, endB = j;
      while (endA < stemA.size() && IsDigit(stemA[endA])) ++endA;
      while (endB < stemB.size() && IsDigit(stemB[endB])) ++endB;
      std::string_view runA = stemA.substr(i, endA - i), runB = stemB.substr(j, endB - j);
      while (runA.size() > 1 && runA.front() == '0') runA.remove_prefix(1);
      while (runB.size() > 1 && runB.front() == '0') runB.remove_prefix(1);
      // Once leading zeros are gone (one digit is kept, so "0" stays), a longer run is the larger
      // number: "9" against "10" gives 1 < 2, so " (9)" comes first.
      if (runA.size() != runB.size()) return runA.size() < runB.size();
      if (runA != runB) return runA < runB;
      i = endA;
      j = endB;
      continue;
    }
    if (stemA[i] != stemB[j]) return static_cast<unsigned char>(stemA[i]) < static_cast<unsigned char>(stemB[j]);
    ++i;
    ++j;
  }
  // When one stem runs out, the shorter one comes first, so "X" sorts before "X (2)".
  if ((i < stemA.size()) != (j < stemB.size())) return j < stemB.size();
  // Stems that are equal by this rule, such as "a01" and "a1", fall back to comparing the whole
  // names' bytes, so the sort still gets a strict order.
  return a < b;
}

}  // namespace

std::vector<std::string> ListRecordFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& path : RecordPaths(folder)) names.push_back(path.filename().string());
  std::sort(names.begin(), names.end(), RecordNameLess);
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
