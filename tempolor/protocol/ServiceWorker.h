#pragma once
// Runs the MIDI service's slow steps (making it, listing and opening its
// ports, asking whether the device is there, closing it) on a thread of its
// own, one after another, so that the window's thread never waits for the
// MIDI system. Each step hands back what is left to do on the owner's
// thread; those run there in the order the steps were posted.
#include "base/WorkerThread.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace tempolor::protocol {

class ServiceWorker : public QObject {
    Q_OBJECT
public:
    // Runs on the owner's thread; may be empty.
    using Done = std::function<void()>;
    // Runs on the worker's thread and owns what it touches.
    using Job = std::function<Done()>;

    // How long destruction waits for the steps still queued.
    static constexpr std::chrono::milliseconds kStopBound{500};

    explicit ServiceWorker(QObject* parent = nullptr);
    // finish(kStopBound) unless finished.
    ~ServiceWorker() override;

    void post(Job job);
    // A step is queued or running, or what it handed back has not run yet.
    bool busy() const { return m_outstanding > 0; }
    // Runs the steps still queued, waiting at most bound; nothing they hand
    // back runs any more. False when one was still running after the bound:
    // it is left to end on its own.
    bool finish(std::chrono::milliseconds bound);

    struct Shared;

private slots:
    void deliver();

private:
    std::shared_ptr<Shared> m_shared;
    base::WorkerThread m_thread;
    int m_outstanding = 0;
    bool m_finished = false;
};

} // namespace tempolor::protocol
