#pragma once
// One toolkit object as a screen reader sees it: role, name, state, value
// and the actions a click would carry out. The object is looked up in the
// live tree on every call, so an interface outliving its object answers as
// invalid instead of touching freed memory.
#include <QAccessibleInterface>
#include <QPointer>

#include <string>

namespace toolkit {
class CCPageObject;
} // namespace toolkit

namespace platform::gui {

class AccessibleTree;
class SurfaceWindow;

// Whether a toolkit object is in the accessible tree: shown and visible,
// and not the page itself (its children stand for it).
bool IsExposed(const toolkit::CCPageObject* object);
// What a screen reader announces for an object: its given name, else the
// text it shows (never a password).
std::string AccessibleNameOf(const toolkit::CCPageObject* object);
QAccessible::Role AccessibleRoleOf(const toolkit::CCPageObject* object);

class AccessibleControl : public QAccessibleInterface,
                          public QAccessibleActionInterface,
                          public QAccessibleValueInterface {
public:
    AccessibleControl(AccessibleTree& tree, toolkit::CCPageObject* object);

    toolkit::CCPageObject* Object() const;

    // QAccessibleInterface.
    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleActionInterface.
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    // QAccessibleValueInterface (the progress bar).
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    AccessibleTree& m_tree;
    toolkit::CCPageObject* m_object;
};

} // namespace platform::gui
