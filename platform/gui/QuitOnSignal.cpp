/*
 * Carries SIGTERM and SIGINT from a signal handler into the Qt event loop. The handler writes one
 * byte to a non-blocking pipe, and a notifier on the pipe's read end runs the shutdown on the
 * window thread. The pipe and the close request are globals shared by the handler, the notifier
 * and SetCloseRequest.
 */
#include "platform/gui/QuitOnSignal.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform::gui {

namespace {
int g_pipe[2] = {-1, -1};
std::function<void()> g_closeRequest;

void DismissBoxesAndMenus()
{
    // Loops because closing one popup can leave its parent popup active; a popup that refuses to
    // close ends the loop instead of spinning on it.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
    // Each modal widget once: closing ends its loop when this handler returns.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isModal())
            widget->close();
}

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1); // async-signal-safe
}
} // namespace

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent)
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [] {
        char byte;
        // Drains every pending byte, so several signals that arrive together run the shutdown once
        // for this wake-up.
        while (::read(g_pipe[0], &byte, 1) > 0) {
        }
        if (!g_closeRequest) {
            QCoreApplication::quit();
            return;
        }
        DismissBoxesAndMenus();
        g_closeRequest();
    });
    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void QuitOnSignal::SetCloseRequest(std::function<void()> request)
{
    g_closeRequest = std::move(request);
}

QuitOnSignal::~QuitOnSignal()
{
    // Default handling is restored before the pipe is closed, so a later signal is never sent to
    // onSignal.
    g_closeRequest = nullptr;
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

} // namespace platform::gui
