// update-server --port N (--reply FILE | --catalog DIR) [--bind ADDR] [--log FILE]
//
// The reference update server. Prints "listening on ADDR:PORT" once ready,
// then one line per request: the method, the path and the request body.
#include "sim/update-server/Catalog.h"
#include "sim/update-server/ReplyServer.h"

#include "base/ProgramHelp.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <pthread.h>
#include <stdexcept>
#include <string>

int main(int argc, char** argv)
{
    if (auto code = base::answerStandardOptions(argc, argv))
        return *code;
    ReplyServer::Options options;
    std::string replyFile, catalogDir, logFile;
    bool havePort = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg != "--port" && arg != "--reply" && arg != "--catalog" && arg != "--bind" && arg != "--log")
            return base::usageError("unknown option " + arg);
        if (i + 1 >= argc)
            return base::usageError("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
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
    if (replyFile.empty() == catalogDir.empty())
        return base::usageError("give exactly one of --reply and --catalog");

    ReplyServer::Responder responder;
    try {
        if (!replyFile.empty()) {
            std::ifstream in(replyFile, std::ios::binary);
            if (!in)
                throw std::runtime_error("cannot read " + replyFile);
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
        log.open(logFile, std::ios::app);
        if (!log) {
            std::fprintf(stderr, "update-server: cannot write %s\n", logFile.c_str());
            return 1;
        }
    }
    auto logger = [&log](const std::string& method, const std::string& path, const std::string& body) {
        const std::string line = method + " " + path + " " + body + "\n";
        std::cout << line << std::flush;
        if (log)
            log << line << std::flush;
    };

    // Block the stop signals in every thread; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        ReplyServer server(options, responder, logger);
        std::cout << "listening on " << options.bindAddress << ":" << server.port() << std::endl;
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "update-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
