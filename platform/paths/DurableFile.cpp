/*
 * Writes through an mkostemp temporary beside the target. The first errno is carried along, so
 * each step runs only if all earlier ones succeeded, and any failure removes the temporary. The
 * folder is flushed last through a descriptor on the folder itself.
 */
#include "platform/paths/DurableFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string folderOf(const std::string& path)
{
    // "a/b/c" gives "a/b", "/c" gives "/", and a bare "c" gives ".".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int writeAll(int fd, std::string_view contents)
{
    std::size_t done = 0;
    while (done < contents.size()) {
        // write may store fewer bytes than asked, so the loop resumes from done; an interrupted
        // call is retried.
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

int syncFolderOf(const std::string& path)
{
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int replaceFileDurably(const std::string& path, std::string_view contents, mode_t mode)
{
    // Named after the target, so that a temporary left by a killed process
    // is recognisable beside it; O_EXCL never reuses one.
    std::string temporary = path + ".tmp-XXXXXX";
    // mkostemp fills in the six X's in place, so temporary then holds the real name that rename
    // and unlink need.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    // mkostemp creates the file with mode 0600; fchmod sets the wanted mode before any byte is
    // written.
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    if (!error)
        error = writeAll(fd, contents);
    // The contents must reach the disk before the rename, or a crash could leave a partial file
    // under the path.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    // close can report a deferred write error, so its failure counts unless an earlier error is
    // already kept.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename is already done, so a failing folder flush is reported although the new contents
    // are in place.
    return syncFolderOf(path);
}

} // namespace platform
