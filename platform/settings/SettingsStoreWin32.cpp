// The settings in the Windows registry: typed values under HKEY_CURRENT_USER
// (or under a key below it that the store was given, which tests use so as
// never to touch a user's own values). Keys are created when missing; texts
// are stored as REG_SZ without their terminating zero and read with or
// without one.
#include "platform/settings/SettingsStore.h"

#include "platform/paths/Win32Errors.h"

#include <windows.h>

#include <cstdlib>

namespace platform {
namespace {

constexpr const char* kCurrentUser = "HKEY_CURRENT_USER";
// Every key the programs use lies below this one; a snapshot walks it.
constexpr const char* kProgramsKey = "SOFTWARE\\Quorvane Zorada";

// "HKEY_CURRENT_USER\\Below\\Key" -> "Below\\Key" (the part under the root).
std::string belowRoot(const std::string& location)
{
    const std::string prefix = std::string(kCurrentUser) + "\\";
    if (location.compare(0, prefix.size(), prefix) == 0)
        return location.substr(prefix.size());
    return {};
}

class Key {
public:
    ~Key()
    {
        if (m_key)
            ::RegCloseKey(m_key);
    }
    HKEY* out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> bytes;
};

std::optional<RawValue> readRaw(const std::string& keyPath, std::string_view name)
{
    Key key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS)
        return std::nullopt;
    const std::string valueName(name);
    RawValue value;
    DWORD size = 0;
    if (::RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.bytes.resize(size);
    if (::RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &value.type, value.bytes.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    value.bytes.resize(size);
    return value;
}

std::optional<RegValue> typedValue(const RawValue& raw)
{
    RegValue value;
    switch (raw.type) {
    case REG_DWORD:
        if (raw.bytes.size() != sizeof(DWORD))
            return std::nullopt;
        value.type = RegValue::Type::Dword;
        value.dword = std::uint32_t(raw.bytes[0]) | std::uint32_t(raw.bytes[1]) << 8 |
                      std::uint32_t(raw.bytes[2]) << 16 | std::uint32_t(raw.bytes[3]) << 24;
        return value;
    case REG_SZ: {
        value.type = RegValue::Type::String;
        value.text.assign(raw.bytes.begin(), raw.bytes.end());
        const auto zero = value.text.find('\0');
        if (zero != std::string::npos)
            value.text.resize(zero);
        return value;
    }
    case REG_BINARY:
        value.type = RegValue::Type::Binary;
        value.bytes = raw.bytes;
        return value;
    default:
        return std::nullopt;
    }
}

// Every value under `keyPath` and its sub-keys, into `data` under the key
// paths relative to the store's root (`skip` characters cut off).
void walk(const std::string& keyPath, std::size_t skip, RegData& data)
{
    Key key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS)
        return;
    const std::string relative = keyPath.substr(skip);
    for (DWORD index = 0;; ++index) {
        char name[16384];
        DWORD nameSize = sizeof name;
        if (::RegEnumValueA(key.get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (const auto raw = readRaw(keyPath, std::string_view(name, nameSize)))
            if (const auto value = typedValue(*raw))
                data.set(relative, std::string_view(name, nameSize), *value);
    }
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameSize = sizeof name;
        if (::RegEnumKeyExA(key.get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        walk(keyPath + "\\" + std::string(name, nameSize), skip, data);
    }
}

} // namespace

// On Windows the store is the registry: QZ_REGISTRY may name a key below
// HKEY_CURRENT_USER ("HKEY_CURRENT_USER\\Software\\Tests\\Run1") to use
// instead of the root.
std::string SettingsStore::defaultPath()
{
    if (const char* explicitPath = std::getenv("QZ_REGISTRY"); explicitPath && *explicitPath)
        return explicitPath;
    return kCurrentUser;
}

SettingsStore::SettingsStore() : m_path(defaultPath()) {}

SettingsStore::SettingsStore(std::string filePath) : m_path(std::move(filePath)) {}

namespace {

std::string fullKey(const std::string& location, std::string_view key)
{
    const std::string below = belowRoot(location);
    return below.empty() ? std::string(key) : below + "\\" + std::string(key);
}

std::optional<RegValue> readValue(const std::string& location, std::string_view key, std::string_view name)
{
    const auto raw = readRaw(fullKey(location, key), name);
    return raw ? typedValue(*raw) : std::nullopt;
}

} // namespace

RegData SettingsStore::snapshot() const
{
    RegData data;
    const std::string below = belowRoot(m_path);
    const std::string root = below.empty() ? std::string() : below + "\\";
    walk(root + kProgramsKey, root.size(), data);
    return data;
}

std::optional<std::uint32_t> SettingsStore::getDword(std::string_view key, std::string_view name) const
{
    const auto v = readValue(m_path, key, name);
    if (!v || v->type != RegValue::Type::Dword)
        return std::nullopt;
    return v->dword;
}

std::optional<std::string> SettingsStore::getString(std::string_view key, std::string_view name) const
{
    const auto v = readValue(m_path, key, name);
    if (!v || v->type != RegValue::Type::String)
        return std::nullopt;
    return v->text;
}

std::optional<std::vector<std::uint8_t>> SettingsStore::getBinary(std::string_view key, std::string_view name) const
{
    const auto v = readValue(m_path, key, name);
    if (!v || v->type != RegValue::Type::Binary)
        return std::nullopt;
    return v->bytes;
}

// The registry has no write of several values at once: they are written in
// the order given, and the first failure ends the change and is reported.
SettingsWrite SettingsStore::change(std::string_view key, std::span<const SettingsChange> changes)
{
    const std::string keyPath = fullKey(m_path, key);
    const std::string where = std::string(kCurrentUser) + "\\" + keyPath;
    Key handle;
    LSTATUS status = ::RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_ALL_ACCESS, nullptr, handle.out(), nullptr);
    if (status != ERROR_SUCCESS)
        return {"cannot open " + where + ": " + win32ErrorText(static_cast<DWORD>(status))};
    for (const auto& c : changes) {
        const std::string name(c.name);
        if (!c.value) {
            status = ::RegDeleteValueA(handle.get(), name.c_str());
            if (status == ERROR_FILE_NOT_FOUND)
                status = ERROR_SUCCESS;
        } else {
            switch (c.value->type) {
            case RegValue::Type::Dword: {
                const DWORD number = c.value->dword;
                status = ::RegSetValueExA(handle.get(), name.c_str(), 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&number), sizeof number);
                break;
            }
            case RegValue::Type::String:
                status = ::RegSetValueExA(handle.get(), name.c_str(), 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(c.value->text.data()),
                                          static_cast<DWORD>(c.value->text.size()));
                break;
            case RegValue::Type::Binary:
                status = ::RegSetValueExA(handle.get(), name.c_str(), 0, REG_BINARY, c.value->bytes.data(),
                                          static_cast<DWORD>(c.value->bytes.size()));
                break;
            }
        }
        if (status != ERROR_SUCCESS)
            return {"cannot write " + where + "\\" + name + ": " + win32ErrorText(static_cast<DWORD>(status))};
    }
    return {};
}

} // namespace platform
