/*
 * Checks that the mount table's text turns into volumes for the folder tree. Lines are kept in
 * table order, and lines whose type is device-less, whose mount point is not an absolute folder,
 * or that repeat a mount point are dropped. Each volume is marked fixed, removable or optical, and
 * its mount point gets a trailing "/" with octal escapes decoded. The node text is a kind prefix
 * plus the path without that slash, converted to GBK. The context's callbacks stand in for the
 * machine, so parsing is tested on fixed input.
 */
#include "records/mounted_volumes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/gbk.h"

namespace zentrova {
namespace {

// Only /dev/sdb devices count as removable, and every mount point except /etc/hosts counts as a
// folder.
MountTableContext Context() {
  MountTableContext context;
  context.deviceLessTypes = {"proc", "sysfs", "tmpfs", "devtmpfs", "devpts", "cgroup", "cgroup2",
                             "overlay", "nfs", "cifs", "fuse"};
  context.isRemovable = [](const std::string& device) { return device.starts_with("/dev/sdb"); };
  context.isFolder = [](const std::string& mountPoint) { return mountPoint != "/etc/hosts"; };
  return context;
}

struct Expected {
  VolumeKind kind;
  const char* mountPoint;
  // Comparisons convert this to GBK with Utf8ToGbk, so the expected texts stay readable.
  const char* text;  // UTF-8 of the GBK node text
};

// The size is asserted first so the loop never indexes past either vector.
void ExpectVolumes(const std::vector<MountedVolume>& volumes, const std::vector<Expected>& expected) {
  ASSERT_EQ(volumes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(volumes[i].kind, expected[i].kind) << i;
    EXPECT_EQ(volumes[i].mountPoint, expected[i].mountPoint) << i;
    EXPECT_EQ(VolumeNodeText(volumes[i]), Utf8ToGbk(expected[i].text)) << i;
  }
}

// proc, sysfs, tmpfs, nfs and overlay are dropped as device-less, and /etc/hosts as not a folder.
// The loop device's squashfs line is dropped too, though neither its device nor its type is named
// in the context. The iso9660 and udf lines come out optical even though /dev/sdc1 is not
// removable here.
TEST(MountedVolumesTest, LocalDeviceVolumesInTableOrder) {
  const std::string table =
      "proc /proc proc rw,relatime 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "/dev/nvme0n1p2 / ext4 rw,relatime 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n"
      "/dev/sdb1 /media/user/STICK vfat rw,nosuid 0 0\n"
      "/dev/sr0 /media/user/DISC iso9660 ro 0 0\n"
      "server:/export /mnt/net nfs rw 0 0\n"
      "/dev/loop3 /snap/core/123 squashfs ro 0 0\n"
      "/dev/mapper/vg-home /home ext4 rw 0 0\n"
      "overlay /var/lib/docker/x overlay rw 0 0\n"
      "/dev/vda /etc/hosts ext4 rw 0 0\n"
      "/dev/sdc1 /mnt/dvd udf ro 0 0\n";
  ExpectVolumes(ParseMountTable(table, Context()),
                {{VolumeKind::Fixed, "/", "硬盘(/)"},
                 {VolumeKind::Fixed, "/boot/efi/", "硬盘(/boot/efi)"},
                 {VolumeKind::Removable, "/media/user/STICK/", "软盘(/media/user/STICK)"},
                 {VolumeKind::Optical, "/media/user/DISC/", "光盘(/media/user/DISC)"},
                 {VolumeKind::Fixed, "/home/", "硬盘(/home)"},
                 {VolumeKind::Optical, "/mnt/dvd/", "光盘(/mnt/dvd)"}});
}

// \040, \011 and \134 decode to space, tab and backslash, while the cut-short "\04" stays literal.
// The blank line, "garbage" and the relative mount point are skipped, and the second /data line is
// dropped as a repeat, so the first one wins.
TEST(MountedVolumesTest, EscapedPathsRepeatsAndMalformedLines) {
  const std::string table =
      "/dev/sdb1 /media/My\\040Disk vfat rw 0 0\n"
      "\n"
      "garbage\n"
      "/dev/sda2 /data ext4 rw 0 0\n"
      "/dev/sda3 /data xfs rw 0 0\n"
      "/dev/sda4 relative ext4 rw 0 0\n"
      "/dev/sda5 /tab\\011and\\134slash ext4 rw 0 0\n"
      "/dev/sda6 /trailing\\04 ext4 rw 0 0";
  ExpectVolumes(ParseMountTable(table, Context()),
                {{VolumeKind::Removable, "/media/My Disk/", "软盘(/media/My Disk)"},
                 {VolumeKind::Fixed, "/data/", "硬盘(/data)"},
                 {VolumeKind::Fixed, "/tab\tand\\slash/", "硬盘(/tab\tand\\slash)"},
                 {VolumeKind::Fixed, "/trailing\\04/", "硬盘(/trailing\\04)"}});
}

// The mount point keeps the table's UTF-8 bytes, and only the node text is converted to GBK.
TEST(MountedVolumesTest, ChineseMountPointShowsInGbk) {
  const std::vector<MountedVolume> volumes =
      ParseMountTable("/dev/sdb1 /media/用户/资料 vfat rw 0 0\n", Context());
  ASSERT_EQ(volumes.size(), 1u);
  EXPECT_EQ(volumes[0].mountPoint, "/media/用户/资料/");  // the bytes on disk
  EXPECT_EQ(VolumeNodeText(volumes[0]), Utf8ToGbk("软盘(/media/用户/资料)"));
}

// Reads the running machine, so it checks only properties; an empty result also passes.
TEST(MountedVolumesTest, VolumesReadNowAreFoldersEndingWithSlash) {
  // Whatever the machine, every volume read is a folder whose path ends with "/".
  for (const MountedVolume& volume : ReadMountedVolumes()) {
    EXPECT_TRUE(volume.mountPoint.ends_with('/')) << volume.mountPoint;
    EXPECT_TRUE(std::filesystem::is_directory(volume.mountPoint)) << volume.mountPoint;
  }
}

}  // namespace
}  // namespace zentrova
