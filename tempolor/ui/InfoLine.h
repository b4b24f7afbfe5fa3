#pragma once
// The text of the main window's information line for the connection state.
#include <QString>

namespace tempolor::ui {

struct InfoLineState {
    bool connected = false;
    bool inputOpen = false;
    bool outputOpen = false;
    QString hardwareVersion;
    QString firmwareVersion;
    QString applicationVersion;
};

QString infoLineText(const InfoLineState& state);

} // namespace tempolor::ui
