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
// the file atomically and durably, so two processes writing different values
// lose neither and a crash leaves the old file or the new one. A file that
// was read whole and does not parse reads as empty; the next write keeps it
// aside as "<file>.damaged-<time stamp>" (never over an earlier copy). A
// file that cannot be read (no permission, an I/O error, too many open
// files) also reads as empty, but is never replaced: writes fail until it
// can be read again. Nothing here throws or aborts.
//
// Key paths are relative to the current user's root, e.g.
// "SOFTWARE\\Quorvane Zorada\\Firmware Updater".
// How a write ended: `error` is empty on success, else one line saying what
// failed and why ("cannot read /home/u/.config/...: Permission denied").
struct SettingsWrite {
    std::string error;
    explicit operator bool() const { return error.empty(); }
};

// One value of a key to set, or to remove when `value` is null.
struct SettingsChange {
    std::string_view name;
    const RegValue* value;
};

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

    SettingsWrite setDword(std::string_view key, std::string_view name, std::uint32_t value);
    SettingsWrite setString(std::string_view key, std::string_view name, std::string_view value);
    SettingsWrite setBinary(std::string_view key, std::string_view name, std::span<const std::uint8_t> value);
    SettingsWrite remove(std::string_view key, std::string_view name);
    // Several values of one key in one write: the file holds all of the
    // changes or none of them, whatever ends the process meanwhile.
    SettingsWrite change(std::string_view key, std::span<const SettingsChange> changes);

    // The whole store as read now (empty when missing or damaged).
    RegData snapshot() const;

private:
    std::string m_path;
};

} // namespace platform
