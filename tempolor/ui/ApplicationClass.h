#pragma once
// The application object. An exception that escapes an event handler is
// caught here, written to the debug output, and the event is reported as
// not handled; the program goes on.
#include <QApplication>

namespace tempolor::ui {

class applicationClass : public QApplication {
    Q_OBJECT
public:
    applicationClass(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace tempolor::ui
