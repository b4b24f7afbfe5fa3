#include "tempolor/ui/InfoLine.h"

#include <QCoreApplication>

namespace tempolor::ui {

QString infoLineText(const InfoLineState& s)
{
    if (s.connected)
        return QCoreApplication::translate("PulsaronSync", "Vireloscan HD --- Hardware version : %1 Firmware "
                                                           "version : %2 \nDesktop Loader Version : %3")
            .arg(s.hardwareVersion, s.firmwareVersion, s.applicationVersion);
    if (s.inputOpen && s.outputOpen)
        return QCoreApplication::translate("PulsaronSync", "Vireloscan HD is offline - please connect it");
    if (!s.inputOpen && !s.outputOpen)
        return QCoreApplication::translate("PulsaronSync", "Vireloscan HD MIDI ports are not connected");
    // "Ouput" and "Hc" are the device's own texts, known to its users (and
    // to their translations): kept as they are on purpose.
    if (s.inputOpen)
        return QCoreApplication::translate("PulsaronSync", "Vireloscan HD MIDI Ouput Port is not connected");
    return QCoreApplication::translate("PulsaronSync", "Vireloscan Hc MIDI Input Port is not connected");
}

} // namespace tempolor::ui
