/*
 * Maps the toolkit's object tree onto Qt accessibility. A factory gives the surface window an
 * interface whose children are the manager's exposed objects. InterfaceFor makes and registers one
 * AccessibleControl per object on first request and keeps its Qt id in m_ids. Pages are flattened
 * away, so a page's shown children appear under the nearest exposed ancestor. Sync must run after
 * the toolkit tree changes: it drops interfaces of objects that left the tree, then, only while a
 * reader listens, compares the exposed objects with m_seen and posts show, hide, rename, value and
 * focus events.
 */
#include "platform/gui/AccessibleTree.h"

#include "platform/gui/AccessibleControl.h"
#include "platform/gui/SurfaceWindow.h"
#include "toolkit/CCImageViewer.h"
#include "toolkit/CCPage.h"
#include "toolkit/CCPageManager.h"

#include <QAccessibleWidget>

#include <set>

namespace platform::gui {

using toolkit::CCPageObject;

namespace {

// The surface window itself: its children are the page's controls.
class AccessibleSurface : public QAccessibleWidget {
public:
    AccessibleSurface(SurfaceWindow& surface) : QAccessibleWidget(&surface, QAccessible::Client), m_surface(surface) {}

    // Counted afresh from the live tree on each call with nothing cached, so the count and
    // child(index) agree only while the tree does not change between the two calls.
    int childCount() const override { return static_cast<int>(tree().Children(manager()).size()); }
    QAccessibleInterface* child(int index) const override
    {
        const auto children = tree().Children(manager());
        // An index out of range answers null.
        return index >= 0 && index < static_cast<int>(children.size()) ? tree().InterfaceFor(children[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only AccessibleControl interfaces can be children; any other interface, including the
        // surface's own, answers -1.
        const auto* control = dynamic_cast<const AccessibleControl*>(child);
        const auto children = tree().Children(manager());
        const auto at = control ? std::find(children.begin(), children.end(), control->Object()) : children.end();
        return at == children.end() ? -1 : static_cast<int>(at - children.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The first child in toolkit order whose rectangle holds the point wins, so where children
        // overlap the earlier one is returned.
        for (CCPageObject* c : tree().Children(manager()))
            if (QAccessibleInterface* candidate = tree().InterfaceFor(c); candidate && candidate->rect().contains(x, y))
                return candidate;
        return nullptr;
    }

private:
    AccessibleTree& tree() const { return m_surface.Accessibility(); }
    const CCPageObject* manager() const { return &m_surface.Manager(); }

    SurfaceWindow& m_surface;
};

// Answers only for a SurfaceWindow; for any other object it returns null, which lets Qt try its
// other factories.
QAccessibleInterface* surfaceFactory(const QString&, QObject* object)
{
    if (auto* surface = dynamic_cast<SurfaceWindow*>(object))
        return new AccessibleSurface(*surface);
    return nullptr;
}

// Only progress bars carry a value for Sync to compare; every other object keeps 0.
bool announcesValue(const CCPageObject* object)
{
    return dynamic_cast<const toolkit::CCSimpleProgress*>(object) != nullptr;
}

} // namespace

AccessibleTree::AccessibleTree(SurfaceWindow& surface) : m_surface(surface) {}

AccessibleTree::~AccessibleTree()
{
    // Each registered interface is deleted through Qt, so that Qt's id table keeps no control that
    // refers to this tree.
    for (const auto& [object, id] : m_ids)
        QAccessible::deleteAccessibleInterface(id);
}

void AccessibleTree::InstallFactory()
{
    // A function-local static, so the factory is installed once per process however many trees
    // call this.
    static const bool installed = [] {
        QAccessible::installFactory(surfaceFactory);
        return true;
    }();
    (void)installed;
}

toolkit::CCPageManager& AccessibleTree::Manager() const
{
    return m_surface.Manager();
}

bool AccessibleTree::Contains(const CCPageObject* object) const
{
    if (!object)
        return false;
    bool found = false;
    const CCPageObject* root = &Manager();
    // The manager itself counts as contained.
    if (object == root)
        return true;
    // Walked from the root: a pointer to a freed object is never followed.
    std::vector<const CCPageObject*> stack{root};
    while (!stack.empty() && !found) {
        const CCPageObject* o = stack.back();
        stack.pop_back();
        for (const CCPageObject* c = o->firstChild; c; c = c->nextSibling) {
            if (c == object) {
                found = true;
                break;
            }
            stack.push_back(c);
        }
    }
    return found;
}

std::vector<CCPageObject*> AccessibleTree::Children(const CCPageObject* parent) const
{
    std::vector<CCPageObject*> out;
    if (parent)
        Walk(parent, out);
    return out;
}

void AccessibleTree::Walk(const CCPageObject* parent, std::vector<CCPageObject*>& out) const
{
    for (CCPageObject* c = parent->firstChild; c; c = c->nextSibling) {
        // A page is never listed itself: a shown and visible page contributes its exposed children
        // in its place, and a hidden page hides its whole subtree. An exposed object is listed but
        // not descended into.
        if (dynamic_cast<const toolkit::CCPage*>(c)) {
            if (c->IsShownAndVisible())
                Walk(c, out);
        } else if (IsExposed(c)) {
            out.push_back(c);
        }
    }
}

const CCPageObject* AccessibleTree::ParentOf(const CCPageObject* object) const
{
    const CCPageObject* p = object ? object->parent : nullptr;
    // Climbs past page ancestors to the first non-page one; an object without a parent also ends
    // at the manager.
    while (p && p != &Manager() && dynamic_cast<const toolkit::CCPage*>(p))
        p = p->parent;
    return p ? p : &Manager();
}

QAccessibleInterface* AccessibleTree::InterfaceFor(const CCPageObject* object)
{
    // Null and the manager both map to the surface window's own interface, which Qt builds through
    // surfaceFactory.
    if (!object || object == &Manager())
        return QAccessible::queryAccessibleInterface(&m_surface);
    if (const auto found = m_ids.find(object); found != m_ids.end())
        return QAccessible::accessibleInterface(found->second);
    auto* made = new AccessibleControl(*this, const_cast<CCPageObject*>(object));
    // Qt owns the interface once it is registered; the id is kept so that Forget and the
    // destructor can delete it.
    m_ids[object] = QAccessible::registerAccessibleInterface(made);
    return made;
}

void AccessibleTree::Forget(const CCPageObject* object)
{
    if (const auto found = m_ids.find(object); found != m_ids.end()) {
        QAccessible::deleteAccessibleInterface(found->second);
        m_ids.erase(found);
    }
    // Dropping the snapshot makes a later reappearance count as a new show.
    m_seen.erase(object);
}

void AccessibleTree::Sync()
{
    const bool listening = QAccessible::isActive();
    // With no interfaces handed out and no listener, there is nothing to clean up or announce.
    if (m_ids.empty() && !listening)
        return;
    // Interfaces of objects that left the tree go (a reader may have
    // stopped listening since it asked for them).
    std::set<const CCPageObject*> inTree;
    // Every object in the tree, exposed or not, so that hidden but live objects keep their
    // interfaces.
    std::vector<const CCPageObject*> stack{&Manager()};
    while (!stack.empty()) {
        const CCPageObject* o = stack.back();
        stack.pop_back();
        for (const CCPageObject* c = o->firstChild; c; c = c->nextSibling) {
            inTree.insert(c);
            stack.push_back(c);
        }
    }
    for (auto it = m_ids.begin(); it != m_ids.end();) {
        const CCPageObject* object = it->first;
        // Advanced before Forget erases the entry, so the loop never holds an erased iterator.
        ++it;
        if (!inTree.count(object))
            Forget(object);
    }
    if (!listening)
        return;

    // Everything exposed now, parents before children.
    std::vector<CCPageObject*> exposed;
    std::set<const CCPageObject*> now;
    // The vector grows while it is read: each exposed object's exposed children are appended
    // behind it, so an index loop reaches every level. For example, [A, B] becomes [A, B, C] when
    // B holds C.
    Walk(&Manager(), exposed);
    for (size_t i = 0; i < exposed.size(); ++i) {
        now.insert(exposed[i]);
        Walk(exposed[i], exposed);
    }

    // Hidden since the last look: told while their interface can answer.
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        const CCPageObject* object = it->first;
        ++it;
        if (now.count(object))
            continue;
        // Only objects still in the tree get a hide event, so no interface is built over a removed
        // object. Forget then deletes the interface either way.
        if (inTree.count(object)) {
            QAccessibleEvent hidden(InterfaceFor(object), QAccessible::ObjectHide);
            QAccessible::updateAccessibility(&hidden);
        }
        Forget(object);
    }

    for (CCPageObject* object : exposed) {
        QAccessibleInterface* iface = InterfaceFor(object);
        Seen current{AccessibleNameOf(object), 0, false};
        if (announcesValue(object))
            current.value = static_cast<const toolkit::CControl*>(object)->GetValue();
        const auto before = m_seen.find(object);
        // A first sighting is announced as shown; after that, only a changed name or value is
        // announced, such as a progress bar moving from 40 to 41.
        if (before == m_seen.end()) {
            QAccessibleEvent shown(iface, QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&shown);
        } else {
            if (before->second.name != current.name) {
                QAccessibleEvent renamed(iface, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&renamed);
            }
            if (before->second.value != current.value) {
                QAccessibleValueChangeEvent changed(iface, current.value);
                QAccessible::updateAccessibility(&changed);
            }
        }
        // Stored after announcing, so the next Sync compares against what was just told.
        m_seen[object] = current;
    }

    const CCPageObject* focus = Manager().keyFocus;
    // m_focus follows every move, but only an exposed target is announced. Focus that passes to a
    // hidden object and later comes back is announced again.
    if (focus != m_focus) {
        m_focus = focus;
        if (focus && now.count(focus)) {
            QAccessibleEvent focused(InterfaceFor(focus), QAccessible::Focus);
            QAccessible::updateAccessibility(&focused);
        }
    }
}

} // namespace platform::gui
