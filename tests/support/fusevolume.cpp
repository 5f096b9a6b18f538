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
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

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
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

} // namespace

FuseVolume::FuseVolume(FuseFileSystem system, int megabytes)
{
    const bool fat = system == FuseFileSystem::Fat;
    if (::geteuid() != 0) {
        m_whyNot = "mounting needs the superuser";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m_whyNot = "no /dev/fuse";
        return;
    }
    if (fat ? OutputOf("command -v fusefat").empty()
            : ::access("/sbin/mount.exfat-fuse", X_OK) != 0 &&
                  ::access("/usr/sbin/mount.exfat-fuse", X_OK) != 0) {
        m_whyNot = fat ? "fusefat is not installed" : "exfat-fuse is not installed";
        return;
    }
    char pattern[] = "/tmp/qb-fuse-XXXXXX";
    if (!::mkdtemp(pattern)) {
        m_whyNot = "no temporary folder";
        return;
    }
    m_folder = pattern;
    m_image = m_folder + "/card.img";
    m_mountPoint = m_folder + "/card";
    if (::mkdir(m_mountPoint.c_str(), 0755) != 0 ||
        !run("truncate -s " + std::to_string(megabytes) + "M " + Quoted(m_image)) ||
        !run((fat ? "mkfs.vfat " : "mkfs.exfat ") + Quoted(m_image))) {
        m_whyNot = fat ? "the image could not be made (dosfstools installed?)"
                       : "the image could not be made (exfatprogs installed?)";
        return;
    }
    if (fat) {
        // fusefat reads the image itself: no loop device.
        m_mountCommand = "fusefat -o rw+ " + Quoted(m_image) + " " + Quoted(m_mountPoint);
    } else {
        m_loopDevice = OutputOf("losetup -f --show " + Quoted(m_image) + " 2>/dev/null");
        if (m_loopDevice.rfind("/dev/", 0) != 0) {
            m_loopDevice.clear();
            m_whyNot = "no free loop device";
            return;
        }
        m_mountCommand =
            "mount.exfat-fuse -o noatime " + Quoted(m_loopDevice) + " " + Quoted(m_mountPoint);
    }
    if (!run(m_mountCommand)) {
        m_whyNot = fat ? "fusefat failed" : "mount.exfat-fuse failed";
        return;
    }
    m_mounted = true;
}

bool FuseVolume::remount()
{
    if (!m_mounted || !run("umount " + Quoted(m_mountPoint)))
        return false;
    m_mounted = run(m_mountCommand);
    return m_mounted;
}

FuseVolume::~FuseVolume()
{
    if (m_mounted && !run("umount " + Quoted(m_mountPoint)))
        run("umount -l " + Quoted(m_mountPoint));
    if (!m_loopDevice.empty())
        run("losetup -d " + Quoted(m_loopDevice));
    if (!m_folder.empty())
        run("rm -rf " + Quoted(m_folder));
}

bool FuseVolume::run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}
