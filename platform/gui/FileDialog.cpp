/*
 * Runs a modal Qt open-file dialog that accepts an existing file of one extension and returns its
 * path, holding a ModalGate scope for the dialog's whole run.
 */
#include "platform/gui/FileDialog.h"

#include "platform/gui/ModalGate.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>

namespace platform::gui {

std::string OpenFileFilter(const OpenFileRequest& request)
{
    // An empty description falls back to the extension: {"", "sfu"} gives "sfu (*.sfu)".
    const std::string shown = request.description.empty() ? request.extension : request.description;
    return shown + " (*." + request.extension + ")";
}

std::optional<std::string> ChooseFileToOpen(const OpenFileRequest& request)
{
    // Lives until the function returns, so it covers the nested loop inside exec().
    ModalGate::Scope nothingRunsInside;
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title), QString(),
                       QString::fromStdString(OpenFileFilter(request)));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromStdString(request.extension));
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(true);
    // adjustSize runs first so that frameGeometry has the dialog's real size before centring; with
    // no primary screen, the dialog keeps Qt's placement.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dialog.adjustSize();
        QRect area = dialog.frameGeometry();
        area.moveCenter(screen->availableGeometry().center());
        dialog.move(area.topLeft());
    }
    // A cancel or an empty selection gives nullopt; otherwise the first selected path is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdString();
}

} // namespace platform::gui
