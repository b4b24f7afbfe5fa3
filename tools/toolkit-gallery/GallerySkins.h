#pragma once
#include <QString>

// The gallery's own pictures, drawn with QPainter at 1x and 2x into
// "<id>.png" and "<id>@2x.png" in `folder`. Ids follow the programs' use:
// 200 page, 206 round button (3 frames), 507 wide button (3 frames), 509
// refresh (3 frames), 5000 tick box (2 frames), 165 and 166 ok and cancel
// (2 frames), 302 small panel, 303 field, 203 and 202 progress frame and
// bar, 1000-1005 scroller parts.
bool MakeGallerySkins(const QString& folder);

// The page is two screens high: the programs' controls above, the rest of
// the family below.
constexpr int kGalleryHeight = 744;

// Writes the toolkit's own pictures of the rest of the family (ids of
// skins::toolkit_ids, drawn by the skin generator) into `folder`.
bool CopyToolkitSkins(const QString& folder);

// A picture as the online service would send it: PNG bytes of a badge with
// translucent edges.
QByteArray GalleryBadgePng();
