#pragma once
#include <QString>

#include <cstdint>
#include <functional>

class QPainter;

namespace tools {

// Draws one skin twice, at scale 1 and 2 (the painter works in logical
// pixels of a w x h picture), into "<id>.png" and "<id>@2x.png" in `folder`.
bool WriteSkin(const QString& folder, uint32_t id, int w, int h, const std::function<void(QPainter&)>& draw);

} // namespace tools
