#pragma once
// The window's modal dialogs behind one small interface: message boxes
// (titled "Vireloscan HD" unless told otherwise) and file choosers. The
// program shows real Qt dialogs (QtDialogs); tests answer them in code.
#include "tempolor/protocol/TransferMessages.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tempolor::ui {

class Dialogs : public protocol::TransferMessages {
public:
    // An information box with an OK button.
    void information(const QString& title, const QString& text) override = 0;
    // A question with OK and Cancel (Cancel the default); true for OK.
    virtual bool question(const QString& title, const QString& text) = 0;
    // A file to open or to save; empty when the user cancels.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& filter) = 0;
};

// Modal Qt message boxes and file dialogs, owned by a window (the main
// window): they are centred on it and block only it.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget* owner) { m_owner = owner; }

    void information(const QString& title, const QString& text) override;
    bool question(const QString& title, const QString& text) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& filter) override;

private:
    QPointer<QWidget> m_owner;
};

} // namespace tempolor::ui
