// One folder of the local file system as the file-browser window lists it:
// its entries in the order the directory read gives them, sub-folders first,
// and the texts of their size and modification-time columns. Names are the
// bytes on disk (UTF-8 on this desktop); the texts are GBK.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/date_time.h"

namespace zentrova {

struct FolderEntry {
  std::string name;  // as on disk, without a folder
  bool isFolder = false;
  uint64_t size = 0;   // bytes; 0 for a folder
  DateTime modified;   // last modification, local time
};

// The entries of `folder` ("." and ".." left out; hidden ones included): the
// sub-folders in directory-read order, then every other entry in that order.
// A symbolic link counts as what it points to. A folder that cannot be read
// gives no entry.
std::vector<FolderEntry> ReadFolderEntries(const std::filesystem::path& folder);

// The names of the sub-folders of `folder`, in directory-read order.
std::vector<std::string> ReadSubfolderNames(const std::filesystem::path& folder);

// Column texts of one listed entry (GBK): "子目录" for a folder, else the size
// and "字节" (1024字节); the modification time as 2016年8月6日9时5分, numbers
// without leading zeros and the trailing zero parts left out.
std::string FolderEntrySizeText(const FolderEntry& entry);
std::string FolderEntryTimeText(const FolderEntry& entry);
// "共12个对象" (GBK) for a listing of `count` entries.
std::string FolderObjectCountText(size_t count);

}  // namespace zentrova
