#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One value of the settings store: a 32-bit number, a text or raw bytes,
// the three kinds the programs keep.
struct RegValue {
    enum class Type { Dword, String, Binary };
    Type type = Type::Dword;
    std::uint32_t dword = 0;
    std::string text;
    std::vector<std::uint8_t> bytes;

    bool operator==(const RegValue&) const = default;
};

// Key paths and value names compare without regard to letter case, as the
// programs' key paths always have; the spelling first written is kept.
struct RegKey {
    std::string name;                                               // as written
    std::map<std::string, std::pair<std::string, RegValue>> values; // lower-case name -> (name, value)
};

struct RegData {
    std::map<std::string, RegKey> keys; // lower-case key path -> key

    const RegValue* find(std::string_view key, std::string_view name) const;
    void set(std::string_view key, std::string_view name, RegValue value);
    bool remove(std::string_view key, std::string_view name);
};

// The text form is the registry export format ("Windows Registry Editor
// Version 5.00", [HKEY_CURRENT_USER\<key>] sections, "name"=dword:/hex:/"text").
// Key paths inside RegData are relative to HKEY_CURRENT_USER.
std::string formatRegFile(const RegData& data);

// nullopt when the text is damaged: wrong header, a line that is neither a
// section nor a value, a bad number or escape, a value before any section.
std::optional<RegData> parseRegFile(std::string_view text);

std::string lowerAscii(std::string_view text);

} // namespace platform
