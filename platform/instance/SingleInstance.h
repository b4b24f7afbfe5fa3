#pragma once
// One interactive instance of a program per user. The first start listens on
// a local socket named after the program's window class; a later start
// connects, asks it to come to the front (handing over a text with it, such
// as a file to open) and learns that it runs. The socket
// lives in Linux's abstract namespace, so a crashed instance leaves nothing
// behind that could block the next start.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform {

class SingleInstance {
public:
    enum class Claim {
        Owner,        // this start holds the name
        OtherRaised,  // another instance holds it and was asked to come to the front
        OtherRunning, // another instance holds it and was left alone
        Failed,
    };
    // What a start that finds another instance running does.
    enum class WhenTaken { AskToRaise, LeaveAlone };

    // Called on the listener thread for every raise request with the text
    // the later start handed over (empty when none); the owner hands it over
    // to its window thread.
    using RaiseRequest = std::function<void(const std::string& handedOver)>;
    // The longest text a later start can hand over (a path of PATH_MAX).
    static constexpr std::size_t kMaxHandOver = 4096;

    // Becomes the instance named `name` for this user, or (AskToRaise) asks
    // the running one to raise itself, handing over `handOver` (at most
    // kMaxHandOver bytes; a longer one is refused as Failed). `instance` is
    // set only for Owner. Failed means no socket could be made at all, or the
    // text could not be handed over: the caller may run anyway.
    static Claim claim(const std::string& name, RaiseRequest onRaise, std::unique_ptr<SingleInstance>& instance,
                       WhenTaken whenTaken = WhenTaken::AskToRaise, const std::string& handOver = {});

    // Stops listening; a later start becomes the owner.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    // The system's means of holding the name and hearing requests.
    struct Native;

    SingleInstance(std::unique_ptr<Native> native, RaiseRequest onRaise);
    void listen();

    std::unique_ptr<Native> m_native;
    RaiseRequest m_onRaise;
    std::thread m_listener;
};

} // namespace platform
