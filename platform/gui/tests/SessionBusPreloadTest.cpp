// The session bus is dialled on the preload's own thread: once it has
// finished, the bus already knows the application, before the window
// thread has asked for the connection, and the connection the window
// thread then gets (the one Qt's screen-reader bridge uses) is that one.
#include "platform/gui/SessionBusPreload.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A bus daemon of the test's own, ended with the test.
class PrivateBus {
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QByteArray out;
        while (!out.contains('\n') && m_daemon.waitForReadyRead(5000))
            out += m_daemon.readAllStandardOutput();
        m_address = QString::fromUtf8(out.trimmed());
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// Unique names on the bus other than the bus's own and `except`.
QStringList clientsOf(const QString& address, const QString& except)
{
    QStringList clients;
    {
        QDBusConnection probe = QDBusConnection::connectToBus(address, QStringLiteral("probe"));
        const QStringList names = probe.interface()->registeredServiceNames().value();
        for (const QString& name : names)
            if (name.startsWith(QLatin1Char(':')) && name != probe.baseService() && name != except)
                clients.append(name);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
    return clients;
}

TEST(SessionBusPreload, ConnectsBeforeTheWindowThreadAsks)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.address().startsWith(QLatin1String("unix:"))) << "dbus-daemon gave no address";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);
    int argc = 1;
    char name[] = "session_bus_preload_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    platform::gui::SessionBusPreload preload;
    preload.finish();
    const QStringList before = clientsOf(bus.address(), QString());
    ASSERT_EQ(before.size(), 1) << "the preload did not connect: " << before.join(QLatin1Char(' ')).toStdString();

    QDBusConnection session = QDBusConnection::sessionBus();
    ASSERT_TRUE(session.isConnected());
    EXPECT_EQ(session.baseService(), before.front());
    EXPECT_TRUE(clientsOf(bus.address(), session.baseService()).isEmpty()) << "a second connection was made";
}

} // namespace
