#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/RegFile.h"

namespace platform {

// The user's settings: typed values under key paths, kept in one text file
// in the registry export format. Every read looks at the file as it is now
// and every write is read-modify-write under an inter-process lock, replacing
// the file atomically, so two processes writing different values lose
// neither. A damaged file reads as empty and is moved aside to "<file>.bak"
// the first time it is seen; nothing here throws or aborts.
//
// Key paths are relative to the current user's root, e.g.
// "SOFTWARE\\Quorvane Zorada\\Firmware Updater".
class SettingsStore {
public:
    // The store at QZ_REGISTRY when set, otherwise
    // $XDG_CONFIG_HOME/quorvane-zorada/registry.reg (~/.config when unset).
    SettingsStore();
    explicit SettingsStore(std::string filePath);

    static std::string defaultPath();

    const std::string& filePath() const { return m_path; }

    std::optional<std::uint32_t> getDword(std::string_view key, std::string_view name) const;
    std::optional<std::string> getString(std::string_view key, std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> getBinary(std::string_view key, std::string_view name) const;

    bool setDword(std::string_view key, std::string_view name, std::uint32_t value);
    bool setString(std::string_view key, std::string_view name, std::string_view value);
    bool setBinary(std::string_view key, std::string_view name, std::span<const std::uint8_t> value);
    bool remove(std::string_view key, std::string_view name);

    // The whole store as read now (empty when missing or damaged).
    RegData snapshot() const;

private:
    bool update(std::string_view key, std::string_view name, const RegValue* value);

    std::string m_path;
};

} // namespace platform
