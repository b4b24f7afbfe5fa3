// pedalctl check and apply: one update request as Tunedeck sends it, through
// the same online coordinator.
#include "tools/pedalctl/PedalCtl.h"

#include "online/GravikProcess.h"
#include "online/ServiceSettings.h"
#include "platform/hid/HidBus.h"
#include "platform/settings/SettingsStore.h"

#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>

using namespace online;

namespace pedalctl {
namespace {

// Prints errors and applied updates; the pictures and lists are not shown.
class ConsoleScreens : public OnlineScreens {
public:
    // These views draw nothing; only showError and updateApplied write anything, so the
    // coordinator can drive its full screen interface from the console.
    void setFirmwareLabel(const char*) override {}
    void setHardwareLabel(const char*) override {}
    void setStatusLine(const char*) override {}
    void showPictures(BitmapView, BitmapView, BitmapView) override {}
    void clearUpdateViews() override {}
    void showUpdateList(const UpdateList&) override {}
    void showLists(const UpdateList&, const HelpLinkList&) override {}
    void closeModalPanel() override {}
    void showStatusText(const std::string&) override {}
    void showAccountText(const std::string&) override {}
    void showError(const std::string& message) override { std::cerr << "pedalctl: " << message << "\n"; }
    // One tab-separated line per applied update: "applied", the type text, then "skipped" for a
    // Notice, otherwise "ok" or "failed", then the update's message.
    void updateApplied(const CQuorvaneUpdate& update, bool succeeded) override
    {
        const bool notice = update.kind() == UpdateKind::Notice;
        std::cout << "applied\t" << updateTypeText(update) << "\t"
                  << (notice ? "skipped" : (succeeded ? "ok" : "failed")) << "\t" << update.message << "\n";
        // Notices never count as failures, so a run whose only applied records are notices can
        // still end with exit code 0.
        if (!notice && !succeeded)
            anyFailed = true;
    }
    // Read by runApply once pedal work has ended; a single failed non-notice update makes the run
    // exit with kExitFailed.
    bool anyFailed = false;
};

// server stays unset without --server and is passed on unset through options(); index and all can
// only be set when parse is called with allowSelection.
struct OnlineArguments {
    std::optional<ServiceAddress> server;
    std::optional<size_t> index;
    bool all = false;
};

// Room for two exchanges of a slow server, each with its own time-outs.
constexpr auto kRequestWait = std::chrono::minutes(4);

// Walks the arguments once, taking the value of --server or --index from the following argument.
// An option given last, with no value after it, falls through to "unexpected argument", as do
// --index and --all when allowSelection is false. The first problem fills error and returns false.
bool parse(const Arguments& args, bool allowSelection, OnlineArguments& out, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--server" && i + 1 < args.size()) {
            out.server = parseServiceAddress(args[++i]);
            if (!out.server) {
                error = "bad server address '" + args[i] + "' (HOST or HOST:PORT)";
                return false;
            }
        } else if (allowSelection && a == "--index" && i + 1 < args.size()) {
            const std::string& n = args[++i];
            size_t value = 0;
            // from_chars rejects signs, empty text and values beyond size_t, and the end check
            // rejects trailing text, so "3" gives 3 while "3x" or "-1" is a bad index.
            auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), value);
            if (ec != std::errc() || end != n.data() + n.size()) {
                error = "bad index '" + n + "'";
                return false;
            }
            out.index = value;
        } else if (allowSelection && a == "--all") {
            out.all = true;
        } else {
            error = "unexpected argument '" + a + "'";
            return false;
        }
    }
    // The conflict is only checked after the loop, so the order of the two options does not
    // matter; a repeated --index keeps its last value.
    if (out.index && out.all) {
        error = "give --index or --all, not both";
        return false;
    }
    return true;
}

// The updates a user is offered: the records with content, in reply order.
std::vector<CQuorvaneUpdate*> offered(ServiceReply& reply)
{
    // Records without content are left out, so an index counts only offered updates: for replies
    // [A without content, B, C], index 1 selects C. The pointers borrow from reply.updates and
    // live only as long as that reply.
    std::vector<CQuorvaneUpdate*> list;
    for (auto& u : reply.updates)
        if (u->hasContent())
            list.push_back(u.get());
    return list;
}

// reply stays empty when the coordinator produced no queued reply; status is the coordinator's
// status text taken after the request.
struct Request {
    std::optional<QueuedReply> reply;
    std::string status;
};

// Finds the pedal and runs one update request; exit code on failure.
std::optional<int> runRequest(GravikProcess& process, Request& request)
{
    // Order matters: the device change is handled so the pedal is looked for, its pending work is
    // waited out before connection is checked, a refusal is reported before any request, and only
    // then is the request awaited.
    process.handleDeviceChange();
    if (!process.finishPedalWork(kRequestWait))
        return fail(kExitFailed, "the pedal did not answer in time");
    if (!process.deviceConnected())
        return fail(kExitNoDevice, "no pedal connected");
    // Nothing was read from a pedal that may not be opened: no request.
    if (const auto& refusal = process.pedalRefusal())
        return notPermitted(*refusal);
    // Reply and status are only taken once the worker is idle, after the request has ended.
    if (!process.waitUntilWorkerIdle(kRequestWait))
        return fail(kExitFailed, "the update request did not end");
    request.reply = process.takeQueuedReply();
    request.status = process.takeStatusText();
    return std::nullopt;
}

// The status line is printed on every ending that reaches here, failed or not; ok maps to exit
// code 0, otherwise 1.
int finish(const Request& request, bool ok)
{
    std::cout << "status: " << request.status << "\n";
    return ok ? kExitOk : kExitFailed;
}

// Only the server address is carried over; all other GravikOptions fields keep their initial
// values.
GravikOptions options(const OnlineArguments& args)
{
    GravikOptions o;
    o.server = args.server;
    return o;
}

} // namespace

// check accepts only --server and prints each offered update as type, "mandatory" or "optional",
// and message, tab-separated. No queued reply prints just the status and exits 1; a reply with no
// offered updates prints only the status and exits 0.
int runCheck(const Arguments& args)
{
    OnlineArguments parsed;
    std::string error;
    if (!parse(args, false, parsed, error))
        return fail(kExitFailed, error);
    platform::SettingsStore settings;
    ConsoleScreens screens;
    GravikProcess process(platform::systemHidBus(), settings, screens, options(parsed));
    Request request;
    if (auto code = runRequest(process, request))
        return *code;
    if (request.reply) {
        for (CQuorvaneUpdate* u : offered(request.reply->reply))
            std::cout << updateTypeText(*u) << "\t" << (u->mandatory ? "mandatory" : "optional") << "\t" << u->message
                      << "\n";
    }
    return finish(request, request.reply.has_value());
}

// apply picks one offered update by --index or every one by --all; with neither, nothing beyond
// what consumeReply applies is done.
int runApply(const Arguments& args)
{
    OnlineArguments parsed;
    std::string error;
    if (!parse(args, true, parsed, error))
        return fail(kExitFailed, error);
    platform::SettingsStore settings;
    ConsoleScreens screens;
    GravikProcess process(platform::systemHidBus(), settings, screens, options(parsed));
    Request request;
    if (auto code = runRequest(process, request))
        return *code;
    if (!request.reply)
        return finish(request, false);

    const std::vector<CQuorvaneUpdate*> list = offered(request.reply->reply);
    // Checked before the reply is consumed, so an out-of-range index applies nothing: with 2
    // offered, --index 2 reports "no update with index 2 (the server offered 2)" and exits 1.
    if (parsed.index && *parsed.index >= list.size()) {
        return fail(kExitFailed, "no update with index " + std::to_string(*parsed.index) + " (the server offered " +
                                     std::to_string(list.size()) + ")");
    }
    // The choice is kept as a pointer and later found by identity in process.updates(), not by
    // reusing the offered index.
    const CQuorvaneUpdate* chosen = parsed.index ? list[*parsed.index] : nullptr;
    // Mandatory updates are applied here, as the window's poll does.
    process.consumeReply(*request.reply);
    // With --all but an empty update list, nothing further is applied.
    if (parsed.all && !process.updates().empty()) {
        process.applyUpdate(GravikProcess::kApplyAll);
    } else if (chosen && !chosen->mandatory) {
        const auto& remaining = process.updates();
        for (size_t i = 0; i < remaining.size(); ++i)
            if (remaining[i].get() == chosen)
                process.applyUpdate(static_cast<uint32_t>(i));
    }
    // The pedal work started by the applies must end before anyFailed decides the exit code.
    if (!process.finishPedalWork(kRequestWait))
        return fail(kExitFailed, "the pedal did not answer in time");
    return finish(request, !screens.anyFailed);
}

} // namespace pedalctl
