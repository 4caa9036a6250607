// The local volumes of this machine as the file-browser window shows them in
// place of drive letters: the mounted file systems that live on a device
// (pseudo file systems such as proc, tmpfs or cgroup and network ones left
// out), each with its kind and its mount point.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zentrova {

enum class VolumeKind { Removable, Fixed, Optical };

struct MountedVolume {
  VolumeKind kind = VolumeKind::Fixed;
  std::string mountPoint;  // as on disk, always ending with "/"
};

// What a mount table needs from the machine besides its own text.
struct MountTableContext {
  // File system types that need no device ("nodev" in /proc/filesystems).
  std::unordered_set<std::string> deviceLessTypes;
  // Whether the device (e.g. "/dev/sdb1") is removable.
  std::function<bool(const std::string& device)> isRemovable;
  // Whether the mount point is a folder (a mounted single file is no volume).
  std::function<bool(const std::string& mountPoint)> isFolder;
};

// The volumes of a mount table in the format of /proc/self/mounts, in its
// order; a mount point met again keeps its first place.
std::vector<MountedVolume> ParseMountTable(std::string_view table, const MountTableContext& context);

// The volumes mounted now (/proc/self/mounts, /proc/filesystems, /sys/class/block).
std::vector<MountedVolume> ReadMountedVolumes();

// The tree text of a volume (GBK): "硬盘(/home)", "软盘(/media/usb)", "光盘(/media/cdrom)";
// the root is "硬盘(/)".
std::string VolumeNodeText(const MountedVolume& volume);

}  // namespace zentrova
