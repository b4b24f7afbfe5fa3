/*
 * Keeps port-change listeners under one mutex; add hands out increasing ids starting at 1, and
 * remove erases every entry with the given id.
 */
#include "tempolor/midi/MidiTransport.h"

#include <algorithm>

namespace tempolor::midi {

int PortsListeners::add(PortsChanged changed)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const int id = m_next++;
    m_listeners.emplace_back(id, std::move(changed));
    return id;
}

void PortsListeners::remove(int id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_listeners.erase(
        std::remove_if(m_listeners.begin(), m_listeners.end(), [id](const auto& entry) { return entry.first == id; }),
        m_listeners.end());
}

void PortsListeners::notifyAll()
{
    // Holding the lock while listeners run is what makes remove wait for a call still running
    // elsewhere.
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& entry : m_listeners)
        if (entry.second)
            entry.second();
}

} // namespace tempolor::midi
