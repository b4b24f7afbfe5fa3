#pragma once

#include "online/HexText.h"

#include <memory>
#include <string>
#include <vector>

namespace online {

// Byte payloads of the reply: images, update files.
class CQuorvaneDataContainer {
public:
    virtual ~CQuorvaneDataContainer() = default;
    virtual bool hasContent() const { return !bytes.empty(); }

    Bytes bytes;
};

class CImageContainer : public CQuorvaneDataContainer {};

// The device picture (own bytes) and the maker's logo.
class CQuorvaneModel : public CImageContainer {
public:
    CImageContainer logo;
};

// The status picture (own bytes) and the status message.
class CStatusContainer : public CImageContainer {
public:
    std::string message;
};

enum class UpdateKind { Firmware, Config, Notice, TempoMap };

class CQuorvaneUpdate : public CQuorvaneDataContainer {
public:
    virtual UpdateKind kind() const = 0;

    std::string message;
    bool mandatory = false;
};

class CQuorvaneFirmwareUpdate : public CQuorvaneUpdate {
public:
    UpdateKind kind() const override { return UpdateKind::Firmware; }
    float version = 0.0f;
};

class CQuorvaneConfigUpdate : public CQuorvaneUpdate {
public:
    UpdateKind kind() const override { return UpdateKind::Config; }
};

class CQuorvaneTempoMapUpdate : public CQuorvaneUpdate {
public:
    UpdateKind kind() const override { return UpdateKind::TempoMap; }
};

// A notice carries only its message.
class CQuorvaneNoticeUpdate : public CQuorvaneUpdate {
public:
    UpdateKind kind() const override { return UpdateKind::Notice; }
    bool hasContent() const override { return !message.empty(); }
};

class CQuorvaneHelpLinks {
public:
    virtual ~CQuorvaneHelpLinks() = default;
    std::string label;
    std::string url;
};

// Shared: an update being applied stays whole while a newer reply replaces
// the list it came from.
using UpdateList = std::vector<std::shared_ptr<CQuorvaneUpdate>>;
using HelpLinkList = std::vector<std::unique_ptr<CQuorvaneHelpLinks>>;

// The record for a "type" text of the reply, or nullptr for an unknown text.
std::unique_ptr<CQuorvaneUpdate> makeUpdateForType(const char* typeText);

// Name the screens show for a record: "Firmware", "Configuration" or "".
const char* updateDisplayName(const CQuorvaneUpdate& update);
// The reply's "type" text of the record's kind.
const char* updateTypeText(const CQuorvaneUpdate& update);
// 2 for firmware, 1 for configuration, 0 for the others.
int updateKindNumber(const CQuorvaneUpdate& update);

// The image bytes are expected to be a whole BMP file; the view is what
// follows its 14-byte file header, or none when the bytes are no such file.
struct BitmapView {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // The whole file, header included, for decoders that want one.
    const uint8_t* file = nullptr;
    size_t fileSize = 0;
    explicit operator bool() const { return data != nullptr; }
};
BitmapView bitmapView(const CImageContainer& image);

} // namespace online
