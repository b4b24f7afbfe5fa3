// mime-lookup FILE...: prints the type the desktop's MIME database gives
// each file (shared-mime-info's data as found through XDG_DATA_HOME and
// XDG_DATA_DIRS), one per line.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QMimeDatabase database;
    for (const QString& path : app.arguments().mid(1))
        out << database.mimeTypeForFile(path).name() << '\n';
    return argc > 1 ? 0 : 2;
}
