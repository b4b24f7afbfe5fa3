// skin-generator SKINS_DIR OUT_DIR
// Draws every skin of Tunedeck and Flashwell as SKINS_DIR/<program>/<id>.png
// (and the toolkit's own pictures as SKINS_DIR/toolkit/<id>.png)
// (scale 1) and <id>@2x.png (scale 2), then the contact sheets
// OUT_DIR/skins-contact-1x.png and -2x.png and page previews
// OUT_DIR/skins-preview-<page>-<scale>x.png, and Flashwell's program icon as
// OUT_DIR/flashwell-<size>.png (48, 128, 256). Fails (exit 1) when a text does
// not fit its place or a file cannot be written.
#include "tools/skin-generator/Artwork.h"
#include "tools/skin-generator/ContactSheet.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

namespace {

bool save(const QImage& img, const QString& path)
{
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Page backgrounds are stored without alpha (magenta marks the transparent
// window area); everything else keeps its alpha channel.
QImage forStorage(const skingen::Skin& skin, const QImage& img)
{
    return img.convertToFormat(skin.page ? QImage::Format_RGB888 : QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts need a GUI application, but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: skin-generator SKINS_DIR OUT_DIR\n");
        return 1;
    }
    const QDir skinsDir(QString::fromLocal8Bit(argv[1]));
    const QDir outDir(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(outDir.path())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(outDir.path()));
        return 1;
    }

    const std::vector<skingen::SkinSet> sets{skingen::tunedeckSkins(), skingen::flashwellSkins(),
                                             skingen::toolkitSkins()};
    bool ok = true;
    for (const skingen::SkinSet& set : sets) {
        const QDir dir(skinsDir.filePath(set.folder));
        if (!QDir().mkpath(dir.path())) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(dir.path()));
            return 1;
        }
        for (const skingen::Skin& skin : set.skins) {
            ok =
                save(forStorage(skin, skingen::render(skin, 1)), dir.filePath(QStringLiteral("%1.png").arg(skin.id))) &&
                ok;
            ok = save(forStorage(skin, skingen::render(skin, 2)),
                      dir.filePath(QStringLiteral("%1@2x.png").arg(skin.id))) &&
                 ok;
        }
    }
    for (int scale : {1, 2}) {
        ok = save(skingen::contactSheet(sets, scale),
                  outDir.filePath(QStringLiteral("skins-contact-%1x.png").arg(scale))) &&
             ok;
        for (const auto& [name, img] : skingen::pagePreviews(sets[0], sets[1], scale))
            ok = save(img, outDir.filePath(QStringLiteral("skins-preview-%1-%2x.png").arg(name).arg(scale))) && ok;
    }
    for (int size : {48, 128, 256})
        ok = save(skingen::flashwellIcon(size), outDir.filePath(QStringLiteral("flashwell-%1.png").arg(size))) && ok;
    for (const QString& problem : skingen::problems())
        std::fprintf(stderr, "problem: %s\n", qPrintable(problem));
    return ok && skingen::problems().isEmpty() ? 0 : 1;
}
