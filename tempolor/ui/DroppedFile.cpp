/*
 * Reads a local file path from drag data, looking only at the last URL it carries.
 */
#include "tempolor/ui/DroppedFile.h"

#include <QMimeData>
#include <QUrl>

namespace tempolor::ui {

bool offersFile(const QMimeData* data)
{
    return !lastLocalPath(data).isEmpty();
}

QString lastLocalPath(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    // A URL that is not a local file gives an empty path.
    return urls.isEmpty() ? QString() : urls.last().toLocalFile();
}

} // namespace tempolor::ui
