#pragma once

#include <string>

namespace online {

// The request document posted to the online service: nine text members
// written as one JSON object with no white space. clientID and modelID are
// written bare; the credentials appear only when both are non-empty.
class CJsonQuorvane {
public:
    CJsonQuorvane();
    virtual ~CJsonQuorvane() = default;

    // Replaces `out` with the document text; always succeeds.
    bool writeText(std::string& out) const;

    std::string config;
    std::string userSettings;
    std::string clientID;
    std::string clientVersion;
    std::string version;
    std::string modelID;
    std::string username;
    std::string password;
    std::string UDID;
};

// Appends `value` as the inside of a JSON string (quotation marks, reverse
// solidus and control characters escaped).
void appendJsonStringContent(std::string& out, const std::string& value);

} // namespace online
