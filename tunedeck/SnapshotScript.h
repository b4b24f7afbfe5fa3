#pragma once
#include <string>

namespace tunedeck {

class TunedeckEditor;

// Pictures of the window for the demo: the main page once updates are
// offered and, when asked, the login panel opened over it.
class SnapshotScript {
public:
    // TUNEDECK_SNAPSHOT_DIR and TUNEDECK_SNAPSHOT_LOGIN.
    static SnapshotScript FromEnvironment();

    void ListsShown(TunedeckEditor& editor, int updates);

    std::string folder;
    bool login = false;

private:
    bool m_done = false;
};

} // namespace tunedeck
