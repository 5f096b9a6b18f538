/*
 * Makes a temporary file in the first listed folder that allows one and skips empty folder names.
 * It tries an unnamed file first. Only when the folder's file system lacks unnamed files does it
 * fall back to a named mkstemp file, whose path is kept for deletion. Remove closes the stream and
 * unlinks any named file. The destructor calls Remove.
 */
#include "temporaryfile.h"

#include "filestream.h"
#include "placefile.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

TemporaryFile::TemporaryFile(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        // Only this process reads the copy: 0600.
        int fd = placefile::OpenUnnamed(folder, 0600);
        std::string name = folder;
        if (fd < 0 && placefile::LacksUnnamedFiles(errno)) {
            if (name.back() != '/')
                name += '/';
            name += "TMPXXXXXX";
            fd = ::mkstemp(name.data());
            if (fd >= 0)
                m_path = name;
        }
        if (fd < 0)
            continue;
        m_stream = std::make_unique<FileStream>(fd, name);
        return;
    }
}

TemporaryFile::~TemporaryFile() { Remove(); }

void TemporaryFile::Remove() noexcept
{
    // The stream goes first, so the named file is closed before it is unlinked.
    m_stream.reset(); // an unnamed file goes with its descriptor
    if (m_path.empty())
        return;
    ::unlink(m_path.c_str());
    m_path.clear();
}
