#include "flashwell/CommandLine.h"

namespace flashwell {
namespace {

std::optional<std::string> tokenAfter(std::string_view text, std::string_view key)
{
    auto at = text.find(key);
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
