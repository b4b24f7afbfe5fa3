#pragma once
// Small objects for the control tests: a recorder of the messages that reach
// it, and helpers that drive a manager with real toolkit messages.
#include "toolkit/CCPageManager.h"
#include "toolkit/CCPageObject.h"

#include <vector>

namespace toolkit::testing {

// Records every message offered to it (not redraws); answers handled for
// the types it is told to take.
struct MessageLog : CCPageObject {
    explicit MessageLog(CCRect r = {}) : CCPageObject(r) {}
    struct Entry {
        uint16_t type;
        int32_t param1, param2;
        float value;
        CCPageObject* sender;
    };
    std::vector<Entry> seen;
    bool takes = true;

    bool HandleMessage(CCMsg& m) override
    {
        if (m.type == kMsgRedraw)
            return false;
        seen.push_back({m.type, m.param1, m.param2, m.value, m.sender});
        return takes;
    }
    // The value changes (514) seen, as (id, value) pairs.
    std::vector<std::pair<int32_t, int32_t>> Changes() const
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const Entry& e : seen)
            if (e.type == kMsgValueChanged)
                out.emplace_back(e.param1, e.param2);
        return out;
    }
};

// A click as the window makes it: press query, then (when claimed) the
// press, then the release.
inline bool Press(CCPageManager& m, int x, int y)
{
    CCMouseMsg query(kMsgPressQuery, x, y);
    if (!m.Dispatch(query))
        return false;
    CCMouseMsg down(kMsgLeftDown, x, y);
    m.Dispatch(down);
    return true;
}
inline void Release(CCPageManager& m, int x, int y)
{
    CCMouseMsg up(kMsgLeftUp, x, y);
    m.Dispatch(up);
}
inline bool Click(CCPageManager& m, int x, int y)
{
    const bool claimed = Press(m, x, y);
    if (claimed)
        Release(m, x, y);
    return claimed;
}
inline void Move(CCPageManager& m, int x, int y)
{
    CCMouseMsg move(kMsgMouseMove, x, y);
    m.Dispatch(move);
}

} // namespace toolkit::testing
