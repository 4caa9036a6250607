/*
 * Lists this machine's mounted volumes for the file browser. ReadMountedVolumes fills a
 * MountTableContext from /proc/filesystems and the sysfs and stat helpers, then hands
 * /proc/self/mounts to ParseMountTable, which keeps only device-backed folder mounts, drops
 * repeated mount points and sorts each into optical, removable or fixed. VolumeNodeText turns a
 * volume into its GBK tree label.
 */
#include "records/mounted_volumes.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "foundation/gbk_literal.h"

namespace zentrova {

namespace {

// Splits a line at runs of blanks and tabs; leading, trailing and repeated separators yield no
// empty fields.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    const size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
    if (pos > start) fields.push_back(line.substr(start, pos - start));
  }
  return fields;
}

// The mount table writes a blank, a tab, a line break and a backslash in a
// path as \040, \011, \012 and \134.
std::string DecodeMountField(std::string_view field) {
  std::string decoded;
  for (size_t i = 0; i < field.size(); ++i) {
    // The check asks that three characters follow the backslash; for "\040" the digits give
    // 0*64+4*8+0 = 32, a blank. Anything else is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        decoded += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    decoded += field[i];
  }
  return decoded;
}

bool IsOptical(std::string_view device, std::string_view type) {
  return type == "iso9660" || type == "udf" || device.starts_with("/dev/sr") || device.starts_with("/dev/cdrom");
}

std::string ReadFirstLine(const std::filesystem::path& path) {
  std::string text = ReadWholeFile(path).value_or("");
  return text.substr(0, text.find('\n'));
}

// /sys/class/block/<name>/removable, or that of the disk a partition lies on.
bool DeviceIsRemovable(const std::string& device) {
  std::error_code error;
  // Resolves links such as /dev/disk/by-label names to the real node, whose file name then names
  // the sysfs entry.
  const std::filesystem::path real = std::filesystem::canonical(device, error);
  if (error) return false;
  std::filesystem::path block = std::filesystem::canonical("/sys/class/block" / real.filename(), error);
  if (error) return false;
  // A partition's entry has a "partition" file but no "removable" one, so the check moves up to
  // the disk it lies on.
  if (!std::filesystem::exists(block / "removable", error) && std::filesystem::exists(block / "partition", error)) {
    block = block.parent_path();
  }
  // An unreadable or missing file reads as empty and counts as not removable.
  return ReadFirstLine(block / "removable") == "1";
}

bool PathIsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::vector<MountedVolume> ParseMountTable(std::string_view table, const MountTableContext& context) {
  std::vector<MountedVolume> volumes;
  std::unordered_set<std::string> seen;
  size_t start = 0;
  while (start < table.size()) {
    size_t end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    const std::vector<std::string_view> fields = Fields(table.substr(start, end - start));
    start = end + 1;
    // Lines with fewer than three fields, blank lines included, are skipped.
    if (fields.size() < 3) continue;
    const std::string device = DecodeMountField(fields[0]);
    std::string mountPoint = DecodeMountField(fields[1]);
    const std::string type(fields[2]);
    if (context.deviceLessTypes.contains(type) || mountPoint.empty() || mountPoint.front() != '/') continue;
    // Only file systems on a device node; package images (squashfs on a
    // loop device) are software, not a place the user keeps files.
    if (!device.starts_with("/dev/")) continue;
    if (type == "squashfs" && device.starts_with("/dev/loop")) continue;
    // Both context functions are optional; an empty one skips its check.
    if (context.isFolder && !context.isFolder(mountPoint)) continue;
    // The slash is added before the duplicate check, so "/home" and "/home/" count as one mount
    // point.
    if (!mountPoint.ends_with('/')) mountPoint += '/';
    if (!seen.insert(mountPoint).second) continue;
    VolumeKind kind = VolumeKind::Fixed;
    // The optical test comes first, so an optical drive is never classed as removable.
    if (IsOptical(device, type)) {
      kind = VolumeKind::Optical;
    } else if (context.isRemovable && context.isRemovable(device)) {
      kind = VolumeKind::Removable;
    }
    volumes.push_back({kind, std::move(mountPoint)});
  }
  return volumes;
}

std::vector<MountedVolume> ReadMountedVolumes() {
  MountTableContext context;
  const std::string filesystems = ReadWholeFile("/proc/filesystems").value_or("");
  size_t start = 0;
  while (start < filesystems.size()) {
    size_t end = filesystems.find('\n', start);
    if (end == std::string::npos) end = filesystems.size();
    const std::vector<std::string_view> fields = Fields(std::string_view(filesystems).substr(start, end - start));
    // Device-less types appear as "nodev" and a name; lines with one field are types that need a
    // device.
    if (fields.size() == 2 && fields[0] == "nodev") context.deviceLessTypes.emplace(fields[1]);
    start = end + 1;
  }
  context.isRemovable = DeviceIsRemovable;
  context.isFolder = PathIsFolder;
  // A missing or unreadable table reads as empty and gives no volumes.
  return ParseMountTable(ReadWholeFile("/proc/self/mounts").value_or(""), context);
}

std::string VolumeNodeText(const MountedVolume& volume) {
  std::string kind;
  switch (volume.kind) {
    case VolumeKind::Removable: kind = "软盘("_gbk; break;
    case VolumeKind::Fixed: kind = "硬盘("_gbk; break;
    case VolumeKind::Optical: kind = "光盘("_gbk; break;
  }
  std::string_view point = volume.mountPoint;
  // The root keeps its only slash; "/home/" becomes "/home".
  if (point.size() > 1 && point.ends_with('/')) point.remove_suffix(1);
  return kind + Utf8ToGbk(point) + ")";
}

}  // namespace zentrova
