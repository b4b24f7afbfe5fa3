#include "platform/gui/FileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>

namespace platform::gui {

std::string OpenFileFilter(const OpenFileSpec& spec)
{
    const std::string shown = spec.description.empty() ? spec.extension : spec.description;
    return shown + " (*." + spec.extension + ")";
}

std::optional<std::string> ChooseFileToOpen(const OpenFileSpec& spec)
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(spec.title), QString(),
                       QString::fromStdString(OpenFileFilter(spec)));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromStdString(spec.extension));
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(true);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dialog.adjustSize();
        QRect area = dialog.frameGeometry();
        area.moveCenter(screen->availableGeometry().center());
        dialog.move(area.topLeft());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdString();
}

} // namespace platform::gui
