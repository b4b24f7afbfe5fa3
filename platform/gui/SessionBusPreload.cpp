#include "platform/gui/SessionBusPreload.h"

#include <QDBusConnection>

namespace platform::gui {

namespace {
// Connecting to a local bus takes a few milliseconds.
constexpr std::chrono::milliseconds kFinishBound{200};
} // namespace

SessionBusPreload::SessionBusPreload()
    : m_thread("session bus", [] {
          // Answers Qt's shared connection, made now, connected or not.
          QDBusConnection::sessionBus();
      })
{}

SessionBusPreload::~SessionBusPreload()
{
    finish();
}

void SessionBusPreload::finish()
{
    m_thread.stop(kFinishBound);
}

} // namespace platform::gui
