#include "framework/CPrefs.h"

namespace framework {

CCPreferenceManager::CCPreferenceManager(std::string registryKey, CCPageManager* pageManager)
    : m_registryKey(std::move(registryKey)), m_pageManager(pageManager)
{
    m_preferences.reserve(10);
}

void CCPreferenceManager::add(std::unique_ptr<CCPreference> preference)
{
    m_preferences.push_back(std::move(preference));
}

const CCPreference* CCPreferenceManager::find(uint16_t id) const
{
    for (const auto& p : m_preferences) {
        if (p->id == id)
            return p.get();
    }
    return nullptr;
}

uint32_t CCPreferenceManager::flagsOf(uint16_t id) const
{
    const CCPreference* p = find(id);
    return p ? p->flags : 0;
}

int32_t CCPreferenceManager::integerOf(uint16_t) const
{
    // No preference kind with a value is registered by either program.
    return 0;
}

void CCPreferenceManager::set(uint16_t id, int32_t, bool)
{
    if (const CCPreference* p = find(id))
        preferenceChanged(*p);
}

CPrefs::CPrefs(std::string registryKey, CCPageManager* pageManager)
    : CCPreferenceManager(std::move(registryKey), pageManager)
{
    // Qualified on purpose: while this constructor runs, a subclass does not
    // exist yet, so its override could not be reached anyway. A subclass
    // that registers preferences calls its own step from its constructor.
    CPrefs::registerPreferences();
}

} // namespace framework
