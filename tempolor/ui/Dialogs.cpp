/*
 * Qt versions of the dialog interface. Message boxes are window-modal on the owner. File choosers
 * open on the given parent, or on the owner when the parent is null.
 */
#include "tempolor/ui/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tempolor::ui {

void QtDialogs::information(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, m_owner);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

bool QtDialogs::question(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, m_owner);
    // Enter picks Cancel, so the method returns true only when OK is pressed.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::WindowModal);
    return box.exec() == QMessageBox::Ok;
}

QString QtDialogs::openFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    // m_owner is a QPointer: once the owner is destroyed, data() is null and the chooser opens
    // with no parent.
    return QFileDialog::getOpenFileName(parent ? parent : m_owner.data(), caption, QString(), filter);
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent ? parent : m_owner.data(), caption, QString(), filter);
}

} // namespace tempolor::ui
