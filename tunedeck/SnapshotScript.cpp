/*
 * Takes window snapshots for the demo, using a folder and a login flag read from the environment.
 * ListsShown acts on the first non-empty list of updates, and only when a folder is set and a host
 * window exists. It posts a task to the window that writes the main page picture and, with the
 * flag, opens the login panel and writes a second picture.
 */
#include "tunedeck/SnapshotScript.h"

#include "base/EnvironmentFlag.h"

#include "platform/gui/HostWindow.h"
#include "toolkit/CCMsg.h"
#include "tunedeck/TunedeckEditor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tunedeck {

SnapshotScript SnapshotScript::FromEnvironment()
{
    SnapshotScript script;
    if (const char* dir = std::getenv("TUNEDECK_SNAPSHOT_DIR"))
        script.folder = dir;
    script.login = base::environmentFlag("TUNEDECK_SNAPSHOT_LOGIN");
    return script;
}

void SnapshotScript::ListsShown(TunedeckEditor& editor, int updates)
{
    platform::gui::HostWindow* window = editor.host();
    // m_done limits the snapshots to one run; an empty list leaves it waiting for a later one.
    if (folder.empty() || m_done || updates == 0 || !window)
        return;
    m_done = true;
    // Once the page has been redrawn with the lists and the poll's texts.
    window->Post([this, &editor, window] {
        const std::string main = folder + "/tunedeck-main.png";
        std::printf("tunedeck: snapshot %s %s\n", main.c_str(), window->SaveSnapshot(main) ? "written" : "failed");
        if (login) {
            // The account command with value 1 opens the login panel before the second picture.
            toolkit::CCMsg open(toolkit::kMsgValueChanged, TunedeckEditor::kAccountCommand, 1);
            editor.Dispatch(open);
            const std::string panel = folder + "/tunedeck-login.png";
            std::printf("tunedeck: snapshot %s %s\n", panel.c_str(),
                        window->SaveSnapshot(panel) ? "written" : "failed");
        }
        std::fflush(stdout);
    });
}

} // namespace tunedeck
