#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace toolkit {
class CCPageManager;
class CCPageObject;
} // namespace toolkit

namespace framework {

using toolkit::CCPageManager;
using toolkit::CCPageObject;
class CPrefs;

// Base of the application's process object: links to the page manager and
// the preference store, a re-entrant lock with its depth counter, and a
// queue that carries parameter changes to the controls showing them.
//
// No program attaches a parameter table (parameterCount() is 0), so the view
// table is never built and every queue operation answers "empty"; the
// machinery stays generic for a process that does declare parameters.
class CVSProcess {
public:
    static constexpr uint32_t kUpdateAll = 4098;  // 0x1002: refresh every parameter
    static constexpr uint32_t kQueueEmpty = 4099; // 0x1003: returned by peek and pop

    CVSProcess() = default;
    virtual ~CVSProcess();
    CVSProcess(const CVSProcess&) = delete;
    CVSProcess& operator=(const CVSProcess&) = delete;

    // Builds one view entry per parameter when a table exists.
    void attach();
    bool hasViewTable() const { return !m_views.empty(); }

    void setView(uint32_t index, CCPageObject* view);
    CCPageObject* getView(uint32_t index);
    void setPending(uint32_t index, bool pending);
    virtual void clearViews();

    void postUpdate(uint32_t index);
    uint32_t peekUpdate();
    uint32_t popUpdate();
    void clearUpdates();
    bool isQueueEmpty();

    // Delivers queued updates to their views.
    virtual void processUpdates();

    CPrefs* preferences = nullptr;
    CCPageManager* pageManager = nullptr;

protected:
    // Number of parameters of the table; none in either program.
    virtual uint32_t parameterCount() const { return 0; }
    // Shows one parameter's value on its view (message 513); `single` is
    // false when every parameter is refreshed at once.
    virtual void deliverParameter(uint32_t /*index*/, CCPageObject* /*view*/, bool /*single*/) {}

    // Take the lock and count the depth; release in reverse.
    void lock();
    void unlock();

private:
    struct ViewEntry {
        CCPageObject* view = nullptr;
        uint8_t pending = 0;
    };

    std::vector<ViewEntry> m_views;
    std::deque<uint32_t> m_queue;
    std::recursive_mutex m_mutex;
    int32_t m_lockDepth = 0;
};

} // namespace framework
