// libFuzzer target: TransferInManager::parseMessage on arbitrary messages,
// with the reply buffers going through the reply handling.
#include "tempolor/protocol/TransferInManager.h"
#include "tempolor/protocol/TransferOutManager.h"

#include <QCoreApplication>
#include <memory>

using namespace tempolor;
using namespace tempolor::protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    static TransferInManager* in = new TransferInManager;
    static TransferOutManager* out = [] {
        auto* o = new TransferOutManager;
        QObject::connect(in, &TransferInManager::sigOnSysExCommandAck, o, &TransferOutManager::OnSigSysExCommandAck,
                         Qt::DirectConnection);
        QObject::connect(in, &TransferInManager::sigOnSysExCommandNack, o, &TransferOutManager::OnSigSysExCommandNack,
                         Qt::DirectConnection);
        return o;
    }();
    (void)out;
    // A message may hold several frames separated by F7 (a session).
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0xF7) {
            const size_t end = i < size ? i + 1 : i;
            if (end > start)
                in->parseMessage(data + start, static_cast<unsigned>(end - start));
            start = end;
        }
    }
    // What the managers queued for their thread (time-outs armed by a
    // refused page, buffers to delete) runs now, as the program's event loop
    // would run it: left queued, it would pile up from input to input.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
