#pragma once
#include "toolkit/CCGeometry.h"
#include "toolkit/CCMsg.h"

#include <cstdint>
#include <string>

namespace toolkit {

class CCBitmap;
class CCDrawContext;
class CCFont;
class CCModel;
class CCPageManager;
class CCPageServices;

// Base of every toolkit object: a node of the page tree with a rectangle in
// window coordinates, state flags, an opacity with its fade targets, and the
// message and drawing hooks that controls override. A parent owns its
// children and deletes them with itself.
class CCPageObject {
public:
    // `rect` is relative to the future parent. Id 4097 makes an object that
    // is always disabled (alpha 48).
    explicit CCPageObject(const CCRect& rect = {}, uint32_t id = kNoId);
    virtual ~CCPageObject();
    CCPageObject(const CCPageObject&) = delete;
    CCPageObject& operator=(const CCPageObject&) = delete;

    // Hooks, in the order controls extend them.
    virtual void OnLayout() {}
    virtual void OnChildAdded(CCPageObject* /*child*/) {}
    virtual bool HandleMessage(CCMsg& /*msg*/) { return false; }
    virtual bool HandleMouse(CCMouseMsg& /*msg*/) { return false; }
    // A non-zero alpha is set at once; otherwise the object fades.
    virtual void SetEnabled(bool enabled, uint8_t alpha = 0);
    virtual void OnEnabledChanged(bool /*enabled*/) {}
    virtual void SetVisible(bool visible);
    virtual void OnShownChanged(bool /*shown*/) {}
    virtual bool HitTest(int32_t x, int32_t y);
    virtual void Invalidate(bool onlyThis);
    virtual void Draw(CCDrawContext& /*ctx*/) {}
    virtual void DrawComposite(CCDrawContext& ctx, CCPageObject* object);
    virtual int GetCursor(int32_t /*x*/, int32_t /*y*/) { return 0; }
    virtual CCFont* GetFont() { return font; }
    // How a modal panel closes (0, 1 or 2); see CCPageManager::ShowModal.
    virtual int ModalCloseMode() const { return 0; }

    // Tree.
    void AddChild(CCPageObject* child);
    // Unlinks `child` from anywhere in this subtree (not deleted); false
    // when it is not there.
    bool RemoveChild(CCPageObject* child);
    CCPageObject* FindById(uint32_t id, bool recursive);
    void SetVisibleById(uint32_t id, bool visible);
    // Pre-order over the descendants; stops when `fn` answers true. Answers
    // whether it was stopped.
    bool ForEachDescendant(bool (*fn)(CCPageObject*, void*), void* user);
    void CopyStateToDescendants();
    void SetSelectedTree(bool selected);
    // Group bits: this object (a parent) stores `bits` and shows each child
    // whose group mask shares a bit with them; the others are hidden when
    // `hideMask` is 0 or shares a bit with their mask.
    void SetGroupBits(uint16_t bits, uint16_t hideMask);
    // Sets `shown` (from the parent's group bits when this object has a
    // mask) and passes `flag` on to the children unless noGroupPropagation.
    void SetShown(bool flag);
    bool IsInSubtreeOf(const CCPageObject* root) const;
    int ChildCount() const;

    // Geometry (window coordinates once added).
    void Offset(int32_t dx, int32_t dy);
    void MoveTo(int32_t x, int32_t y);
    void CenterOn(int32_t x, int32_t y);
    void CenterIn(const CCPageObject& other);
    void SetRect(const CCRect& r);
    // The hit rectangle becomes `rect` widened by the margins (negative
    // margins narrow it).
    void SetHitMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
    CCPoint ToLocal(int32_t x, int32_t y) const { return {x - rect.left, y - rect.top}; }
    CCPoint ToWindow(int32_t x, int32_t y) const { return {x + rect.left, y + rect.top}; }

    // Messages.
    bool Deliver(CCMsg& msg);
    bool BubbleUp(CCMsg& msg);
    bool SendToListeners(CCMsg& msg);
    // What a control reports (a changed value, an ended edit) goes to its
    // listener chain when it has a listener, otherwise up its parents.
    bool Report(CCMsg& msg);
    bool Offer(CCMsg& msg);

    // Looks and fades.
    void SetSelected(bool selected);
    void SetHover(bool on);
    void SetFocus(bool on);
    void SetAlphas(uint8_t normal, uint8_t hover, uint32_t hoverIn, uint32_t hoverOut);
    void SetSelectedFade(uint8_t alpha, uint32_t inFactor, uint32_t outFactor);
    void SetDisabledAlpha(uint8_t a) { disabledAlpha = a; }
    bool IsShownAndVisible() const { return shown && visible; }

    // Composite drawing.
    void DrawTree(CCDrawContext& ctx);
    static void DrawOne(CCDrawContext& ctx, CCPageObject* object, bool withChildren);
    static void DrawWithBackground(CCDrawContext& ctx, CCPageObject* object, bool backgroundOnly);
    // Whether the object, or with inheritOverlap an ancestor, overlaps a sibling.
    bool OverlapsForRedraw() const;
    // Repaints what lies behind this object (opaque objects only).
    void DrawBackground(CCDrawContext& ctx);

    // The root as a manager, and what it offers; none without a manager.
    CCPageManager* GetManager();
    CCPageServices* GetServices();
    CCModel* GetModel();

    // Fields, in the order of the page tree's data model.
    CCPageObject* parent = nullptr;
    CCPageObject* firstChild = nullptr;
    CCPageObject* nextSibling = nullptr;
    CCPageObject* listener = nullptr;
    CCRect rect;
    CCRect hitRect;
    uint8_t hasFocus = 0;
    uint8_t enabled = 1;
    uint8_t shown = 1;
    uint8_t selected = 0;
    uint8_t visible = 1;
    uint8_t usesGroupBits = 0;
    uint8_t opaque = 0;
    uint8_t animating = 0;
    uint8_t overlapsSibling = 0;
    uint8_t inheritOverlap = 0;
    uint8_t noGroupPropagation = 0;
    uint16_t groupMask = 0;
    uint16_t groupBits = 0;
    uint32_t id = kNoId;
    uint8_t alpha = 255;
    uint8_t normalAlpha = 255;
    uint8_t selectedAlpha = 255;
    uint8_t disabledAlpha = 48;
    uint8_t hoverAlpha = 255;
    uint32_t selectFadeOut = 0;
    uint32_t selectFadeIn = 0;
    uint32_t hoverFadeIn = 0;
    uint32_t hoverFadeOut = 0;
    int alignment = 0;
    CCFont* font = nullptr;
    // From the bitmap cache; released to it when the object is destroyed.
    CCBitmap* background = nullptr;
    uint8_t drawDepth = 0;
    // What a screen reader calls the object when it shows no text of its own
    // (a label drawn beside it in the background bitmap); empty: none.
    std::string accessibleName;

protected:
    // Fades this object to `target` through the manager (or at once).
    void FadeTo(uint8_t target, uint32_t factor);
    // Takes the background bitmap `backgroundId` from the bitmap cache
    // (none for 0, or while no toolkit runs).
    void LoadBackground(uint32_t backgroundId);

private:
    void RecomputeOverlaps();
    void SetAnimatingTree(bool on);
    friend class CCFadeAnimator;
};

} // namespace toolkit
