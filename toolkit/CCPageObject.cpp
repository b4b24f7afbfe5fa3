/*
 * Keeps a tree of page objects linked through parent, firstChild and nextSibling, with every
 * rectangle in window coordinates: adding a child shifts it by the parent's top-left and removing
 * it shifts it back. Messages flow down through Deliver, each object offered a message before its
 * children, and up through BubbleUp or a listener chain; redraw requests travel up this way to the
 * manager at the root. Adding a child also registers parameter views with the manager's model and
 * recomputes sibling overlaps, and removing one makes the manager forget it.
 */
#include "toolkit/CCPageObject.h"

#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCModel.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCToolkit.h"

#include "base/Trace.h"

namespace toolkit {

namespace {

// Every object of a subtree whose id is a parameter index becomes its view.
void RegisterViews(CCModel& model, CCPageObject* object, uint32_t count)
{
    // An id below the model's ParameterCount is that parameter's index.
    if (object->id < count)
        model.RegisterView(object->id, object);
    for (CCPageObject* c = object->firstChild; c; c = c->nextSibling)
        RegisterViews(model, c, count);
}

} // namespace

CCPageObject::CCPageObject(const CCRect& r, uint32_t objectId) : rect(r), id(objectId)
{
    // This reserved id makes an object that starts disabled and drawn at a low alpha.
    if (id == kAlwaysDisabledId) {
        enabled = 0;
        alpha = 48;
    }
}

CCPageObject::~CCPageObject()
{
    // Unlinks first so the parent's list and the manager's slots no longer point here.
    if (parent)
        parent->RemoveChild(this);
    while (firstChild)
        delete firstChild; // each child unlinks itself
    if (background) {
        // The bitmap goes back to the cache that gave it out.
        if (CCBitmapCache* cache = GetBitmapCache())
            cache->Release(background);
        background = nullptr;
    }
}

// ---- tree ----------------------------------------------------------------

void CCPageObject::AddChild(CCPageObject* child)
{
    // An object already in a tree is ignored; it must be removed before being added elsewhere.
    if (!child || child->parent)
        return;
    // Marks that at least one child uses group bits.
    if (child->groupMask != 0)
        usesGroupBits = 1;
    child->parent = this;
    child->nextSibling = nullptr;
    if (!firstChild) {
        firstChild = child;
    } else {
        CCPageObject* last = firstChild;
        while (last->nextSibling)
            last = last->nextSibling;
        last->nextSibling = child;
    }
    // The child's rectangle is read as relative to this object: (5,5,15,15) under a parent at
    // (100,50) becomes (105,55,115,65).
    child->Offset(rect.left, rect.top);
    RecomputeOverlaps();
    // Views are registered only when the tree already hangs under a manager with a model.
    if (CCPageManager* manager = GetManager(); manager && manager->model)
        RegisterViews(*manager->model, child, manager->model->ParameterCount());
    child->SetVisible(true);
    // OnLayout runs after the child is placed and shown; CCPage builds its controls here.
    child->OnLayout();
    OnChildAdded(child);
}

bool CCPageObject::RemoveChild(CCPageObject* child)
{
    // child may sit anywhere below this object; it is unlinked from its own parent, not
    // necessarily this one.
    if (!child || child == this || !child->parent || !child->IsInSubtreeOf(this))
        return false;
    // The manager drops slots and fades into the subtree before it leaves the tree.
    if (CCPageManager* manager = GetManager())
        manager->ForgetSubtree(child);
    CCPageObject* from = child->parent;
    CCPageObject** link = &from->firstChild;
    while (*link && *link != child)
        link = &(*link)->nextSibling;
    if (*link)
        *link = child->nextSibling;
    child->parent = nullptr;
    child->nextSibling = nullptr;
    // Undoes AddChild's shift so the rectangle is relative again and the child can be added
    // elsewhere.
    child->Offset(-from->rect.left, -from->rect.top);
    child->SetVisible(false);
    from->RecomputeOverlaps();
    return true;
}

bool CCPageObject::IsInSubtreeOf(const CCPageObject* root) const
{
    // An object counts as inside its own subtree.
    for (const CCPageObject* o = this; o; o = o->parent)
        if (o == root)
            return true;
    return false;
}

int CCPageObject::ChildCount() const
{
    int n = 0;
    for (const CCPageObject* c = firstChild; c; c = c->nextSibling)
        ++n;
    return n;
}

CCPageObject* CCPageObject::FindById(uint32_t wanted, bool recursive)
{
    // Depth-first: each child is checked before its descendants, and the first match wins.
    for (CCPageObject* c = firstChild; c; c = c->nextSibling) {
        if (c->id == wanted)
            return c;
        if (recursive)
            if (CCPageObject* found = c->FindById(wanted, true))
                return found;
    }
    return nullptr;
}

void CCPageObject::SetVisibleById(uint32_t wanted, bool on)
{
    for (CCPageObject* c = firstChild; c; c = c->nextSibling) {
        if (c->id == wanted)
            c->SetVisible(on);
        // Descends into matching children too, so nested objects with the same id change as well.
        c->SetVisibleById(wanted, on);
    }
}

bool CCPageObject::ForEachDescendant(bool (*fn)(CCPageObject*, void*), void* user)
{
    for (CCPageObject* c = firstChild; c; c = c->nextSibling) {
        // The walk stops at the first call that returns true.
        if (fn(c, user) || c->ForEachDescendant(fn, user))
            return true;
    }
    return false;
}

void CCPageObject::CopyStateToDescendants()
{
    for (CCPageObject* c = firstChild; c; c = c->nextSibling) {
        c->visible = visible;
        c->enabled = enabled;
        c->shown = shown;
        c->CopyStateToDescendants();
    }
}

void CCPageObject::SetSelectedTree(bool on)
{
    selected = on ? 1 : 0;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        c->SetSelectedTree(on);
}

void CCPageObject::RecomputeOverlaps()
{
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        c->overlapsSibling = 0;
    // Each pair of siblings is compared once; deeper objects are not compared with each other
    // here.
    for (CCPageObject* a = firstChild; a; a = a->nextSibling)
        for (CCPageObject* b = a->nextSibling; b; b = b->nextSibling)
            if (a->rect.Intersects(b->rect))
                a->overlapsSibling = b->overlapsSibling = 1;
}

void CCPageObject::SetVisible(bool on)
{
    visible = on ? 1 : 0;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        c->SetVisible(on);
}

// ---- geometry ------------------------------------------------------------

void CCPageObject::Offset(int32_t dx, int32_t dy)
{
    // A zero move returns early and spares the children's relayout.
    if (dx == 0 && dy == 0)
        return;
    rect = rect.Offset(dx, dy);
    hitRect = hitRect.Offset(dx, dy);
    for (CCPageObject* c = firstChild; c; c = c->nextSibling) {
        // Children move by the same amount and lay themselves out again, so OnLayout can run many
        // times.
        c->Offset(dx, dy);
        c->OnLayout();
    }
}

void CCPageObject::MoveTo(int32_t x, int32_t y)
{
    Offset(x - rect.left, y - rect.top);
}

void CCPageObject::CenterOn(int32_t x, int32_t y)
{
    // Centres by moving the top-left: a 100x40 object centred on (200,100) moves to (150,80).
    MoveTo(x - rect.Width() / 2, y - rect.Height() / 2);
}

void CCPageObject::CenterIn(const CCPageObject& other)
{
    CenterOn(other.rect.left + other.rect.Width() / 2, other.rect.top + other.rect.Height() / 2);
}

void CCPageObject::SetRect(const CCRect& r)
{
    // Children follow the top-left change; the new size is then taken as given.
    Offset(r.left - rect.left, r.top - rect.top);
    rect = r;
}

void CCPageObject::SetHitMargins(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The margins extend the clickable area past the drawn rectangle.
    hitRect = {rect.left - left, rect.top - top, rect.right + right, rect.bottom + bottom};
}

bool CCPageObject::HitTest(int32_t x, int32_t y)
{
    // A hit rectangle with no width, as before SetHitMargins, falls back to the drawn rectangle.
    const CCRect& r = hitRect.left == hitRect.right ? rect : hitRect;
    return r.Contains(x, y);
}

// ---- messages ------------------------------------------------------------

bool CCPageObject::Offer(CCMsg& msg)
{
    return msg.IsMouse() ? HandleMouse(static_cast<CCMouseMsg&>(msg)) : HandleMessage(msg);
}

bool CCPageObject::Deliver(CCMsg& msg)
{
    // A disabled object blocks the message for its whole subtree.
    if (!enabled)
        return false;
    // Hidden objects are skipped unless the message is flagged toHidden.
    if (!(shown && visible) && !msg.toHidden)
        return false;
    if (Offer(msg))
        return true;
    for (CCPageObject* c = firstChild; c;) {
        CCPageObject* next = c->nextSibling; // a handler may delete `c`
        if (c->Deliver(msg))
            return true;
        c = next;
    }
    return false;
}

bool CCPageObject::BubbleUp(CCMsg& msg)
{
    // Nearest parent first, up to the root, stopping at the first that handles it.
    for (CCPageObject* p = parent; p; p = p->parent)
        if (p->Offer(msg))
            return true;
    return false;
}

bool CCPageObject::SendToListeners(CCMsg& msg)
{
    // A chain of listeners that loops back is cut after this many.
    constexpr int kMaxChain = 64;
    int hops = 0;
    for (CCPageObject* l = listener; l && hops < kMaxChain; l = l->listener, ++hops)
        if (l->Offer(msg))
            return true;
    return false;
}

void CCPageObject::LoadBackground(uint32_t backgroundId)
{
    if (backgroundId != 0)
        if (CCBitmapCache* cache = GetBitmapCache())
            background = cache->GetBitmap(backgroundId, true);
}

bool CCPageObject::Report(CCMsg& msg)
{
    // With a listener the message goes only along the listener chain; otherwise up through the
    // parents.
    return listener ? SendToListeners(msg) : BubbleUp(msg);
}

void CCPageObject::Invalidate(bool onlyThis)
{
    // Hidden objects request nothing; the request bubbles up to the manager, which handles
    // kMsgRedraw.
    if (!(visible && shown))
        return;
    CCMsg msg(kMsgRedraw);
    msg.sender = this;
    msg.onlyThis = onlyThis ? 1 : 0;
    BubbleUp(msg);
}

// ---- the manager above -----------------------------------------------------

CCPageManager* CCPageObject::GetManager()
{
    CCPageObject* root = this;
    while (root->parent)
        root = root->parent;
    // Only a tree whose root is a page manager has one; otherwise this is null.
    return dynamic_cast<CCPageManager*>(root);
}

CCPageServices* CCPageObject::GetServices()
{
    CCPageManager* manager = GetManager();
    return manager ? &manager->Services() : nullptr;
}

CCModel* CCPageObject::GetModel()
{
    CCPageManager* manager = GetManager();
    if (!manager) {
        base::trace("PageManager == NULL\n");
        return nullptr;
    }
    return manager->model;
}

} // namespace toolkit
