/*
 * take accepts a path only when it names the same regular file as an expected path. It then holds
 * a shared flock on a descriptor of that file for the object's life and records its device, inode
 * and change time along with the parent process id. removeIfStarterEnded deletes the file once the
 * parent has changed, if the file still has that identity. removeIfLeftBehind deletes a file that
 * no taker has locked and that has been unmodified for the quiet period. Both flush the folder
 * after removing.
 */
#include "platform/paths/HandedOverFile.h"

#include "platform/paths/DurableFile.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool regularFile(const std::string& path, struct stat& info)
{
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Identity includes the ctime, so a rename, chmod or write to the same inode also counts as a
// different file.
template <typename Identity>
Identity identityOf(const struct stat& info)
{
    return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
            static_cast<long long>(info.st_ctim.tv_sec), static_cast<long long>(info.st_ctim.tv_nsec)};
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// flock can be interrupted by a signal while it waits; only then is it retried.
int flockRetrying(int fd, int operation)
{
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<HandedOverFile> HandedOverFile::take(const std::string& path, const std::string& expected)
{
    struct stat given {};
    struct stat known {};
    // The starter as it was before the lock was taken: a test of the lock
    // may see it held and then end the starter.
    const long starter = static_cast<long>(::getppid());
    // stat follows links, so a symbolic link to the expected file is accepted; files match by
    // device and inode, not by path text.
    if (path.empty() || !regularFile(path, given) || !regularFile(expected, known) || !sameFile(given, known))
        return std::nullopt;
    // The lock is held through a descriptor of the very file checked.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat opened {};
    // fstat on the opened descriptor catches the path being swapped between the check and the
    // open.
    if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !sameFile(opened, given))
        return std::nullopt;
    // A blocking LOCK_SH waits while a remover holds LOCK_EX.
    if (flockRetrying(file.fd, LOCK_SH) != 0)
        return std::nullopt;
    // The object takes over the descriptor, and fd = -1 stops the guard from closing it, so the
    // lock lasts as long as the object.
    HandedOverFile taken(path, identityOf<HandedOverFile::Identity>(opened), starter, file.fd);
    file.fd = -1;
    return taken;
}

HandedOverFile::~HandedOverFile()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

int HandedOverFile::removeIfStarterEnded() const
{
    // getppid changes once the starter has ended and this process has been reparented; while it
    // still matches, the result is ECHILD.
    if (static_cast<long>(::getppid()) == m_starter)
        return ECHILD;
    struct stat now {};
    if (::lstat(m_path.c_str(), &now) != 0)
        return errno;
    // lstat does not follow a link put in the file's place, and any ctime change since take also
    // gives ESTALE.
    if (!S_ISREG(now.st_mode) || !(identityOf<Identity>(now) == m_identity))
        return ESTALE;
    if (::unlink(m_path.c_str()) != 0)
        return errno;
    // The flush's result is ignored, because the removal has already happened.
    syncFolderOf(m_path);
    return 0;
}

int HandedOverFile::removeIfLeftBehind(const std::string& path, std::chrono::seconds quiet)
{
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    if (file.fd < 0)
        return errno == ELOOP ? ESTALE : errno;
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0)
        return errno;
    if (!S_ISREG(opened.st_mode))
        return ESTALE;
    // A taker holds its shared lock from its start to its end.
    if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? EBUSY : errno;
    // Age is the modification time in whole seconds: with quiet at 60 s, a file written 30 s ago
    // gives 30 < 60 and EAGAIN.
    if (std::time(nullptr) - opened.st_mtim.tv_sec < quiet.count())
        return EAGAIN;
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0)
        return errno;
    // The path is checked again after the lock and the age test, so a file replaced meanwhile
    // under the same name is kept.
    if (!sameFile(now, opened))
        return ESTALE;
    if (::unlink(path.c_str()) != 0)
        return errno;
    syncFolderOf(path);
    return 0;
}

} // namespace platform
