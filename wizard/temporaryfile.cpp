#include "temporaryfile.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

TemporaryFile::TemporaryFile(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        std::string pattern = folder;
        if (pattern.back() != '/')
            pattern += '/';
        pattern += "TMPXXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            continue;
        ::close(fd);
        m_path = pattern;
        return;
    }
}

TemporaryFile::~TemporaryFile() { Remove(); }

void TemporaryFile::Remove() noexcept
{
    if (m_path.empty())
        return;
    ::unlink(m_path.c_str());
    m_path.clear();
}
