#include "platform/gui/HostWindow.h"

#include "base/ThreadHandoff.h"
#include "platform/gui/EventLoopPost.h"
#include "platform/gui/FontPreload.h"
#include "platform/gui/ModalGate.h"
#include "platform/gui/QuitOnSignal.h"
#include "platform/gui/SessionBusPreload.h"
#include "platform/gui/StallProbe.h"
#include "platform/gui/SurfaceWindow.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/PixelBuffer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>
#include <vector>

namespace platform::gui {

bool PostToEventLoop(void (*fn)())
{
    if (!QCoreApplication::instance())
        return false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::QueuedConnection);
    return true;
}

namespace {

QRect ToQRect(const toolkit::CCRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

toolkit::CCRect ToRect(const QRect& r)
{
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

class HostFrame;

// The editor's surface inside the host: it presents like any surface and, while
// the colour key is on, keeps the window's shape in step with what it presents.
class KeyedSurface : public SurfaceWindow {
public:
    KeyedSurface(toolkit::CCPageManager& manager, HostFrame& frame);
    void Present(const toolkit::CCRect& rect) override;
    void StartTimer(uint32_t id, uint32_t ms) override
    {
        SurfaceWindow::StartTimer(id, ms);
        running[id] = ms;
    }
    void StopTimer(uint32_t id) override
    {
        SurfaceWindow::StopTimer(id);
        running.erase(id);
    }
    std::vector<std::function<void()>> firstPainted;
    bool painted = false;
    std::map<uint32_t, uint32_t> running; // timer id -> interval

    // The logical pixels of `area` whose colour is not the key, as a region.
    QRegion OpaquePart(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override
    {
        SurfaceWindow::paintEvent(event);
        if (!painted)
            StallProbe::Begin();
        painted = true;
        for (auto& fn : std::exchange(firstPainted, {}))
            fn();
    }

private:
    HostFrame& m_frame;
};

class HostFrame : public QWidget {
public:
    HostFrame(const HostWindowSetup& setup, HostWindowClient& client)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_client(client)
    {
        setWindowTitle(QString::fromStdString(setup.title));
        setObjectName(QString::fromStdString(setup.className));
        setWindowRole(QString::fromStdString(setup.className));
        setFixedSize(setup.width, setup.height);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_AcceptDrops, false);
    }

    void UpdateShape(KeyedSurface& surface, const QRect& presented)
    {
        if (!m_keyed)
            return;
        const QRect area = presented.intersected(rect());
        if (area.isEmpty())
            return;
        QRegion shape = m_shape.subtracted(area).united(surface.OpaquePart(area));
        if (shape == m_shape && m_shapeSet)
            return;
        m_shape = shape;
        m_shapeSet = true;
        setMask(m_shape);
    }

    void SetKeyed(bool on, KeyedSurface* surface)
    {
        m_keyed = on;
        if (!on) {
            clearMask();
            m_shapeSet = false;
            return;
        }
        m_shape = QRegion(rect());
        if (surface)
            UpdateShape(*surface, rect());
    }
    bool Keyed() const { return m_keyed; }

    int raises = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The owner decides: it tears the content down and then the window.
        // Not inside a box: the request waits until the box has returned.
        event->ignore();
        StallProbe::End();
        ModalGate::RunOrHoldTick(this, kCloseTick, [frame = QPointer<HostFrame>(this)] {
            if (frame)
                frame->m_client.OnCloseRequest();
        });
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        // Activation brings the window in front of all others once; it does
        // not stay on top.
        if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_raising) {
            m_raising = true;
            raise();
            ++raises;
            m_raising = false;
        }
    }

private:
    static constexpr uint32_t kCloseTick = 1; // close requests merge while held

    HostWindowClient& m_client;
    bool m_keyed = false;
    bool m_shapeSet = false;
    bool m_raising = false;
    QRegion m_shape;
};

KeyedSurface::KeyedSurface(toolkit::CCPageManager& manager, HostFrame& frame)
    : SurfaceWindow(manager, &frame), m_frame(frame)
{
    move(0, 0);
}

void KeyedSurface::Present(const toolkit::CCRect& rect)
{
    SurfaceWindow::Present(rect);
    m_frame.UpdateShape(*this, ToQRect(rect));
}

QRegion KeyedSurface::OpaquePart(const QRect& area)
{
    toolkit::PixelBuffer* pixels = BackBuffer().Target();
    if (!pixels)
        return QRegion(area);
    const int s = DeviceScale();
    // Runs of opaque pixels row by row; a row with the same runs as the rows
    // above makes their band taller instead of adding rectangles.
    std::vector<QRect> rects;
    size_t bandStart = 0; // first rectangle of the band being grown
    std::vector<QRect> row;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        row.clear();
        const uint32_t* line = pixels->Row(y * s);
        int start = -1;
        for (int x = area.left(); x <= area.right(); ++x) {
            const bool opaque = line[x * s] != HostWindow::kColourKey;
            if (opaque && start < 0)
                start = x;
            else if (!opaque && start >= 0) {
                row.emplace_back(start, y, x - start, 1);
                start = -1;
            }
        }
        if (start >= 0)
            row.emplace_back(start, y, area.right() + 1 - start, 1);
        const size_t bandSize = rects.size() - bandStart;
        const bool sameRuns =
            y > area.top() && bandSize == row.size() && bandSize > 0 &&
            std::equal(row.begin(), row.end(), rects.begin() + static_cast<std::ptrdiff_t>(bandStart),
                       [](const QRect& a, const QRect& b) { return a.left() == b.left() && a.right() == b.right(); });
        if (sameRuns) {
            for (size_t i = bandStart; i < rects.size(); ++i)
                rects[i].setBottom(y);
        } else {
            bandStart = rects.size();
            rects.insert(rects.end(), row.begin(), row.end());
        }
    }
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

// A call posted to the window thread from any thread. It travels as an event
// that the posting thread never touches again: Qt's queue hands it over
// (under a lock the race checker cannot see, hence the hand-over marks), the
// window thread runs it and deletes it.
class PostedCall : public QEvent {
public:
    static QEvent::Type Type()
    {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
    PostedCall(std::shared_ptr<std::atomic<bool>> windowAlive, std::function<void()> call)
        : QEvent(Type()), alive(std::move(windowAlive)), fn(std::move(call))
    {}
    std::shared_ptr<std::atomic<bool>> alive;
    std::function<void()> fn;
};

// Receives the posted calls on the window thread; not inside a box.
class PostedCallReceiver : public QObject {
protected:
    bool event(QEvent* event) override
    {
        // Taken over before its type is read: the type is written by the
        // posting thread's constructor too.
        base::takeOver(event);
        if (event->type() != PostedCall::Type())
            return QObject::event(event);
        auto* call = static_cast<PostedCall*>(event);
        if (call->alive->load())
            ModalGate::RunOrHold([alive = call->alive, fn = std::move(call->fn)] {
                if (alive->load())
                    fn();
            });
        return true;
    }
};

class QtHostWindow : public HostWindow {
public:
    QtHostWindow(const HostWindowSetup& setup, HostWindowClient& client)
        : m_frame(new HostFrame(setup, client)), m_alive(std::make_shared<std::atomic<bool>>(true))
    {
        // A stop signal asks this window to close, as the user would.
        QuitOnSignal::SetCloseRequest([frame = QPointer<HostFrame>(m_frame)] {
            if (frame)
                frame->close();
        });
    }
    ~QtHostWindow() override
    {
        QuitOnSignal::SetCloseRequest(nullptr);
        m_alive->store(false);
        ModalGate::Forget(m_frame);
        CloseSurface();
        m_frame->hide();
        // It may be inside one of its own event handlers right now.
        m_frame->deleteLater();
    }

    toolkit::CCRect Frame() const override { return ToRect(m_frame->geometry()); }
    void MoveTo(int x, int y) override { m_frame->move(x, y); }
    HostScreen PrimaryScreen() const override
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return {};
        return {ToRect(screen->geometry()), ToRect(screen->availableGeometry())};
    }

    toolkit::CCWindowServices* OpenSurface(toolkit::CCPageManager& manager) override
    {
        if (!m_surface)
            m_surface = new KeyedSurface(manager, *m_frame);
        if (m_frame->Keyed())
            m_frame->SetKeyed(true, m_surface);
        return m_surface;
    }
    void CloseSurface() override
    {
        delete m_surface;
        m_surface = nullptr;
    }
    SurfaceWindow* Surface() const override { return m_surface; }

    void SetColourKey(bool on) override { m_frame->SetKeyed(on, m_surface); }
    void Show() override
    {
        m_frame->show();
        if (m_surface)
            m_surface->setFocus(Qt::OtherFocusReason);
    }
    void Raise() override
    {
        if (m_frame->isMinimized())
            m_frame->showNormal();
        m_frame->raise();
        m_frame->activateWindow();
    }
    bool IsShown() const override { return m_frame->isVisible(); }
    void PostClose() override
    {
        Post([frame = m_frame] { frame->close(); });
    }
    void Post(std::function<void()> fn) override
    {
        auto* call = new PostedCall(m_alive, std::move(fn));
        base::handOver(call);
        QCoreApplication::postEvent(&m_receiver, call);
    }
    int Raises() const override { return m_frame->raises; }
    uint32_t RunningTimer(uint32_t id) const override
    {
        if (!m_surface)
            return 0;
        auto it = m_surface->running.find(id);
        return it == m_surface->running.end() ? 0 : it->second;
    }
    void WhenFirstPainted(std::function<void()> fn) override
    {
        if (!m_surface)
            return;
        if (m_surface->painted)
            Post(std::move(fn));
        else
            m_surface->firstPainted.push_back(std::move(fn));
    }

    bool SaveSnapshot(const std::string& path) const override
    {
        if (!m_surface)
            return false;
        QImage image = m_surface->Snapshot();
        if (m_frame->Keyed()) {
            for (int y = 0; y < image.height(); ++y) {
                auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if (row[x] == kColourKey)
                        row[x] = 0;
            }
        }
        return image.save(QString::fromStdString(path), "PNG");
    }

private:
    HostFrame* m_frame;
    KeyedSurface* m_surface = nullptr;
    std::shared_ptr<std::atomic<bool>> m_alive;
    PostedCallReceiver m_receiver;
};

} // namespace

std::unique_ptr<HostWindow> HostWindow::Create(const HostWindowSetup& setup, HostWindowClient& client)
{
    if (!qApp)
        return nullptr;
    return std::make_unique<QtHostWindow>(setup, client);
}

bool OpenUrl(const std::string& url)
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

struct EventLoop::Impl {
    // The fonts load beside the window system's start (see FontPreload),
    // and the session bus is dialled while the window is built.
    Impl(int& argc, char** argv) : app(argc, argv) { fonts.applicationMade(); }
    ~Impl() { fonts.finish(); }
    FontPreload fonts; // finished before the application goes
    QApplication app;
    SessionBusPreload bus;     // after the application, finished before it goes
    QuitOnSignal quitOnSignal; // SIGTERM and SIGINT end the loop like a closed window
};

EventLoop::EventLoop(int& argc, char** argv) : m_impl(std::make_unique<Impl>(argc, argv)) {}
EventLoop::~EventLoop() = default;

int EventLoop::Run()
{
    return QApplication::exec();
}

void EventLoop::Quit(int code)
{
    QCoreApplication::exit(code);
}

int EventLoop::LargestScreenScale()
{
    double ratio = 1.0;
    for (QScreen* screen : QGuiApplication::screens())
        ratio = std::max(ratio, screen->devicePixelRatio());
    return ratio > 1.0 ? 2 : 1;
}

} // namespace platform::gui
