#pragma once
// The text of the main window's information line for the connection state.
#include <QString>

namespace infoline {

struct State {
    bool connected = false;
    bool inputOpen = false;
    bool outputOpen = false;
    QString hardwareVersion;
    QString firmwareVersion;
    QString applicationVersion;
};

QString text(const State& state);

} // namespace infoline
