/*
 * Passes each event to Qt's normal dispatch. An exception thrown from any handler is logged and
 * swallowed there, and that event counts as unhandled.
 */
#include "tempolor/ui/ApplicationClass.h"

#include "tempolor/common/Log.h"

#include <exception>

namespace tempolor::ui {

applicationClass::applicationClass(int& argc, char** argv) : QApplication(argc, argv) {}

bool applicationClass::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        TLOG << "Exception in event handler: " << e.what();
    } catch (...) {
        TLOG << "Unknown exception in event handler";
    }
    // Reached only after an exception was caught.
    return false;
}

} // namespace tempolor::ui
