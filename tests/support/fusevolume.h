#pragma once
// A USB card for tests: an exFAT file system in an image file, mounted through FUSE (Debian's
// exfat-fuse) on a loop device. Like many FUSE file systems and network shares it has no hard
// links, no "no replace" renames, no unnamed files, no symbolic links, pipes or Unix owners, and
// keeps whole seconds. Mounting needs the superuser, /dev/fuse and a free loop device; where
// any is missing the volume is not mounted and says why, so a test can skip.
// Or a FAT card through Debian's fusefat, which reads the image file itself (no loop device)
// and is known to lose or mangle writes into a file's written bytes.

#include <string>

class FuseVolume {
public:
    enum class Kind { ExFat, Fat };
    explicit FuseVolume(int megabytes = 64, Kind kind = Kind::ExFat);
    // Unmounts and removes the image; never raises.
    ~FuseVolume();
    FuseVolume(const FuseVolume&) = delete;
    FuseVolume& operator=(const FuseVolume&) = delete;

    bool mounted() const { return m_mounted; }
    // Why the volume is not mounted.
    const std::string& whyNot() const { return m_whyNot; }
    // The mounted volume's root folder.
    const std::string& path() const { return m_mountPoint; }

private:
    bool run(const std::string& command);
    bool mountExFat();
    bool mountFat();

    std::string m_folder;
    std::string m_image;
    std::string m_mountPoint;
    std::string m_loopDevice;
    std::string m_whyNot;
    bool m_mounted = false;
};

// Skips the running test where no volume could be mounted.
#define SKIP_WITHOUT_FUSE_VOLUME(volume)                                                           \
    do {                                                                                           \
        if (!(volume).mounted())                                                                   \
            GTEST_SKIP() << "no FUSE volume: " << (volume).whyNot();                               \
    } while (0)
