#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace toolkit {
class CCPageManager;
} // namespace toolkit

namespace framework {

using toolkit::CCPageManager;

// A user preference identified by a 16-bit id. Neither program registers
// one, so only the common part is kept; a kind would add its value.
class CCPreference {
public:
    enum Kind { Integer = 0, Float = 1, Text = 2, Data = 3 };

    CCPreference(uint16_t id, std::string valueName, Kind kind, uint32_t flags)
        : id(id), valueName(std::move(valueName)), kind(kind), flags(flags)
    {}
    virtual ~CCPreference() = default;

    uint16_t id;
    std::string valueName;
    Kind kind;
    uint32_t flags;
};

// A program's preferences. Lookups by id answer none for an id that no
// preference has; with nothing registered, that is every id.
class CCPreferenceManager {
public:
    explicit CCPreferenceManager(std::string registryKey, CCPageManager* pageManager = nullptr);
    virtual ~CCPreferenceManager() = default;

    void add(std::unique_ptr<CCPreference> preference);
    const CCPreference* find(uint16_t id) const;
    // Getters by id: 0 when no preference has the id.
    uint32_t flagsOf(uint16_t id) const;
    int32_t integerOf(uint16_t id) const;
    // Setting an id that no preference has does nothing.
    void set(uint16_t id, int32_t value, bool save);

    const std::string& registryKey() const { return m_registryKey; }
    size_t size() const { return m_preferences.size(); }
    CCPageManager* pageManager() const { return m_pageManager; }

protected:
    virtual void preferenceChanged(const CCPreference&) {}

private:
    std::string m_registryKey;
    CCPageManager* m_pageManager;
    std::vector<std::unique_ptr<CCPreference>> m_preferences;
};

// The editor's preference manager; it registers nothing.
class CPrefs : public CCPreferenceManager {
public:
    CPrefs(std::string registryKey, CCPageManager* pageManager);
    // Registers the editor's preferences: none in either program.
    virtual void registerPreferences() {}
};

} // namespace framework
