#include "flashwell/UpdaterStartup.h"

#include "base/Trace.h"

#include <filesystem>

namespace flashwell {

bool claimInstance(StartKind kind, platform::SingleInstance::RaiseRequest onRaise,
                   std::unique_ptr<platform::SingleInstance>& instance, const char* name, const std::string& file)
{
    using Claim = platform::SingleInstance::Claim;
    using WhenTaken = platform::SingleInstance::WhenTaken;
    const WhenTaken whenTaken = kind == StartKind::CommandLineUpdate ? WhenTaken::LeaveAlone : WhenTaken::AskToRaise;
    const Claim claim = platform::SingleInstance::claim(name, std::move(onRaise), instance, whenTaken,
                                                        kind == StartKind::OpenFile ? file : std::string());
    switch (claim) {
    case Claim::Owner:
    case Claim::OtherRunning:
        return true;
    case Claim::OtherRaised:
        base::trace(kind == StartKind::OpenFile ? "Flashwell: already running; handed it the file\n"
                                                : "Flashwell: already running; brought it to the front\n");
        return false;
    case Claim::Failed:
        // Without the socket nobody can be found or raised: run rather than
        // refuse the user.
        base::trace("Flashwell: single-instance check unavailable\n");
        return true;
    }
    return true;
}

std::optional<std::string> fileToOpen(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2)
        return std::nullopt;
    // An option, also one wrapped in quotation marks ("-path:...").
    const std::size_t start = arguments[1].find_first_not_of('"');
    if (start == std::string::npos || arguments[1][start] == '-')
        return std::nullopt;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(arguments[1], error);
    // Not normalised: ".." after a symbolic link leads elsewhere than its
    // text says.
    return error ? arguments[1] : absolute.string();
}

} // namespace flashwell
