#pragma once
// The desktop's dialog for choosing a file to open. No Qt here: programs
// include this header, the Qt side lives in FileDialog.cpp.
#include <optional>
#include <string>

namespace platform::gui {

struct OpenFileRequest {
    std::string title;       // "Open File"
    std::string extension;   // without the dot: "sfu"
    std::string description; // the filter's shown name; the extension when empty
};

// Modal over the program's active window and centred on the screen; one
// filter, "DESCRIPTION (*.EXT)". A typed name without an extension gets it.
// Only an existing file can be chosen. None when cancelled.
std::optional<std::string> ChooseFileToOpen(const OpenFileRequest& request);

// The filter text of the dialog: "sfu (*.sfu)".
std::string OpenFileFilter(const OpenFileRequest& request);

} // namespace platform::gui
