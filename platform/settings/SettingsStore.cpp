#include "platform/settings/SettingsStore.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Holds an flock on "<file>.lock" for its lifetime. The data file itself
// cannot carry the lock because every write replaces it by rename.
class FileLock {
public:
    FileLock(const std::string& dataPath, bool exclusive)
    {
        std::string lockPath = dataPath + ".lock";
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd = -1;
};

void makeParentDirs(const std::string& path)
{
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
        ::mkdir(path.substr(0, pos).c_str(), 0700);
}

enum class ReadResult { Ok, Missing, Damaged, Unreadable };

ReadResult readWhole(const std::string& path, std::string& out)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    out.clear();
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return ReadResult::Unreadable;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
        // The store holds a handful of small values; anything this large is
        // not ours.
        if (out.size() > (16u << 20)) {
            ::close(fd);
            return ReadResult::Damaged;
        }
    }
    ::close(fd);
    return ReadResult::Ok;
}

// Reads and parses the store. A damaged file is moved aside when the caller
// holds the exclusive lock (moveAside); readers leave it for the next writer.
RegData load(const std::string& path, bool moveAside)
{
    std::string text;
    ReadResult r = readWhole(path, text);
    if (r == ReadResult::Ok) {
        if (text.empty())
            return {};
        if (auto data = parseRegFile(text))
            return std::move(*data);
        r = ReadResult::Damaged;
    }
    if (moveAside && (r == ReadResult::Damaged || r == ReadResult::Unreadable))
        ::rename(path.c_str(), (path + ".bak").c_str());
    return {};
}

bool writeAtomically(const std::string& path, const std::string& text)
{
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600); // whatever the umask says
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string SettingsStore::defaultPath()
{
    if (const char* explicitPath = std::getenv("QZ_REGISTRY"); explicitPath && *explicitPath)
        return explicitPath;
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = "/tmp";
    return base + "/quorvane-zorada/registry.reg";
}

SettingsStore::SettingsStore() : m_path(defaultPath()) {}

SettingsStore::SettingsStore(std::string filePath) : m_path(std::move(filePath)) {}

RegData SettingsStore::snapshot() const
{
    FileLock lock(m_path, false);
    return load(m_path, false);
}

std::optional<std::uint32_t> SettingsStore::getDword(std::string_view key, std::string_view name) const
{
    RegData data = snapshot();
    const RegValue* v = data.find(key, name);
    if (!v || v->type != RegValue::Type::Dword)
        return std::nullopt;
    return v->dword;
}

std::optional<std::string> SettingsStore::getString(std::string_view key, std::string_view name) const
{
    RegData data = snapshot();
    const RegValue* v = data.find(key, name);
    if (!v || v->type != RegValue::Type::String)
        return std::nullopt;
    return v->text;
}

std::optional<std::vector<std::uint8_t>> SettingsStore::getBinary(std::string_view key, std::string_view name) const
{
    RegData data = snapshot();
    const RegValue* v = data.find(key, name);
    if (!v || v->type != RegValue::Type::Binary)
        return std::nullopt;
    return v->bytes;
}

bool SettingsStore::setDword(std::string_view key, std::string_view name, std::uint32_t value)
{
    RegValue v;
    v.type = RegValue::Type::Dword;
    v.dword = value;
    return update(key, name, &v);
}

bool SettingsStore::setString(std::string_view key, std::string_view name, std::string_view value)
{
    RegValue v;
    v.type = RegValue::Type::String;
    v.text = std::string(value);
    return update(key, name, &v);
}

bool SettingsStore::setBinary(std::string_view key, std::string_view name, std::span<const std::uint8_t> value)
{
    RegValue v;
    v.type = RegValue::Type::Binary;
    v.bytes.assign(value.begin(), value.end());
    return update(key, name, &v);
}

bool SettingsStore::remove(std::string_view key, std::string_view name)
{
    return update(key, name, nullptr);
}

bool SettingsStore::update(std::string_view key, std::string_view name, const RegValue* value)
{
    // Keys and names end up between quotes or brackets on one line; a line
    // break would make the file unreadable.
    for (std::string_view part : {key, name})
        if (part.empty() || part.find_first_of("\r\n") != std::string_view::npos)
            return false;
    if (value && value->type == RegValue::Type::String && value->text.find_first_of("\r\n") != std::string::npos)
        return false;
    if (key.find_first_of("[]") != std::string_view::npos)
        return false;

    makeParentDirs(m_path);
    FileLock lock(m_path, true);
    RegData data = load(m_path, true);
    if (value)
        data.set(key, name, *value);
    else if (!data.remove(key, name))
        return true; // nothing to remove
    return writeAtomically(m_path, formatRegFile(data));
}

} // namespace platform
