#pragma once
// Pictures for looking at the skins: a contact sheet of every skin over a
// checkerboard, and previews of each page with its controls in place.
#include "tools/skin-generator/Artwork.h"

#include <QImage>

#include <vector>

namespace skingen {

// Every skin of `sets` at device scale `scale`, each over a checkerboard
// with its id, title, frame size and frame count.
QImage contactSheet(const std::vector<SkinSet>& sets, int scale);

// Previews at `scale` of the pages with their buttons, panels and sample
// texts placed where the programs put them: Tunedeck's main page, the same
// with the login panel open, and Flashwell's page during an update.
std::vector<std::pair<QString, QImage>> pagePreviews(const SkinSet& tunedeck, const SkinSet& flashwell, int scale);

} // namespace skingen
