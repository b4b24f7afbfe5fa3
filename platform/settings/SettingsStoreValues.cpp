// The one-value writes, each a change of one value, on every backend.
#include "platform/settings/SettingsStore.h"

namespace platform {

// Each one-value write wraps its value in a local RegValue and a one-element span. The pointer in
// SettingsChange stays valid because change has returned before v goes out of scope.
SettingsWrite SettingsStore::setDword(std::string_view key, std::string_view name, std::uint32_t value)
{
    RegValue v;
    v.type = RegValue::Type::Dword;
    v.dword = value;
    const SettingsChange one{name, &v};
    return change(key, {&one, 1});
}

SettingsWrite SettingsStore::setString(std::string_view key, std::string_view name, std::string_view value)
{
    RegValue v;
    v.type = RegValue::Type::String;
    v.text = std::string(value);
    const SettingsChange one{name, &v};
    return change(key, {&one, 1});
}

SettingsWrite SettingsStore::setBinary(std::string_view key, std::string_view name, std::span<const std::uint8_t> value)
{
    RegValue v;
    v.type = RegValue::Type::Binary;
    v.bytes.assign(value.begin(), value.end());
    const SettingsChange one{name, &v};
    return change(key, {&one, 1});
}

// A null value asks change to remove the name; an absent name is no error.
SettingsWrite SettingsStore::remove(std::string_view key, std::string_view name)
{
    const SettingsChange one{name, nullptr};
    return change(key, {&one, 1});
}

} // namespace platform
