#include "flashwell/UpdaterStartup.h"

#include "base/Trace.h"

namespace flashwell {

bool claimInstance(bool hasArguments, platform::SingleInstance::RaiseRequest onRaise,
                   std::unique_ptr<platform::SingleInstance>& instance, const char* name)
{
    using Claim = platform::SingleInstance::Claim;
    using WhenTaken = platform::SingleInstance::WhenTaken;
    const Claim claim = platform::SingleInstance::claim(name, std::move(onRaise), instance,
                                                        hasArguments ? WhenTaken::LeaveAlone : WhenTaken::AskToRaise);
    switch (claim) {
    case Claim::Owner:
    case Claim::OtherRunning:
        return true;
    case Claim::OtherRaised:
        base::trace("Flashwell: already running; brought it to the front\n");
        return false;
    case Claim::Failed:
        // Without the socket nobody can be found or raised: run rather than
        // refuse the user.
        base::trace("Flashwell: single-instance check unavailable\n");
        return true;
    }
    return true;
}

} // namespace flashwell
