#include "platform/paths/HandedOverFile.h"

#include "platform/paths/DurableFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool regularFile(const std::string& path, struct stat& info)
{
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

template <typename Identity>
Identity identityOf(const struct stat& info)
{
    return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
            static_cast<long long>(info.st_ctim.tv_sec), static_cast<long long>(info.st_ctim.tv_nsec)};
}

} // namespace

std::optional<HandedOverFile> HandedOverFile::take(const std::string& path, const std::string& expected)
{
    struct stat given {};
    struct stat known {};
    if (path.empty() || !regularFile(path, given) || !regularFile(expected, known))
        return std::nullopt;
    if (given.st_dev != known.st_dev || given.st_ino != known.st_ino)
        return std::nullopt;
    return HandedOverFile(path, identityOf<HandedOverFile::Identity>(given), static_cast<long>(::getppid()));
}

int HandedOverFile::removeIfStarterEnded() const
{
    if (static_cast<long>(::getppid()) == m_starter)
        return ECHILD;
    struct stat now {};
    if (::lstat(m_path.c_str(), &now) != 0)
        return errno;
    if (!S_ISREG(now.st_mode) || !(identityOf<Identity>(now) == m_identity))
        return ESTALE;
    if (::unlink(m_path.c_str()) != 0)
        return errno;
    syncFolderOf(m_path);
    return 0;
}

} // namespace platform
