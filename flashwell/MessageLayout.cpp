/*
 * Lays message text out by measured width. Each line is split at spaces and packed greedily, and a
 * word too wide alone is cut at the last UTF-8 character boundary that fits. fitToBox wraps each
 * line on its own, then repeatedly puts the line with the most pieces back on one line, shortened
 * in the middle, until the total fits or every line is on one.
 */
#include "flashwell/MessageLayout.h"

#include <algorithm>
#include <iterator>

namespace flashwell {
namespace {

// The longest start of `word` that fits (at least one character, so that
// every step makes progress), not splitting a UTF-8 sequence.
std::size_t fittingPrefix(std::string_view word, int width, const TextMeasure& measure)
{
    std::size_t fits = 0;
    // Only ends that are character boundaries are measured (the next byte is not a 10xxxxxx
    // continuation byte), and the scan stops at the first prefix that is too wide.
    for (std::size_t end = 1; end <= word.size(); ++end) {
        if (end < word.size() && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80)
            continue; // inside a character
        if (measure(word.substr(0, end)) > width)
            break;
        fits = end;
    }
    // Even the first character is too wide: it is taken whole, lead byte and continuation bytes,
    // so "é" (0xC3 0xA9) gives 2.
    if (fits == 0) {
        fits = 1;
        while (fits < word.size() && (static_cast<unsigned char>(word[fits]) & 0xC0) == 0x80)
            ++fits;
    }
    return fits;
}

void wrapLine(std::string_view line, int width, const TextMeasure& measure, std::vector<std::string>& out)
{
    // Remembered so that a line giving no output still adds one empty line.
    const std::size_t before = out.size();
    std::string current;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t space = line.find(' ', at);
        std::string_view word = line.substr(at, space == std::string_view::npos ? line.npos : space - at);
        at = space == std::string_view::npos ? line.size() : space + 1;
        // A run of spaces yields empty words, which are skipped, so the output never holds doubled
        // spaces.
        if (word.empty())
            continue;
        const std::string joined = current.empty() ? std::string(word) : current + " " + std::string(word);
        if (measure(joined) <= width) {
            current = joined;
            continue;
        }
        if (!current.empty())
            out.push_back(std::move(current));
        current.clear();
        // A word wider than the box is cut where it stops fitting.
        while (measure(word) > width) {
            const std::size_t fits = fittingPrefix(word, width, measure);
            out.emplace_back(word.substr(0, fits));
            word.remove_prefix(fits);
        }
        current = std::string(word);
    }
    // The rest; an empty line stays a line.
    if (!current.empty() || out.size() == before)
        out.push_back(std::move(current));
}

} // namespace

std::vector<std::string> wrapToWidth(const std::vector<std::string>& lines, int width, const TextMeasure& measure)
{
    std::vector<std::string> out;
    // Each line is wrapped on its own, so words never move across given lines.
    for (const std::string& line : lines)
        wrapLine(line, width, measure, out);
    return out;
}

std::string shortenToWidth(const std::string& text, int width, const TextMeasure& measure)
{
    if (measure(text) <= width)
        return text;
    static constexpr std::string_view kEllipsis = "...";
    // Characters as byte offsets, so that no UTF-8 sequence is split.
    std::vector<std::size_t> starts;
    // Offsets of every lead byte plus the end, so "abcdef" gives 0 to 6 and 6 characters.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    starts.push_back(text.size());
    const std::size_t characters = starts.size() - 1;
    // Taken alternately from the head and the tail while the result fits.
    std::size_t head = 0, tail = 0;
    for (;;) {
        // The head is taken when it is not ahead, giving 1/0, 1/1, 2/1 and so on. With one width
        // unit per character and width 5, "abcdef" gives "a...", "a...f", and "ab...f" is too
        // wide, so the result is "a...f".
        const bool takeHead = head <= tail;
        const std::size_t nextHead = head + (takeHead ? 1 : 0), nextTail = tail + (takeHead ? 0 : 1);
        // At least one character is always dropped; if not even one kept character fits, the
        // result is "..." alone.
        if (nextHead + nextTail >= characters)
            break;
        const std::string candidate =
            text.substr(0, starts[nextHead]) + std::string(kEllipsis) + text.substr(starts[characters - nextTail]);
        if (measure(candidate) > width)
            break;
        head = nextHead;
        tail = nextTail;
    }
    return text.substr(0, starts[head]) + std::string(kEllipsis) + text.substr(starts[characters - tail]);
}

std::vector<std::string> fitToBox(const std::vector<std::string>& lines, int width, int maxLines,
                                  const TextMeasure& measure)
{
    // The pieces of each line are kept apart so that one line's pieces can be replaced as a whole.
    std::vector<std::vector<std::string>> broken;
    std::size_t total = 0;
    for (const std::string& line : lines) {
        broken.push_back(wrapToWidth({line}, width, measure));
        total += broken.back().size();
    }
    // A negative maxLines counts as 0.
    while (total > static_cast<std::size_t>(std::max(maxLines, 0))) {
        auto most = std::max_element(broken.begin(), broken.end(),
                                     [](const auto& a, const auto& b) { return a.size() < b.size(); });
        // When every line is on one, the total may stay above maxLines.
        if (most == broken.end() || most->size() <= 1)
            break; // every line on one already
        const std::size_t index = static_cast<std::size_t>(most - broken.begin());
        // For example, lines wrapped into 3 and 2 pieces with maxLines 3: total 5, the first
        // becomes one shortened line, so the total is 3 and the loop ends.
        total -= most->size() - 1;
        *most = {shortenToWidth(lines[index], width, measure)};
    }
    std::vector<std::string> out;
    for (auto& part : broken)
        out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    return out;
}

} // namespace flashwell
