#pragma once
// A USB card for tests: an exFAT file system in an image file, mounted through FUSE (Debian's
// exfat-fuse) on a loop device, or a FAT one mounted from the image itself (Debian's fusefat,
// the image made by dosfstools' mkfs.vfat). Like many FUSE file systems and network shares they
// have no hard links, no "no replace" renames, no unnamed files, no symbolic links, pipes or Unix
// owners; exFAT keeps whole seconds, FAT two. Mounting needs the superuser and /dev/fuse, exFAT
// also a free loop device; where any is missing the volume is not mounted and says why, so a
// test can skip.

#include <string>

enum class FuseFileSystem { ExFat, Fat };

class FuseVolume {
public:
    explicit FuseVolume(FuseFileSystem system = FuseFileSystem::ExFat, int megabytes = 64);
    // Unmounts and removes the image; never raises.
    ~FuseVolume();
    FuseVolume(const FuseVolume&) = delete;
    FuseVolume& operator=(const FuseVolume&) = delete;

    bool mounted() const { return m_mounted; }
    // Why the volume is not mounted.
    const std::string& whyNot() const { return m_whyNot; }
    // The mounted volume's root folder.
    const std::string& path() const { return m_mountPoint; }
    // Unmounts and mounts again, so what is read next comes from the image, not from a cache.
    bool remount();

private:
    bool run(const std::string& command);

    std::string m_folder;
    std::string m_image;
    std::string m_mountPoint;
    std::string m_loopDevice;
    std::string m_mountCommand;
    std::string m_whyNot;
    bool m_mounted = false;
};

// Skips the running test where no volume could be mounted.
#define SKIP_WITHOUT_FUSE_VOLUME(volume)                                                           \
    do {                                                                                           \
        if (!(volume).mounted())                                                                   \
            GTEST_SKIP() << "no FUSE volume: " << (volume).whyNot();                               \
    } while (0)
