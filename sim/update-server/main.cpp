// update-server --port N (--reply FILE | --catalog DIR | --never-answer) [--bind ADDR] [--log FILE]
//
// The reference update server. Prints "listening on ADDR:PORT" once ready,
// then one line per request: the method, the path and the request body.
// With --never-answer it accepts every connection and then says nothing, as
// a server that hangs does.
#include "sim/update-server/Catalog.h"
#include "sim/update-server/ReplyServer.h"

#include "base/ProgramHelp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <netinet/in.h>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Listens on the port, takes every connection and never reads or answers;
// the connections stay open until the process ends. 0 when stopped.
int serveNeverAnswering(const ReplyServer::Options& options, const sigset_t& stopSignals)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    // SO_REUSEADDR lets the port be bound again right after an earlier run leaves connections in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // A failure in socket, address parsing, bind or listen prints one message and returns 1;
    // inet_pton takes only numeric IPv4 text, so a host name in --bind fails here.
    if (listener < 0 || ::inet_pton(AF_INET, options.bindAddress.c_str(), &address.sin_addr) != 1 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
        std::perror("update-server: cannot listen");
        return 1;
    }
    // getsockname reads back the port actually bound, which differs from options.port when that is
    // 0.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::cout << "listening on " << options.bindAddress << ":" << ntohs(address.sin_port) << std::endl;
    // Accepted descriptors are dropped without closing, so each client stays connected and
    // waiting. The loop retries on EINTR and ends on any other accept error.
    std::thread([listener] {
        for (;;)
            if (::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) < 0 && errno != EINTR)
                return;
    }).detach();
    // Returns only when SIGINT or SIGTERM arrives, since main blocks both before calling this.
    int signal = 0;
    sigwait(&stopSignals, &signal);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // When it yields a code, main exits with it and parses nothing else.
    if (auto code = base::answerStandardOptions(argc, argv))
        return *code;
    ReplyServer::Options options;
    std::string replyFile, catalogDir, logFile;
    bool havePort = false;
    bool neverAnswer = false;
    // Options may come in any order, and a repeated option overwrites the earlier value.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--never-answer") {
            neverAnswer = true;
            continue;
        }
        if (arg != "--port" && arg != "--reply" && arg != "--catalog" && arg != "--bind" && arg != "--log")
            return base::usageError("unknown option " + arg);
        if (i + 1 >= argc)
            return base::usageError("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            // Rejects trailing text such as "80x" and values outside 0..65535; 0 asks for any free
            // port.
            if (!end || *end || port < 0 || port > 65535)
                return base::usageError("bad port");
            options.port = static_cast<uint16_t>(port);
            havePort = true;
        } else if (arg == "--reply") {
            replyFile = value;
        } else if (arg == "--catalog") {
            catalogDir = value;
        } else if (arg == "--bind") {
            options.bindAddress = value;
        } else if (arg == "--log") {
            logFile = value;
        }
    }
    if (!havePort)
        return base::usageError("--port is required");
    // Counts the chosen modes; zero or more than one is a usage error.
    if ((replyFile.empty() ? 0 : 1) + (catalogDir.empty() ? 0 : 1) + (neverAnswer ? 1 : 0) != 1)
        return base::usageError("give exactly one of --reply, --catalog and --never-answer");

    // Block the stop signals in every thread; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocking before any thread is created means every later thread, Poco's workers included,
    // inherits the mask, so the signals stay pending until sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // --never-answer loads no reply and opens no log file.
    if (neverAnswer)
        return serveNeverAnswering(options, stopSignals);

    ReplyServer::Responder responder;
    try {
        if (!replyFile.empty()) {
            std::ifstream in(replyFile, std::ios::binary);
            if (!in)
                throw std::runtime_error("cannot read " + replyFile);
            // The reply file is read once in binary and served byte for byte on every request.
            responder = fixedReply(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        } else {
            responder = catalogReply(loadCatalog(catalogDir));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "update-server: %s\n", e.what());
        return 1;
    }

    std::ofstream log;
    if (!logFile.empty()) {
        // Opened for appending, so successive runs add to one log.
        log.open(logFile, std::ios::app);
        if (!log) {
            std::fprintf(stderr, "update-server: cannot write %s\n", logFile.c_str());
            return 1;
        }
    }
    // log is captured by reference; it outlives the server, which is destroyed at the end of the
    // try block below.
    auto logger = [&log](const std::string& method, const std::string& path, const std::string& body) {
        const std::string line = method + " " + path + " " + body + "\n";
        std::cout << line << std::flush;
        // Each line always goes to standard output, and to the log file only when --log was given.
        if (log)
            log << line << std::flush;
    };

    try {
        ReplyServer server(options, responder, logger);
        std::cout << "listening on " << options.bindAddress << ":" << server.port() << std::endl;
        int signal = 0;
        // After a stop signal, the ReplyServer destructor stops the server at the end of this
        // block and main returns 0.
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "update-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
