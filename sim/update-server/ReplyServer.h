#pragma once

#include "sim/update-server/Catalog.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The reference update server: answers POST on any path with a reply
// document (a fixed text or one built from a catalog) and reports every
// request body it received.
class ReplyServer {
public:
    struct Options {
        std::string bindAddress = "127.0.0.1";
        uint16_t port = 0; // 0: any free port
    };
    using Responder = std::function<std::string(const std::string& path, const std::string& body)>;
    using Logger = std::function<void(const std::string& method, const std::string& path, const std::string& body)>;

    ReplyServer(Options options, Responder responder, Logger logger);
    ~ReplyServer();

    uint16_t port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

ReplyServer::Responder fixedReply(std::string text);
ReplyServer::Responder catalogReply(Catalog catalog);
