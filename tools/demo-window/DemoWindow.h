#pragma once
// The window of the toolkit's demo programs: their pictures written into a
// temporary folder as PNG skins, a page manager (640 x 440 unless the setup
// says otherwise) in a surface window,
// and with --snapshot FILE a picture of the window once the page says it is
// ready, after which the program ends (exit code 1 when the picture cannot
// be written or the page is not ready within 10 s).
#include "toolkit/CCPageManager.h"

#include <functional>
#include <string>

namespace demo_window {

struct DemoSetup {
    const char* program; // for messages
    const char* title;
    // The page's size in logical pixels.
    int width = 640;
    int height = 440;
    // Writes the skins as "<id>.png" and "<id>@2x.png" into the folder.
    std::function<bool(const std::string& folder)> writeSkins;
    // Fills the live manager; calls `ready` once the picture may be taken.
    std::function<void(toolkit::CCPageManager& manager, std::function<void()> ready)> build;
};

int Run(int argc, char** argv, const DemoSetup& setup);

} // namespace demo_window
