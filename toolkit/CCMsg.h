#pragma once
#include <cstdint>
#include <stdexcept>

namespace toolkit {

class CCPageObject;

// Message type numbers. They are the toolkit's own numbers and travel as
// 16-bit values; windows, controls and applications agree on them.
enum CCMsgType : uint16_t {
    kMsgLeftDown = 257,
    kMsgLeftUp = 258,
    kMsgRightDown = 259,
    kMsgRightUp = 260,
    kMsgMouseMove = 261,
    kMsgWheel = 262,
    kMsgKeyDown = 263,
    kMsgLeftDoubleClick = 264,
    kMsgRightDoubleClick = 265,
    kMsgKeyUp = 266,
    kMsgPressQuery = 267,
    kMsgParamValue = 513,
    kMsgValueChanged = 514,
    kMsgRedraw = 515,
    kMsgHoverTimer = 517,
    kMsgTimer = 518,
    kMsgForwardedValue = 519,
    kMsgEnableById = 522,
    kMsgTextEntered = 525,
    kMsgEditEnded = 526,
    kMsgModalClosed = 529,
    kMsgGroupBits = 530,
    kMsgFadeDone = 531,
    kMsgCellAdded = 534,
    kMsgStatusText = 537,
};

// Object ids with a meaning of their own.
constexpr uint32_t kNoId = 4096;
constexpr uint32_t kAlwaysDisabledId = 4097;

// Timer ids: below kFirstRepeatingTimer a timer fires once.
constexpr uint32_t kHoverTimerId = 256;
constexpr uint32_t kHoverTimerMs = 400;
constexpr uint32_t kFirstRepeatingTimer = 4097;

// A toolkit message, built on the stack by its sender.
struct CCMsg {
    CCMsg() = default;
    explicit CCMsg(uint16_t t, int32_t p1 = 0, int32_t p2 = 0) : type(t), param1(p1), param2(p2) {}
    virtual ~CCMsg() = default;
    CCMsg(const CCMsg&) = default;
    CCMsg& operator=(const CCMsg&) = default;

    // Mouse messages are CCMouseMsg; the dispatcher routes them differently.
    virtual bool IsMouse() const { return false; }

    CCPageObject* sender = nullptr;
    uint16_t type = 0;
    int32_t param1 = 0;
    int32_t param2 = 0;
    float value = 0.0f;
    const void* data = nullptr;
    uint8_t inactive = 0;
    uint8_t redraw = 1;
    uint8_t onlyThis = 0;
    uint8_t toHidden = 0;
    uint32_t reserved = 0;
};

struct CCMouseMsg : CCMsg {
    CCMouseMsg() = default;
    CCMouseMsg(uint16_t t, int32_t px, int32_t py) : CCMsg(t), x(px), y(py) {}
    bool IsMouse() const override { return true; }

    int32_t x = 0; // client position, logical pixels
    int32_t y = 0;
    int32_t screenX = 0;
    int32_t screenY = 0;
    uint8_t shift = 0;
    uint8_t control = 0;
};

// Thrown by a handler to abandon the dispatch of one message; the dispatcher
// catches it and reports the message as not handled.
class CCPageException : public std::runtime_error {
public:
    explicit CCPageException(const char* what = "message abandoned") : std::runtime_error(what) {}
};

} // namespace toolkit
