/*
 * Exposes the toolkit's page objects to Qt's accessibility layer. The free functions give an
 * object a role and a name by testing its concrete toolkit type. AccessibleControl wraps one
 * object and answers Qt's queries through the AccessibleTree, which supplies parents, children,
 * interfaces, the surface and the page manager. Queries first check through Object() that the tree
 * still holds the object, so a wrapper that outlives it reports invalid and empty values. Actions
 * go through the page manager as a focus change or a click, and the tree is synced afterwards.
 */
#include "platform/gui/AccessibleControl.h"

#include "platform/gui/AccessibleTree.h"
#include "platform/gui/SurfaceWindow.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCImageViewer.h"
#include "toolkit/CCKeyboard.h"
#include "toolkit/CCPage.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCPanel.h"
#include "toolkit/CCScrolling.h"
#include "toolkit/CCScrollingTable.h"
#include "toolkit/CCStaticText.h"
#include "toolkit/CCTextCtrl.h"

#include <QWindow>

namespace platform::gui {

using toolkit::CCPageObject;

namespace {

bool isToggle(const CCPageObject* object)
{
    const auto* button = dynamic_cast<const toolkit::CCOnOffButton*>(object);
    // Only an on/off button in toggle mode counts; in any other mode it reads as a plain button.
    return button && button->mode == toolkit::kModeToggle;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

// The text an object shows, if it shows one.
std::string shownText(const CCPageObject* object)
{
    // A password field shows no text here, so it never becomes a name or a value.
    if (const auto* field = dynamic_cast<const toolkit::CCTextCtrl*>(object))
        return field->password ? std::string() : std::string(field->Text());
    if (const auto* label = dynamic_cast<const toolkit::CCStaticTextCtrl*>(object))
        return label->Text();
    if (const auto* lines = dynamic_cast<const toolkit::CCMultiLineTextCtrl*>(object))
        return joined(lines->Lines());
    if (const auto* link = dynamic_cast<const toolkit::CCTextButton*>(object))
        return link->Text();
    // A row's text is its non-empty text cells joined by single spaces. Other children are
    // skipped.
    if (dynamic_cast<const toolkit::CCTableRowContainer*>(object)) {
        // A row reads as its cells.
        std::string text;
        for (const CCPageObject* c = object->firstChild; c; c = c->nextSibling)
            if (const auto* cell = dynamic_cast<const toolkit::CCTextCtrl*>(c); cell && !cell->Text().empty())
                text += (text.empty() ? "" : " ") + std::string(cell->Text());
        return text;
    }
    return {};
}

} // namespace

bool IsExposed(const CCPageObject* object)
{
    // Pages themselves are excluded even when shown, as are null and hidden objects.
    return object && object->IsShownAndVisible() && !dynamic_cast<const toolkit::CCPage*>(object);
}

std::string AccessibleNameOf(const CCPageObject* object)
{
    if (!object)
        return {};
    // An explicit accessibleName wins; without one, the name is whatever the object shows.
    return object->accessibleName.empty() ? shownText(object) : object->accessibleName;
}

QAccessible::Role AccessibleRoleOf(const CCPageObject* object)
{
    // The first matching cast decides the role, so an object matching several types gets the
    // earliest one. Anything unmatched is a Pane.
    if (dynamic_cast<const toolkit::CCOnOffButton*>(object))
        return isToggle(object) ? QAccessible::CheckBox : QAccessible::Button;
    if (dynamic_cast<const toolkit::CCTextButton*>(object))
        return QAccessible::Button;
    if (dynamic_cast<const toolkit::CCListBoxItem*>(object))
        return QAccessible::Cell;
    if (const auto* field = dynamic_cast<const toolkit::CCTextCtrl*>(object))
        return field->editable ? QAccessible::EditableText : QAccessible::StaticText;
    if (dynamic_cast<const toolkit::CCStaticTextCtrl*>(object) ||
        dynamic_cast<const toolkit::CCMultiLineTextCtrl*>(object))
        return QAccessible::StaticText;
    if (dynamic_cast<const toolkit::CCSimpleProgress*>(object))
        return QAccessible::ProgressBar;
    if (dynamic_cast<const toolkit::CCScroller*>(object))
        return QAccessible::ScrollBar;
    if (dynamic_cast<const toolkit::CCImageViewer*>(object))
        return QAccessible::Graphic;
    if (dynamic_cast<const toolkit::CCModalPanel*>(object))
        return QAccessible::Dialog;
    if (dynamic_cast<const toolkit::CCTableRowContainer*>(object))
        return QAccessible::Row;
    if (dynamic_cast<const toolkit::CCScrollingTable*>(object))
        return QAccessible::Table;
    return QAccessible::Pane;
}

AccessibleControl::AccessibleControl(AccessibleTree& tree, CCPageObject* object) : m_tree(tree), m_object(object) {}

CCPageObject* AccessibleControl::Object() const
{
    // The wrapper keeps only the pointer, so each use asks the tree whether the object is still
    // there.
    return m_tree.Contains(m_object) ? m_object : nullptr;
}

bool AccessibleControl::isValid() const
{
    return Object() != nullptr;
}

QObject* AccessibleControl::object() const
{
    return nullptr;
}

QWindow* AccessibleControl::window() const
{
    return m_tree.Surface().window()->windowHandle();
}

QAccessibleInterface* AccessibleControl::parent() const
{
    const CCPageObject* o = Object();
    return o ? m_tree.InterfaceFor(m_tree.ParentOf(o)) : nullptr;
}

QAccessibleInterface* AccessibleControl::child(int index) const
{
    const auto children = m_tree.Children(Object());
    // An index outside the current children gives null.
    return index >= 0 && index < static_cast<int>(children.size()) ? m_tree.InterfaceFor(children[index]) : nullptr;
}

int AccessibleControl::childCount() const
{
    const CCPageObject* o = Object();
    return o ? static_cast<int>(m_tree.Children(o).size()) : 0;
}

int AccessibleControl::indexOfChild(const QAccessibleInterface* child) const
{
    // A child is found only if it is an AccessibleControl whose object is among this object's
    // children.
    const auto* control = dynamic_cast<const AccessibleControl*>(child);
    if (!control || !Object())
        return -1;
    const auto children = m_tree.Children(Object());
    const auto at = std::find(children.begin(), children.end(), control->Object());
    return at == children.end() ? -1 : static_cast<int>(at - children.begin());
}

QAccessibleInterface* AccessibleControl::childAt(int x, int y) const
{
    for (CCPageObject* c : m_tree.Children(Object())) {
        QAccessibleInterface* candidate = m_tree.InterfaceFor(c);
        // Rectangles are in screen coordinates, as rect() gives them. The first child in tree
        // order that contains the point wins, and the search does not go below direct children.
        if (candidate && candidate->rect().contains(x, y))
            return candidate;
    }
    return nullptr;
}

QString AccessibleControl::text(QAccessible::Text t) const
{
    const CCPageObject* o = Object();
    if (!o)
        return {};
    switch (t) {
    case QAccessible::Name:
        return QString::fromStdString(AccessibleNameOf(o));
    case QAccessible::Value:
    case QAccessible::Description:
        // A named control that shows a text too (a field, the version).
        if (!o->accessibleName.empty())
            return QString::fromStdString(shownText(o));
        return {};
    default:
        return {};
    }
}

void AccessibleControl::setText(QAccessible::Text, const QString&) {}

QRect AccessibleControl::rect() const
{
    const CCPageObject* o = Object();
    if (!o)
        return {};
    // The object's rect is in surface coordinates, so its top-left is mapped to the screen, where
    // Qt expects it.
    const QPoint topLeft = m_tree.Surface().mapToGlobal(QPoint(o->rect.left, o->rect.top));
    return QRect(topLeft, QSize(o->rect.Width(), o->rect.Height()));
}

QAccessible::Role AccessibleControl::role() const
{
    const CCPageObject* o = Object();
    return o ? AccessibleRoleOf(o) : QAccessible::NoRole;
}

QAccessible::State AccessibleControl::state() const
{
    QAccessible::State s;
    CCPageObject* o = Object();
    if (!o) {
        s.invalid = true;
        return s;
    }
    // A disabled or hidden ancestor takes its whole subtree with it.
    for (const CCPageObject* a = o; a; a = a->parent) {
        s.invisible = s.invisible || !a->IsShownAndVisible();
        s.disabled = s.disabled || !a->enabled;
    }
    // Focus states are set only for keyboard controls. focused means the page manager's keyFocus
    // is this object.
    if (toolkit::IsKeyboardControl(o)) {
        s.focusable = toolkit::TakesKeyboardFocus(o);
        s.focused = m_tree.Manager().keyFocus == o;
    }
    if (isToggle(o)) {
        s.checkable = true;
        // A toggle counts as checked for any non-zero value.
        s.checked = static_cast<const toolkit::CControl*>(o)->GetValue() != 0;
    }
    if (const auto* field = dynamic_cast<const toolkit::CCTextCtrl*>(o)) {
        s.editable = field->editable != 0;
        s.passwordEdit = field->password != 0;
        // readOnly is simply the inverse of editable.
        s.readOnly = field->editable == 0;
    }
    if (dynamic_cast<const toolkit::CCModalPanel*>(o))
        s.modal = true;
    return s;
}

void* AccessibleControl::interface_cast(QAccessible::InterfaceType type)
{
    // The action interface is always offered; actionNames then gives an empty list for objects
    // that cannot act.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    // The value interface is offered only for progress bars, so the value getters below are
    // reached only for them.
    if (type == QAccessible::ValueInterface && dynamic_cast<const toolkit::CCSimpleProgress*>(Object()))
        return static_cast<QAccessibleValueInterface*>(this);
    return nullptr;
}

QStringList AccessibleControl::actionNames() const
{
    CCPageObject* o = Object();
    // Actions are offered only to enabled keyboard controls that take focus. state().disabled
    // includes disabled ancestors.
    if (!o || !toolkit::IsKeyboardControl(o) || !toolkit::TakesKeyboardFocus(o) || state().disabled)
        return {};
    if (isToggle(o))
        return {toggleAction(), setFocusAction()};
    return {pressAction(), setFocusAction()};
}

void AccessibleControl::doAction(const QString& actionName)
{
    CCPageObject* o = Object();
    // Checking against actionNames() drops unknown names and any request made after the object
    // became unable to act.
    if (!o || !actionNames().contains(actionName))
        return;
    toolkit::CCPageManager& manager = m_tree.Manager();
    if (actionName == setFocusAction()) {
        toolkit::SetKeyboardFocus(manager, o);
    } else {
        // Exactly what a click at its centre does.
        toolkit::ClickAtCentre(manager, o);
    }
    // Syncs after the click or focus change, so the tree reflects whatever that changed.
    m_tree.Sync();
}

QStringList AccessibleControl::keyBindingsForAction(const QString& actionName) const
{
    // Space is given for press and toggle; the focus action has no key.
    if (actionName == pressAction() || actionName == toggleAction())
        return {QStringLiteral("Space")};
    return {};
}

QVariant AccessibleControl::currentValue() const
{
    // Read through the CControl base, which carries the value, minimum and maximum.
    const auto* bar = dynamic_cast<const toolkit::CControl*>(Object());
    return bar ? QVariant(bar->GetValue()) : QVariant();
}

void AccessibleControl::setCurrentValue(const QVariant&) {}

QVariant AccessibleControl::maximumValue() const
{
    const auto* bar = dynamic_cast<const toolkit::CControl*>(Object());
    return bar ? QVariant(bar->maximum) : QVariant();
}

QVariant AccessibleControl::minimumValue() const
{
    const auto* bar = dynamic_cast<const toolkit::CControl*>(Object());
    return bar ? QVariant(bar->minimum) : QVariant();
}

QVariant AccessibleControl::minimumStepSize() const
{
    // Values change in whole steps of 1.
    return 1;
}

} // namespace platform::gui
