#pragma once
#include "toolkit/CCFadeAnimator.h"
#include "toolkit/CCPageObject.h"
#include "toolkit/CCPageServices.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace toolkit {

class CCDrawContext;
class CCModel;
class CCWindowServices;

// The root of a page tree. It takes the window's input as toolkit messages
// and routes them, offers timers, cursors and boxes to the objects, keeps
// the back buffer the objects draw into, presents changed rectangles and
// runs the fades. The window (a platform surface, owned by whoever owns the
// manager) supplies the services, the back buffer and the input.
class CCPageManager : public CCPageObject {
public:
    explicit CCPageManager(const CCRect& rect);
    ~CCPageManager() override;

    // The window side.
    void SetWindow(CCWindowServices* window) { m_window = window; }
    CCWindowServices* Window() const { return m_window; }
    void SetBackBuffer(CCDrawContext* ctx) { m_backBuffer = ctx; }
    CCDrawContext* BackBuffer() const { return m_backBuffer; }
    void SetDrawable(bool on) { drawable = on ? 1 : 0; }
    void SetLive(bool on) { live = on ? 1 : 0; }
    CCPageServices& Services() { return m_services; }
    CCFadeAnimator& Animator() { return m_animator; }

    // The re-entrant lock that serialises window messages, drawing and fades.
    void Lock();
    void Unlock();
    int LockDepth() const { return m_lockDepth; }

    // Input entry point: one message from the window. Answers handled (for
    // a press query: some object claimed the press and stored itself in
    // msg.sender).
    virtual bool Dispatch(CCMsg& msg);
    // Copies a rectangle of the back buffer to the screen.
    virtual void Present(const CCRect& rect);
    // Redraw requests and the hover timer; a program's editor extends it.
    virtual bool HandleManagerMessage(CCMsg& msg);

    bool HandleMessage(CCMsg& msg) override;
    void Invalidate(bool onlyThis) override;
    void DrawComposite(CCDrawContext& ctx, CCPageObject* object) override;

    // Modal panel: `panel` none closes the current one.
    void ShowModal(CCPageObject* panel);

    // Redraw and presentation.
    void Redraw(const CCRect& rect, CCPageObject* object);
    void RedrawAll();
    void AddDirtyRect(const CCRect& rect);
    void BeginBatch();
    void EndBatch();
    void FlushDirty();

    // Fades (run at once while not live or when the object is not shown).
    void FadeTo(CCPageObject* object, uint8_t target, uint32_t factor, uint16_t doneMsg);
    // Called by the window when the fade step it was asked for is due.
    void RunFadeStep();

    void SetHoverObject(CCPageObject* object);
    // Clears every slot that points into a subtree and drops its fades.
    void ForgetSubtree(CCPageObject* root);

    // Slots and state, in the order of the data model.
    CCPageObject* focus = nullptr;
    CCPageObject* hover = nullptr;
    CCPageObject* previousHover = nullptr;
    CCPageObject* modal = nullptr;
    CCPageObject* menuOwner = nullptr;
    // The control the keyboard acts on (CCKeyboard.h); none at first.
    CCPageObject* keyFocus = nullptr;
    CCModel* model = nullptr;
    uint8_t live = 0;
    uint8_t dirtyPending = 0;
    CCRect dirtyRect;
    uint16_t batchDepth = 0;
    uint8_t drawable = 0;

private:
    bool DispatchInner(CCMsg& msg);
    void ScheduleFades(int64_t wait);
    void BuryClosedPanels();

    CCWindowServices* m_window = nullptr;
    std::recursive_mutex m_lock;
    int m_lockDepth = 0;
    CCFadeAnimator m_animator;
    CCPageServices m_services;
    CCDrawContext* m_backBuffer = nullptr;
    // A closed modal panel is deleted once no dispatch runs, so that a
    // handler inside it may close it safely.
    int m_dispatchDepth = 0;
    std::vector<CCPageObject*> m_closedPanels;
};

// Holds the manager's lock for a scope.
class CCPageLock {
public:
    explicit CCPageLock(CCPageManager& m) : m_manager(m) { m_manager.Lock(); }
    ~CCPageLock() { m_manager.Unlock(); }
    CCPageLock(const CCPageLock&) = delete;
    CCPageLock& operator=(const CCPageLock&) = delete;

private:
    CCPageManager& m_manager;
};

} // namespace toolkit
