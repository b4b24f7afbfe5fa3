#pragma once
// The file a drag carries. Desktops on Linux offer dropped files as a list
// of URLs (text/uri-list); the window takes the local path of the last one.
#include <QString>

class QMimeData;

namespace tempolor::ui {

// Whether the data carries at least one local file.
bool offersFile(const QMimeData* data);
// The local path of the last URL; empty when there is none.
QString lastLocalPath(const QMimeData* data);

} // namespace tempolor::ui
