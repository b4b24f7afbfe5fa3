#pragma once
// The message text's lines as they fit the message box: a line wider than
// the box is broken at spaces into lines that fit, a word wider than the box
// alone at the character where it stops fitting. When that gives more lines
// than the box holds, the line broken into the most is shown on one line
// again, shortened in its middle with "...", until they fit. The page keeps
// the sentences whole for screen readers and shows the lines.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace flashwell {

// Width of a text in logical pixels, as the message font draws it.
using TextMeasure = std::function<int(std::string_view)>;

std::vector<std::string> wrapToWidth(const std::vector<std::string>& lines, int width, const TextMeasure& measure);
// As wrapToWidth, in at most `maxLines` lines while each given line can keep
// one.
std::vector<std::string> fitToBox(const std::vector<std::string>& lines, int width, int maxLines,
                                  const TextMeasure& measure);
// `text` shortened to "head...tail" no wider than `width` (whole when it fits).
std::string shortenToWidth(const std::string& text, int width, const TextMeasure& measure);

} // namespace flashwell
