#pragma once
// The information boxes of a transfer ("Vireloscan HD" / text / OK) go
// through this interface: the window shows modal QMessageBoxes, the
// command-line tool prints them.
#include <QString>

namespace tempolor::protocol {

class TransferMessages {
public:
    virtual ~TransferMessages() = default;
    virtual void information(const QString& title, const QString& text) = 0;
};

} // namespace tempolor::protocol
