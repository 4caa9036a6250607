/*
 * Lists one folder by reading the directory once and stat-ing each entry, then formats the size,
 * time and count texts in GBK. ReadAll does the read that both listing functions share;
 * ReadFolderEntries then puts sub-folders first and keeps directory-read order within each group.
 */
#include "records/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>

#include "foundation/gbk_literal.h"
#include "foundation/text.h"

namespace zentrova {

namespace {

// Lets ReadAll return early without leaving the directory open.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

DateTime LocalDateTime(time_t seconds) {
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return kEmptyDateTime;
  // tm_year counts from 1900 and tm_mon from 0: tm_year 116 and tm_mon 7 give 2016 and 8.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// Every entry of the folder but "." and "..", in directory-read order, with
// what stat tells of it (of the link itself when its target is gone).
std::vector<FolderEntry> ReadAll(const std::filesystem::path& folder) {
  std::vector<FolderEntry> entries;
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return entries;
  // Avoids a doubled slash: "/data/" and "/data" both give "/data/x" for entry "x".
  const std::string prefix = folder.string() + (folder.string().ends_with('/') ? "" : "/");
  while (const dirent* read = readdir(dir.get())) {
    const std::string name = read->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = prefix + name;
    struct stat info {};
    // When stat fails on the link's target, lstat describes the link itself. When both fail, the
    // entry is still listed, with d_type saying whether it is a folder, size 0 and the empty time.
    if (stat(path.c_str(), &info) != 0 && lstat(path.c_str(), &info) != 0) {
      entries.push_back({name, read->d_type == DT_DIR, 0, kEmptyDateTime});
      continue;
    }
    const bool isFolder = S_ISDIR(info.st_mode);
    entries.push_back({name, isFolder, isFolder ? 0 : static_cast<uint64_t>(info.st_size),
                       LocalDateTime(info.st_mtim.tv_sec)});
  }
  return entries;
}

}  // namespace

std::vector<FolderEntry> ReadFolderEntries(const std::filesystem::path& folder) {
  std::vector<FolderEntry> all = ReadAll(folder);
  std::vector<FolderEntry> listed;
  listed.reserve(all.size());
  for (const FolderEntry& entry : all) {
    if (entry.isFolder) listed.push_back(entry);
  }
  // The second pass moves the names out, since `all` is not used again.
  for (FolderEntry& entry : all) {
    if (!entry.isFolder) listed.push_back(std::move(entry));
  }
  return listed;
}

std::vector<std::string> ReadSubfolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (FolderEntry& entry : ReadAll(folder)) {
    if (entry.isFolder) names.push_back(std::move(entry.name));
  }
  return names;
}

std::string FolderEntrySizeText(const FolderEntry& entry) {
  if (entry.isFolder) return "子目录"_gbk;
  return std::to_string(entry.size) + "字节"_gbk;
}

std::string FolderEntryTimeText(const FolderEntry& entry) { return DateTimeToText(entry.modified); }

std::string FolderObjectCountText(size_t count) {
  return "共"_gbk + std::to_string(count) + "个对象"_gbk;
}

}  // namespace zentrova
