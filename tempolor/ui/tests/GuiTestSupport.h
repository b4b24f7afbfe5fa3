#pragma once
// What the window's tests share: dialogs answered in code, a MIDI service
// with chosen port states, an in-process metronome behind the real MIDI
// service, drops, and small files.
#include "sim/metronome/MetronomeDevice.h"
#include "tempolor/midi/LoopbackTransport.h"
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/FileManager.h"
#include "tempolor/protocol/TransferInManager.h"
#include "tempolor/protocol/TransferOutManager.h"
#include "tempolor/ui/ApplicationClass.h"
#include "tempolor/ui/Dialogs.h"
#include "tempolor/ui/PulsaronSync.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using namespace tempolor;
using namespace tempolor::midi;
using namespace tempolor::protocol;
using namespace tempolor::tempomap;
using namespace tempolor::ui;

// Records every box; answers questions and file choosers from queues.
struct FakeDialogs : Dialogs {
    struct Box {
        QString kind, title, text;
    };
    std::vector<Box> boxes;
    std::deque<bool> answers;      // question answers; none left: Cancel
    std::deque<QString> fileNames; // open/save answers; none left: cancelled
    QStringList captions;
    // Runs while a question is open, before it is answered.
    std::function<void()> whileAsking;

    void information(const QString& title, const QString& text) override
    {
        boxes.push_back({"information", title, text});
    }
    bool question(const QString& title, const QString& text) override
    {
        boxes.push_back({"question", title, text});
        if (whileAsking)
            whileAsking();
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    QString openFileName(QWidget*, const QString& caption, const QString&) override { return nextFile(caption); }
    QString saveFileName(QWidget*, const QString& caption, const QString&) override { return nextFile(caption); }
    QString nextFile(const QString& caption)
    {
        captions << caption;
        if (fileNames.empty())
            return {};
        QString f = fileNames.front();
        fileNames.pop_front();
        return f;
    }
    QStringList texts() const
    {
        QStringList t;
        for (const Box& b : boxes)
            t << b.text;
        return t;
    }
};

// A MIDI service whose ports open as told; it sends nowhere and records.
struct FakeComms : MIDIComms {
    bool inputAvailable = false, outputAvailable = false, poll = false;
    bool inOpen = false, outOpen = false;
    QStringList inputNames, outputNames;
    std::vector<int> openedInputs, openedOutputs;
    std::mutex lock;
    std::vector<std::vector<uint8_t>> sent;

    void connectByName(QString, QString) override
    {
        inOpen = inOpen || inputAvailable;
        outOpen = outOpen || outputAvailable;
    }
    void listInputs(QStringList& list) override { list = inputNames; }
    void listOutputs(QStringList& list) override { list = outputNames; }
    void openInput(int index) override
    {
        openedInputs.push_back(index);
        inOpen = true;
    }
    void openOutput(int index) override
    {
        openedOutputs.push_back(index);
        outOpen = true;
    }
    bool isInputOpen() override { return inOpen; }
    bool isOutputOpen() override { return outOpen; }
    bool canPoll() override { return poll; }
    void sendSysEx(const char* b, int n, bool) override
    {
        std::lock_guard<std::mutex> l(lock);
        sent.emplace_back(reinterpret_cast<const uint8_t*>(b), reinterpret_cast<const uint8_t*>(b) + n);
    }
    // The command identifiers (frame byte 7) of everything sent.
    std::vector<int> commands()
    {
        std::lock_guard<std::mutex> l(lock);
        std::vector<int> ids;
        for (const auto& m : sent)
            ids.push_back(m.size() > 7 ? m[7] : -1);
        return ids;
    }
};

// The protocol objects a tab talks to, over a FakeComms.
struct ProtocolObjects {
    FakeComms comms;
    TransferInManager in;
    TransferOutManager out;
    FileManager files;
    FakeDialogs dialogs;
    ~ProtocolObjects() { out.waitForPacketsSent(); }
};

inline bool waitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(2);
    }
    return true;
}

// Calls back at every event of one type that reaches an object (before the
// object handles it).
class EventWatch : public QObject {
public:
    EventWatch(QObject* watched, QEvent::Type type, std::function<void()> seen) : m_type(type), m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

// Shows the window and waits until it has opened MIDI (which it does from
// the event loop, after the window is on the screen).
inline bool showAndOpenMidi(PulsaronSync& window, int ms = 5000)
{
    QSignalSpy opened(&window, &PulsaronSync::midiOpened);
    window.show();
    return opened.count() > 0 || opened.wait(ms);
}

// The main window with the real MIDI service over an in-process transport
// and the metronome simulator's device behind it.
struct WindowRig {
    std::shared_ptr<midi::LoopbackTransport> loop = std::make_shared<midi::LoopbackTransport>();
    std::unique_ptr<metronome::MetronomeDevice> device;
    FakeDialogs dialogs;
    std::unique_ptr<PulsaronSync> window;

    // shown: false leaves the window off the screen until the test shows it.
    explicit WindowRig(metronome::Options options = {}, bool shown = true)
    {
        device = std::make_unique<metronome::MetronomeDevice>(
            std::move(options), [this](std::vector<uint8_t> b) { loop->deviceSend(std::move(b)); });
        loop->setDevice([this](const std::vector<uint8_t>& m) { device->receive(m.data(), m.size()); });
        window = std::make_unique<PulsaronSync>(nullptr, &dialogs,
                                                [this] { return std::make_unique<LinuxMIDIComms>(loop); });
        if (shown)
            window->show();
    }
    ~WindowRig()
    {
        window.reset();
        loop->waitIdle();
        loop->setDevice(nullptr);
        QCoreApplication::processEvents();
    }
    bool connected()
    {
        return waitUntil([this] {
            return window->isConnected() && window->tabs()->count() == 1 &&
                   window->infoText().contains(QStringLiteral("Firmware version : 1"));
        });
    }
};

// Drags a file over a widget and drops it; whether the drag was accepted.
inline bool dropFiles(QWidget* target, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    const QPoint pos = target->rect().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

inline bool writeBytes(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// Runs a Qt Test class under the program's own application object.
#define TEMPOLOR_GUI_TEST_MAIN(TestClass)                                                                              \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        applicationClass app(argc, argv);                                                                              \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
