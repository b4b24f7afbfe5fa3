/*
 * Runs a demo: writes the setup's skins into a temporary folder, starts the toolkit on a PNG
 * loader over it, lets the setup fill a live manager shown in a surface window, and runs Qt's
 * loop. The manager and window sit in an inner block so they are gone before ToolkitStop.
 */
#include "tools/demo-window/DemoWindow.h"

#include "platform/gui/PngBitmapLoader.h"
#include "platform/gui/QtVectorPainter.h"
#include "platform/gui/SurfaceWindow.h"
#include "toolkit/CCToolkit.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace demo_window {

int Run(int argc, char** argv, const DemoSetup& setup)
{
    QApplication app(argc, argv);
    const char* snapshot = nullptr;
    // The bound i + 1 < argc ignores a trailing --snapshot with no file; the last one given wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--snapshot") == 0)
            snapshot = argv[i + 1];

    QTemporaryDir skins;
    if (!skins.isValid() || !setup.writeSkins(skins.path().toStdString())) {
        std::fprintf(stderr, "%s: the pictures could not be written\n", setup.program);
        return 1;
    }
    platform::gui::PngBitmapLoader loader({skins.path().toStdString()});
    platform::gui::QtVectorPainter painter;
    toolkit::ToolkitStart({&loader, &painter});
    int status = 0;
    {
        toolkit::CCPageManager manager({0, 0, setup.width, setup.height});
        platform::gui::SurfaceWindow window(manager);
        window.setWindowTitle(QString::fromUtf8(setup.title));
        manager.SetDrawable(true);
        manager.SetLive(true);
        // Only with --snapshot does ready schedule the picture, 50 ms later, and then quit.
        setup.build(manager, [&] {
            if (!snapshot)
                return;
            // The picture once the last change has been presented.
            QTimer::singleShot(50, &app, [&] {
                if (!window.Snapshot().save(QString::fromUtf8(snapshot))) {
                    std::fprintf(stderr, "%s: cannot write %s\n", setup.program, snapshot);
                    status = 1;
                }
                app.quit();
            });
        });
        manager.RedrawAll();
        window.show();
        // If ready never comes, this quits after 10 s with status 1.
        if (snapshot)
            QTimer::singleShot(10000, &app, [&] {
                std::fprintf(stderr, "%s: the page was not ready for its picture\n", setup.program);
                status = 1;
                app.quit();
            });
        app.exec();
    }
    toolkit::ToolkitStop();
    return status;
}

} // namespace demo_window
