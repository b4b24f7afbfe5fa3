#pragma once
// The surface window's toolkit objects as Qt accessibility objects: one
// interface per shown object, children in the toolkit's order, and the
// announcements a screen reader listens for (the keyboard focus moved, a
// text or a progress value changed, an object appeared or went away).
#include <QAccessible>

#include <map>
#include <string>
#include <vector>

namespace toolkit {
class CCPageManager;
class CCPageObject;
} // namespace toolkit

namespace platform::gui {

class SurfaceWindow;

class AccessibleTree {
public:
    explicit AccessibleTree(SurfaceWindow& surface);
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    // Makes Qt build the surface window's interface through this tree.
    static void InstallFactory();

    SurfaceWindow& Surface() const { return m_surface; }
    toolkit::CCPageManager& Manager() const;
    // Whether `object` is still part of the window's tree.
    bool Contains(const toolkit::CCPageObject* object) const;
    // The exposed children of `parent` (the manager for the top level), a
    // page standing aside for its own children.
    std::vector<toolkit::CCPageObject*> Children(const toolkit::CCPageObject* parent) const;
    // The exposed object `object` sits in, or the manager.
    const toolkit::CCPageObject* ParentOf(const toolkit::CCPageObject* object) const;
    // The interface of an object (made on first use) or of the manager (the
    // surface window's own).
    QAccessibleInterface* InterfaceFor(const toolkit::CCPageObject* object);

    // Compares the tree with what was last announced and announces the
    // differences; nothing while no assistive technology listens.
    void Sync();

private:
    struct Seen {
        std::string name;
        int value = 0;
        bool focused = false;
    };

    void Forget(const toolkit::CCPageObject* object);
    void Walk(const toolkit::CCPageObject* parent, std::vector<toolkit::CCPageObject*>& out) const;

    SurfaceWindow& m_surface;
    std::map<const toolkit::CCPageObject*, QAccessible::Id> m_ids;
    std::map<const toolkit::CCPageObject*, Seen> m_seen;
    const toolkit::CCPageObject* m_focus = nullptr;
};

} // namespace platform::gui
