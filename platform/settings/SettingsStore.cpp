/*
 * Keeps the settings as one registry-format text file, using RegFile for the text and a lock file
 * beside it to coordinate processes. Readers take a shared lock and load the whole file. change
 * takes an exclusive lock, loads, edits the RegData and hands the formatted text to
 * replaceFileDurably, all while the lock is held. load sorts each read into Ok, Missing, Damaged
 * or Unreadable. A missing or empty file gives empty data, a damaged one is renamed aside before
 * the next write, and an unreadable one makes writes fail.
 */
#include "platform/settings/SettingsStore.h"

#include "platform/paths/DurableFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
    // The lock file is created with mode 0600 if missing and is never removed. If open or flock
    // fails, m_fd stays -1, the constructor returns with no lock held and the destructor has
    // nothing to close.
    FileLock(const std::string& dataPath, bool exclusive)
    {
        std::string lockPath = dataPath + ".lock";
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        // flock can be interrupted by a signal while it waits; only EINTR is retried.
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
    // Starts at index 1 so that a leading slash gives no empty path. For
    // /h/u/.config/qz/registry.reg it creates /h, /h/u, /h/u/.config and /h/u/.config/qz, but
    // never the file itself; failures such as EEXIST are ignored.
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
        ::mkdir(path.substr(0, pos).c_str(), 0700);
}

enum class ReadResult { Ok, Missing, Damaged, Unreadable };

// The store holds a handful of small values; a file larger than this is not
// ours and is treated as damaged (kept aside, never read further).
constexpr std::size_t kMaxStoreBytes = std::size_t{16} << 20;

// Reads in 8 KiB chunks; error is set only when open or read fails. A missing file gives Missing,
// and any other open failure gives Unreadable.
ReadResult readWhole(const std::string& path, std::string& out, int& error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    }
    out.clear();
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            ::close(fd);
            return ReadResult::Unreadable;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
        // Stops as soon as more than 16 MiB (16 << 20 bytes) has been read, without reading the
        // rest.
        if (out.size() > kMaxStoreBytes) {
            ::close(fd);
            return ReadResult::Damaged;
        }
    }
    ::close(fd);
    return ReadResult::Ok;
}

std::string describe(const char* what, const std::string& path, int error)
{
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

// "<file>.damaged-20240131-235959", then "-2", "-3" ... when that is taken.
int keepDamagedAside(const std::string& path)
{
    // If the local time cannot be had, the stamp is the word unknown.
    char stamp[32] = "unknown";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    for (int attempt = 1;; ++attempt) {
        const std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // RENAME_NOREPLACE fails with EEXIST rather than overwrite an earlier copy, so the loop
        // goes on to -2, -3 and so on. Any other errno ends the loop and is returned; 0 means the
        // file was moved.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
}

struct Loaded {
    RegData data;
    ReadResult result = ReadResult::Ok;
    int error = 0;
};

Loaded load(const std::string& path)
{
    Loaded loaded;
    std::string text;
    loaded.result = readWhole(path, text, loaded.error);
    // An empty file returns Ok with empty data before parsing. parseRegFile would refuse it for
    // lacking a header, and it would then be kept aside as damaged.
    if (loaded.result != ReadResult::Ok || text.empty())
        return loaded;
    if (auto data = parseRegFile(text))
        loaded.data = std::move(*data);
    else
        loaded.result = ReadResult::Damaged;
    return loaded;
}

} // namespace

std::string SettingsStore::defaultPath()
{
    // QZ_REGISTRY wins when it is set and non-empty. XDG_CONFIG_HOME counts only when it starts
    // with a slash; otherwise HOME/.config is used, and /tmp when HOME is also unset.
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
    // The shared lock waits while change holds the exclusive one. Missing, damaged and unreadable
    // files all give empty data here, because the result kind is dropped.
    FileLock lock(m_path, false);
    return load(m_path).data;
}

std::optional<std::uint32_t> SettingsStore::getDword(std::string_view key, std::string_view name) const
{
    // Each getter reads and parses the whole file again; a value of another type counts as absent.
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

SettingsWrite SettingsStore::change(std::string_view key, std::span<const SettingsChange> changes)
{
    // Keys and names end up between quotes or brackets on one line; a line
    // break would make the file unreadable.
    for (const SettingsChange& c : changes) {
        const SettingsWrite refused{"a settings key or value may not hold line breaks or brackets: " +
                                    std::string(c.name)};
        // An empty key or name, or a line break in either or in a text value, refuses the whole
        // call before the file is touched.
        for (std::string_view part : {key, c.name})
            if (part.empty() || part.find_first_of("\r\n") != std::string_view::npos)
                return refused;
        if (c.value && c.value->type == RegValue::Type::String &&
            c.value->text.find_first_of("\r\n") != std::string::npos)
            return refused;
        // Brackets are checked in the key only, where they would end the section header early.
        if (key.find_first_of("[]") != std::string_view::npos)
            return refused;
    }

    // The directories must exist before FileLock can create the lock file beside the data file.
    makeParentDirs(m_path);
    // The exclusive lock is held until return, across load, edit and replace, so concurrent
    // writers apply their changes one after another, each to the latest file.
    FileLock lock(m_path, true);
    Loaded loaded = load(m_path);
    // A file that could not be read is never replaced, since its contents would be lost; the write
    // fails instead.
    if (loaded.result == ReadResult::Unreadable)
        return {describe("cannot read", m_path, loaded.error)};
    if (loaded.result == ReadResult::Damaged) {
        if (const int error = keepDamagedAside(m_path))
            return {describe("cannot keep the damaged settings file aside:", m_path, error)};
    }
    RegData& data = loaded.data;
    bool changed = false;
    // Changes apply in order, so a later change of the same name wins. Any set counts as a change
    // even if the value is the same, while a removal counts only if the name was there.
    for (const SettingsChange& c : changes) {
        if (c.value) {
            data.set(key, c.name, *c.value);
            changed = true;
        } else {
            changed = data.remove(key, c.name) || changed;
        }
    }
    // Only removals of absent names leave changed false, and then nothing is written.
    if (!changed)
        return {}; // nothing to remove
    // A nonzero result is passed to describe as an errno value.
    if (const int error = replaceFileDurably(m_path, formatRegFile(data)))
        return {describe("cannot write", m_path, error)};
    return {};
}

} // namespace platform
