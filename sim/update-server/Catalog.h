#pragma once

#include <string>
#include <vector>

// What the reference update server knows: updates by model and firmware
// version, help links, pictures and the status message. Read from a
// catalog folder (README.md gives the format).
struct CatalogUpdate {
    std::string model;       // product identifier as sent, "0003"; "*" for any
    std::string versionRule; // "*", "010200" (exactly) or "<010300" (older than)
    std::string type;        // "firmware", "config", "notice", "tempo map"
    bool mandatory = false;
    std::string fileHex; // payload as upper-case hex text
    std::string version; // firmware version number text, e.g. "1.3"; may be empty
    std::string message;
};

struct CatalogHelpLink {
    std::string label;
    std::string url;
};

struct Catalog {
    std::vector<CatalogUpdate> updates;
    std::vector<CatalogHelpLink> helpLinks;
    std::string modelImageHex;
    std::string logoImageHex;
    std::string statusImageHex;
    std::string statusMessage;
    std::string requestURL;
    std::string closeURL;
};

// Reads DIR/catalog.txt and the files it names. Throws std::runtime_error
// with the file, line and reason on a fault.
Catalog loadCatalog(const std::string& directory);

// Device values taken from a request document.
struct RequestFields {
    std::string model;   // raw text of "modelID"
    std::string version; // text of "version"
};
RequestFields readRequestFields(const std::string& body);

bool updateApplies(const CatalogUpdate& update, const RequestFields& request);

// The reply document for one request.
std::string buildReply(const Catalog& catalog, const RequestFields& request);
