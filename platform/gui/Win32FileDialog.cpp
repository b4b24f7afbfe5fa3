// The system's "Open" dialog on Windows.
#include "platform/gui/FileDialog.h"
#include "platform/gui/ModalGate.h"

#include <windows.h>

#include <commdlg.h>

namespace platform::gui {

// Builds the label shown in the dialog's type list: the description, or the bare extension when
// the description is empty, followed by the pattern. Extension "txt" with no description gives
// "txt (*.txt)".
std::string OpenFileFilter(const OpenFileRequest& request)
{
    const std::string shown = request.description.empty() ? request.extension : request.description;
    return shown + " (*." + request.extension + ")";
}

std::optional<std::string> ChooseFileToOpen(const OpenFileRequest& request)
{
    // "shown\0pattern\0\0"
    std::string filter = OpenFileFilter(request);
    // The embedded NULs are pushed one at a time because appending a C string would stop at the
    // first NUL. The result is one label/pattern pair closed by an extra NUL.
    filter.push_back('\0');
    filter += "*." + request.extension;
    filter.push_back('\0');
    filter.push_back('\0');
    // Receives the chosen path. nMaxFile gives its size as MAX_PATH chars, and it starts empty so
    // no file name is filled in beforehand.
    char path[MAX_PATH] = {};
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = ::GetActiveWindow();
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrTitle = request.title.c_str();
    dialog.lpstrDefExt = request.extension.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    // The gate's scope lives until the function returns, so it spans the whole time the dialog is
    // open.
    ModalGate::Scope nothingRunsInside;
    // The call returns false both when the user cancels and when it fails, and either way no path
    // comes back.
    if (!::GetOpenFileNameA(&dialog))
        return std::nullopt;
    return std::string(path);
}

} // namespace platform::gui
