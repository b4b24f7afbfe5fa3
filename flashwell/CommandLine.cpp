#include "flashwell/CommandLine.h"

namespace flashwell {
namespace {

// Where `key` starts an argument. In the joined text every argument opens
// with a quotation mark, so that form is looked for first: a path that
// itself contains "-id:" or "-path:" then cannot be taken for the key. Text
// built by hand falls back to the first occurrence after a space or at the
// start.
std::size_t findKey(std::string_view text, std::string_view key)
{
    std::string quoted = "\"" + std::string(key);
    if (auto at = text.find(quoted); at != std::string_view::npos)
        return at + 1;
    for (auto at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1))
        if (at == 0 || text[at - 1] == ' ')
            return at;
    return std::string_view::npos;
}

std::optional<std::string> tokenAfter(std::string_view text, std::string_view key)
{
    auto at = findKey(text, key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t begin = at + key.size();
    while (begin < text.size() && text[begin] == '"')
        ++begin;
    std::size_t end = text.find('"', begin);
    if (end == std::string_view::npos)
        end = text.size();
    return std::string(text.substr(begin, end - begin));
}

} // namespace

std::string joinArguments(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const auto& argument : arguments) {
        if (!text.empty())
            text += ' ';
        text += '"';
        text += argument;
        text += '"';
    }
    return text;
}

CommandLineRequest parseCommandLine(std::string_view text)
{
    CommandLineRequest request;
    if (text.empty())
        return request;
    request.path = tokenAfter(text, "-path:");
    request.identity = tokenAfter(text, "-id:");
    return request;
}

int exitCodeFor(RunOutcome outcome)
{
    return outcome == RunOutcome::UpdateSucceeded ? 0 : 1;
}

} // namespace flashwell
