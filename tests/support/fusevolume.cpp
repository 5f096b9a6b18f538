/*
 * Sets up a disk image for tests and mounts it through FUSE. The constructor checks its
 * preconditions in order (superuser, /dev/fuse, the mounter program), makes a temporary folder
 * holding the image and the mount point, then formats and mounts through mountFat or mountExFat.
 * Each failure stores a reason in m_whyNot and returns, leaving m_mounted false. The destructor
 * undoes in reverse: unmount, detach the loop device, remove the folder. Every shell command goes
 * through run with its arguments wrapped by Quoted.
 */
#include "fusevolume.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

// Quotes a path for the shell: everything between single quotes, and a quote as '\''.
std::string Quoted(const std::string& text)
{
    // For example, it's becomes 'it'\''s': the quote closes, an escaped quote follows, and a new
    // quote opens.
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Collects everything the command prints through popen, then trims trailing newlines and blanks.
// It gives an empty string when popen fails.
std::string OutputOf(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe))
        output += buffer.data();
    ::pclose(pipe);
    // losetup prints the device with a newline, and the trimmed text is used as a path afterwards.
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

// Searches only these four folders, not PATH.
bool Installed(const std::string& program)
{
    for (const char* folder : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"})
        if (::access((folder + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

} // namespace

FuseVolume::FuseVolume(int megabytes, Kind kind)
{
    if (::geteuid() != 0) {
        m_whyNot = "mounting needs the superuser";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m_whyNot = "no /dev/fuse";
        return;
    }
    const char* const mounter = kind == Kind::Fat ? "fusefat" : "mount.exfat-fuse";
    if (!Installed(mounter)) {
        m_whyNot = std::string(mounter) + " is not installed";
        return;
    }
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created folder's name.
    char pattern[] = "/tmp/qb-fuse-XXXXXX";
    if (!::mkdtemp(pattern)) {
        m_whyNot = "no temporary folder";
        return;
    }
    // m_folder is set only after mkdtemp succeeded, so the destructor's rm -rf targets only a
    // folder that was made.
    m_folder = pattern;
    m_image = m_folder + "/card.img";
    m_mountPoint = m_folder + "/card";
    if (::mkdir(m_mountPoint.c_str(), 0755) != 0 ||
        !run("truncate -s " + std::to_string(megabytes) + "M " + Quoted(m_image))) {
        m_whyNot = "the image could not be made";
        return;
    }
    m_mounted = kind == Kind::Fat ? mountFat() : mountExFat();
}

bool FuseVolume::mountExFat()
{
    if (!run("mkfs.exfat " + Quoted(m_image))) {
        m_whyNot = "the image could not be formatted (exfatprogs installed?)";
        return false;
    }
    // 2>/dev/null keeps error text out of the captured output.
    m_loopDevice = OutputOf("losetup -f --show " + Quoted(m_image) + " 2>/dev/null");
    // Output that does not start with /dev/ counts as failure. It is cleared so the destructor
    // does not run losetup -d on it.
    if (m_loopDevice.rfind("/dev/", 0) != 0) {
        m_loopDevice.clear();
        m_whyNot = "no free loop device";
        return false;
    }
    if (!run("mount.exfat-fuse -o noatime " + Quoted(m_loopDevice) + " " + Quoted(m_mountPoint))) {
        m_whyNot = "mount.exfat-fuse failed";
        return false;
    }
    return true;
}

bool FuseVolume::mountFat()
{
    if (!run("mkfs.vfat " + Quoted(m_image))) {
        m_whyNot = "the image could not be formatted (dosfstools installed?)";
        return false;
    }
    if (!run("fusefat -o rw+ " + Quoted(m_image) + " " + Quoted(m_mountPoint))) {
        m_whyNot = "fusefat failed";
        return false;
    }
    return true;
}

FuseVolume::~FuseVolume()
{
    // If a plain unmount fails, for instance while the volume is busy, a lazy unmount detaches it
    // anyway.
    if (m_mounted && !run("umount " + Quoted(m_mountPoint)))
        run("umount -l " + Quoted(m_mountPoint));
    if (!m_loopDevice.empty())
        run("losetup -d " + Quoted(m_loopDevice));
    if (!m_folder.empty())
        run("rm -rf " + Quoted(m_folder));
}

// True only for exit status zero. The command's own output is discarded.
bool FuseVolume::run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}
