// The program's window on Windows: one popup window whose client area is
// the editor's page. The back buffer is presented with SetDIBitsToDevice,
// magenta is made transparent with a layered window's colour key, timers
// are SetTimer timers with the toolkit's own ids, mouse and keys become the
// toolkit's messages, and boxes, menus and the edit box are the system's.
#include "base/ThreadHandoff.h"
#include "platform/gui/HostWindow.h"
#include "platform/gui/ModalGate.h"
#include "platform/gui/Win32Loop.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCKeyboard.h"
#include "toolkit/CCMsg.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCToolkit.h"
#include "toolkit/CCWindowServices.h"
#include "toolkit/PixelBuffer.h"

#include <windows.h>

#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform::gui {

namespace {

// The window class name used when the setup leaves className empty.
constexpr const char* kDefaultClass = "QzHostWindow";
// The fade step's timer: no toolkit timer has this id.
constexpr UINT_PTR kFadeTimer = 0xFFFF0001u;
// With the colour key on, pixels of exactly this colour become see-through.
constexpr COLORREF kKeyColour = RGB(0xFF, 0x00, 0xFF);
// The in-place edit box's child id.
constexpr int kEditBoxId = 1001;
// The keyboard focus ring: a dark outer line and a bright inner one, whole
// logical pixels wide, around the focused control with a gap.
constexpr int kRingGap = 1;
constexpr int kRingInner = 2;
constexpr int kRingOuter = 1;
// The ring's whole reach outside the control in logical pixels: 1 + 2 + 1 = 4. A control whose
// left edge is at 10 gets a ring that starts at 6.
constexpr int kRingSpan = kRingGap + kRingInner + kRingOuter;
constexpr COLORREF kRingBright = RGB(0xFF, 0xC4, 0x00);
constexpr COLORREF kRingDark = RGB(0x10, 0x10, 0x10);

// The heap object a kRunPostedCall message carries in its LPARAM. alive is the host's shared flag,
// so a call that arrives after its host is gone is dropped instead of run.
struct PostedCall {
    std::shared_ptr<std::atomic<bool>> alive;
    std::function<void()> fn;
};

class Win32Host;

// The page's services: presenting, timers, the pointer, boxes, menus and
// the edit box, all on the host's window.
class Win32Surface : public toolkit::CCWindowServices {
public:
    // Attaches itself and a fresh back buffer to the manager, then asks for a full redraw.
    Win32Surface(toolkit::CCPageManager& manager, Win32Host& host);
    ~Win32Surface() override;

    void Present(const toolkit::CCRect& rect) override;
    void StartTimer(uint32_t id, uint32_t ms) override;
    void StopTimer(uint32_t id) override;
    void ScheduleFadeStep(uint32_t ms) override;
    void CancelFadeStep() override;
    void SetCursor(int id) override;
    void HidePointer() override;
    void ShowPointer() override;
    void MovePointer(toolkit::CCPoint client) override;
    toolkit::CCPoint PointerPosition() const override;
    bool ShowMessageBox(toolkit::CCMessageBoxKind kind, const std::string& title, const std::string& text) override;
    int PopupMenu(const std::vector<toolkit::CCMenuItem>& items, toolkit::CCPoint client) override;
    void OpenEditBox(const toolkit::CCEditBoxPlacement& placement, toolkit::CCEditBoxClient* client) override;
    void CloseEditBox() override;
    bool EditBoxText(std::string& out) const override;

    // Paint, Timer, Mouse, Key and ApplyCursor are called from the host's Handle as the matching
    // window messages arrive.
    void Paint(HDC dc, const RECT& area);
    void Timer(UINT_PTR id);
    LRESULT Mouse(UINT message, WPARAM wParam, LPARAM lParam);
    bool Key(UINT message, WPARAM key);
    void ApplyCursor() const;
    // Called from EditBoxProc when Enter, Escape, Tab or a focus loss ends the edit box.
    void EditBoxEnded(toolkit::CCEditBoxEnd how);
    HWND EditBox() const { return m_editBox; }

    toolkit::CCPageManager& manager;
    // Timers started and not yet stopped. The destructor kills them, Timer ignores ticks for ids
    // missing here, and RunningTimer reports from it.
    std::map<uint32_t, uint32_t> running; // timer id -> interval
    // Device pixels per logical pixel, copied from the host when the surface is built.
    int scale = 1;

private:
    bool Dispatch(toolkit::CCMsg& msg) { return manager.Dispatch(msg); }
    HWND Window() const;
    // Repaints where the focus ring was and where it is now (device pixels).
    void SyncFocusRing();
    void PaintFocusRing(HDC dc) const;

    Win32Host& m_host;
    std::unique_ptr<toolkit::CCDrawContext> m_backBuffer;
    // Set when a control claimed a left press, or on a double click, so the matching button-up is
    // forwarded. An unclaimed press drags the window instead, and its release is swallowed.
    bool m_leftClaimed = false;
    bool m_pointerHidden = false;
    HCURSOR m_cursor = ::LoadCursorA(nullptr, IDC_ARROW);
    int m_cursorId = toolkit::kCursorArrow;
    HWND m_editBox = nullptr;
    HFONT m_editFont = nullptr;
    // The ring shows once the keyboard moved the focus, until a click.
    bool m_ringShown = false;
    // The ring's area in device pixels, empty when no ring shows. SyncFocusRing invalidates both
    // the old and the new area.
    RECT m_ringRect{};
    // Receives the edit box's end, and is cleared when the box closes.
    toolkit::CCEditBoxClient* m_editClient = nullptr;
};

class Win32Host : public HostWindow {
public:
    Win32Host(const HostWindowSetup& setup, HostWindowClient& client);
    ~Win32Host() override;

    // Positions and sizes in logical pixels, as the page's: the system's
    // device pixels divided by the scale.
    toolkit::CCRect Frame() const override
    {
        // The window's outer rectangle, turned into logical pixels.
        RECT r{};
        ::GetWindowRect(m_window, &r);
        return Logical(r);
    }
    // x and y are logical pixels. At scale 2, (100, 50) moves the window to device (200, 100);
    // size, z-order and activation are left alone.
    void MoveTo(int x, int y) override
    {
        ::SetWindowPos(m_window, nullptr, x * m_scale, y * m_scale, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The primary monitor's whole area and its work area, which leaves out space the system
    // reserves such as the taskbar, both in logical pixels.
    HostScreen PrimaryScreen() const override
    {
        RECT work{};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        const RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        return {Logical(screen), Logical(work)};
    }
    // At most one surface exists. A second call returns the existing one even when it is given a
    // different manager.
    toolkit::CCWindowServices* OpenSurface(toolkit::CCPageManager& manager) override
    {
        if (!m_surface)
            m_surface = std::make_unique<Win32Surface>(manager, *this);
        return m_surface.get();
    }
    // Destroying the surface kills its timers and detaches it from the manager.
    void CloseSurface() override { m_surface.reset(); }
    // This host has no SurfaceWindow, so it returns null.
    SurfaceWindow* Surface() const override { return nullptr; }
    // The key colour is set only when turning layering on; turning it off just drops
    // WS_EX_LAYERED. The whole client area is then invalidated so the next paint reflects the
    // change.
    void SetColourKey(bool on) override
    {
        LONG_PTR style = ::GetWindowLongPtrA(m_window, GWL_EXSTYLE);
        style = on ? (style | WS_EX_LAYERED) : (style & ~WS_EX_LAYERED);
        ::SetWindowLongPtrA(m_window, GWL_EXSTYLE, style);
        if (on)
            ::SetLayeredWindowAttributes(m_window, kKeyColour, 0, LWA_COLORKEY);
        ::InvalidateRect(m_window, nullptr, FALSE);
    }
    // UpdateWindow paints at once instead of waiting for the queue, and SetFocus routes keys to
    // this window.
    void Show() override
    {
        ::ShowWindow(m_window, SW_SHOW);
        ::UpdateWindow(m_window);
        ::SetFocus(m_window);
    }
    // A minimised window is restored before it is brought forward. Each call counts once in
    // m_raises, which Raises reports.
    void Raise() override
    {
        if (::IsIconic(m_window))
            ::SendMessageA(m_window, WM_SYSCOMMAND, SC_RESTORE, 0);
        ::SetForegroundWindow(m_window);
        ++m_raises;
    }
    bool IsShown() const override { return ::IsWindowVisible(m_window) != FALSE; }
    // WM_CLOSE travels through the posted-call path, so it is dropped if the host is gone by the
    // time the loop runs it. The HWND is captured by value, not through this.
    void PostClose() override
    {
        Post([window = m_window] { ::PostMessageA(window, WM_CLOSE, 0, 0); });
    }
    void Post(std::function<void()> fn) override
    {
        // handOver and takeOver bracket the pointer's trip through the message queue. If
        // PostMessageA fails, the call is taken back here and freed, so it is never run.
        auto* call = new PostedCall{m_alive, std::move(fn)};
        base::handOver(call);
        if (!::PostMessageA(loopWindow(), kRunPostedCall, 0, reinterpret_cast<LPARAM>(call))) {
            base::takeOver(call);
            delete call;
        }
    }
    // Once the first paint has happened, fn is posted at once. Before that it waits in
    // m_firstPainted, which WM_PAINT empties a single time.
    void WhenFirstPainted(std::function<void()> fn) override
    {
        if (m_painted)
            Post(std::move(fn));
        else
            m_firstPainted.push_back(std::move(fn));
    }
    // The interval of a running toolkit timer, or 0 when the timer is not running or there is no
    // surface.
    uint32_t RunningTimer(uint32_t id) const override
    {
        if (!m_surface)
            return 0;
        const auto it = m_surface->running.find(id);
        return it == m_surface->running.end() ? 0 : it->second;
    }
    int Raises() const override { return m_raises; }
    // Snapshots are not supported on this host, so this returns false.
    bool SaveSnapshot(const std::string&) const override { return false; }

    HWND Window() const { return m_window; }
    int Scale() const { return m_scale; }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Integer division truncates: at scale 2, device 101 becomes logical 50.
    toolkit::CCRect Logical(const RECT& r) const
    {
        return {r.left / m_scale, r.top / m_scale, r.right / m_scale, r.bottom / m_scale};
    }

    HostWindowClient& m_client;
    HWND m_window = nullptr;
    int m_scale = 1;
    std::unique_ptr<Win32Surface> m_surface;
    // Shared with every PostedCall and with the held close request. The destructor sets it false,
    // so those that run afterwards do nothing.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    // Set by the first WM_PAINT that finds a surface.
    bool m_painted = false;
    std::vector<std::function<void()>> m_firstPainted;
    int m_raises = 0;
};

// --- the surface -----------------------------------------------------------

Win32Surface::Win32Surface(toolkit::CCPageManager& pageManager, Win32Host& host)
    : manager(pageManager), scale(host.Scale()), m_host(host)
{
    // The buffer matches the page's size in logical pixels and is built at the host's scale.
    m_backBuffer = std::make_unique<toolkit::CCDrawContext>(manager.rect.Width(), manager.rect.Height(), scale);
    // Window and buffer are both attached before RedrawAll, so the full redraw finds this surface
    // and buffer in place.
    manager.SetWindow(this);
    manager.SetBackBuffer(m_backBuffer.get());
    manager.RedrawAll();
}

Win32Surface::~Win32Surface()
{
    // Forget gets the same pointer that Timer passes to RunOrHoldTick as its key.
    ModalGate::Forget(this);
    CloseEditBox();
    // SetTimer timers belong to the host's window, which outlives the surface, so each running
    // timer and the fade timer are killed here.
    for (const auto& [id, ms] : running)
        ::KillTimer(Window(), id);
    ::KillTimer(Window(), kFadeTimer);
    // The manager is detached only if it still points at this surface and buffer, so a newer
    // window or buffer set since is left in place.
    if (manager.Window() == this)
        manager.SetWindow(nullptr);
    if (manager.BackBuffer() == m_backBuffer.get())
        manager.SetBackBuffer(nullptr);
}

HWND Win32Surface::Window() const
{
    return m_host.Window();
}

// Converts the logical rectangle to device pixels and only invalidates it; the copy to the screen
// happens in WM_PAINT. At scale 2, (10,10,20,20) becomes (20,20,40,40). The ring is synced too,
// since a redraw can follow a focus change.
void Win32Surface::Present(const toolkit::CCRect& r)
{
    RECT area{r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
    ::InvalidateRect(Window(), &area, FALSE);
    SyncFocusRing();
}

// The ring's area is empty unless the ring is shown and the focused control is visible. For a
// focus rectangle of (10,10,50,30) at scale 2 it becomes (12,12,108,68).
void Win32Surface::SyncFocusRing()
{
    RECT now{};
    const toolkit::CCPageObject* focus = manager.keyFocus;
    if (m_ringShown && focus && focus->IsShownAndVisible()) {
        const toolkit::CCRect& r = focus->rect;
        now = {(r.left - kRingSpan) * scale, (r.top - kRingSpan) * scale, (r.right + kRingSpan) * scale,
               (r.bottom + kRingSpan) * scale};
    }
    // An unchanged area repaints nothing. Otherwise the old area is invalidated so the page covers
    // the old ring, and the new area so the ring is drawn there.
    if (::EqualRect(&now, &m_ringRect))
        return;
    ::InvalidateRect(Window(), &m_ringRect, FALSE);
    m_ringRect = now;
    ::InvalidateRect(Window(), &m_ringRect, FALSE);
}

// Draws two nested frames over the page: a dark outer one, 1 × scale wide, then a bright one, 2 ×
// scale wide, inset by the outer width. The last 1 × scale next to the control stays page pixels,
// which is the gap.
void Win32Surface::PaintFocusRing(HDC dc) const
{
    if (::IsRectEmpty(&m_ringRect))
        return;
    const auto frame = [dc](RECT outer, int width, COLORREF colour) {
        HBRUSH brush = ::CreateSolidBrush(colour);
        // The top and bottom strips span the full width. The left and right strips fit between
        // them, so no corner is filled twice.
        const RECT sides[] = {{outer.left, outer.top, outer.right, outer.top + width},
                              {outer.left, outer.bottom - width, outer.right, outer.bottom},
                              {outer.left, outer.top + width, outer.left + width, outer.bottom - width},
                              {outer.right - width, outer.top + width, outer.right, outer.bottom - width}};
        for (const RECT& side : sides)
            ::FillRect(dc, &side, brush);
        ::DeleteObject(brush);
    };
    RECT outer = m_ringRect;
    frame(outer, kRingOuter * scale, kRingDark);
    ::InflateRect(&outer, -kRingOuter * scale, -kRingOuter * scale);
    frame(outer, kRingInner * scale, kRingBright);
}

void Win32Surface::Paint(HDC dc, const RECT& area)
{
    toolkit::PixelBuffer* pixels = m_backBuffer->Target();
    if (!pixels)
        return;
    // Premultiplied ARGB words are the DIB's BGRA bytes; top-down rows.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    // biWidth is the stride, so each DIB row lines up with a buffer row. Columns past Width are
    // never copied, because right is clamped below.
    info.bmiHeader.biWidth = pixels->Stride();
    // A negative height makes the DIB top-down, matching the buffer's row order.
    info.bmiHeader.biHeight = -pixels->Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The update area is clipped to the buffer. An area reaching x 900 on an 800-wide buffer
    // copies up to 800.
    const int left = std::max<LONG>(area.left, 0), top = std::max<LONG>(area.top, 0);
    const int right = std::min<LONG>(area.right, pixels->Width()),
              bottom = std::min<LONG>(area.bottom, pixels->Height());
    // If nothing is left after clipping, nothing is drawn. Otherwise SetDIBitsToDevice measures
    // its source y from the DIB's bottom edge even for top-down rows, so Height − bottom selects
    // the rows from top down. With height 400, top 100 and bottom 150, that value is 250.
    if (right <= left || bottom <= top)
        return;
    ::SetDIBitsToDevice(dc, left, top, static_cast<DWORD>(right - left), static_cast<DWORD>(bottom - top), left,
                        pixels->Height() - bottom, 0, static_cast<UINT>(pixels->Height()), pixels->Data(), &info,
                        DIB_RGB_COLORS);
    // The ring is drawn after the bitmap so it lies on top.
    PaintFocusRing(dc);
}

// SetTimer with an existing id replaces that timer, and the map entry is overwritten, so
// restarting a timer changes its interval.
void Win32Surface::StartTimer(uint32_t id, uint32_t ms)
{
    ::SetTimer(Window(), id, ms, nullptr);
    running[id] = ms;
}

void Win32Surface::StopTimer(uint32_t id)
{
    // Only timers in the map are killed; stopping an unknown id does nothing.
    if (running.erase(id))
        ::KillTimer(Window(), id);
}

// The fade timer is killed on its first tick in Timer, so each schedule gives exactly one step.
void Win32Surface::ScheduleFadeStep(uint32_t ms)
{
    ::SetTimer(Window(), kFadeTimer, ms, nullptr);
}

void Win32Surface::CancelFadeStep()
{
    ::KillTimer(Window(), kFadeTimer);
}

void Win32Surface::Timer(UINT_PTR id)
{
    // The fade timer is never in running, so it is checked first.
    if (id == kFadeTimer) {
        ::KillTimer(Window(), kFadeTimer);
        ModalGate::RunOrHoldTick(this, static_cast<uint32_t>(kFadeTimer), [this] { manager.RunFadeStep(); });
        return;
    }
    const auto toolkitId = static_cast<uint32_t>(id);
    // A WM_TIMER already queued for a timer that StopTimer has since removed is ignored.
    if (!running.count(toolkitId))
        return;
    // Ids below kFirstRepeatingTimer are one-shot. They are stopped before the tick runs, so a
    // handler can start them again.
    if (toolkitId < toolkit::kFirstRepeatingTimer)
        StopTimer(toolkitId); // one-shot
    // The tick either runs now or is held by the gate, keyed by this surface and the toolkit id.
    ModalGate::RunOrHoldTick(this, toolkitId, [this, toolkitId] {
        toolkit::CCMsg msg(toolkit::kMsgTimer, static_cast<int32_t>(toolkitId));
        Dispatch(msg);
    });
}

LRESULT Win32Surface::Mouse(UINT message, WPARAM wParam, LPARAM lParam)
{
    // GET_X_LPARAM keeps the sign, so positions left of or above the origin stay negative.
    POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (message == WM_MOUSEWHEEL) // wheel positions come in screen coordinates
        ::ScreenToClient(Window(), &screen);
    POINT client = screen;
    // Mouse messages give client coordinates, so the screen position is worked out again. For the
    // wheel, this returns the original screen point.
    POINT onScreen = client;
    ::ClientToScreen(Window(), &onScreen);
    toolkit::CCMouseMsg msg;
    // floor rather than truncation: at scale 2, device x 5 gives 2 and x −1 gives −1, where
    // truncation would give 0.
    msg.x = static_cast<int32_t>(std::floor(client.x / static_cast<double>(scale)));
    msg.y = static_cast<int32_t>(std::floor(client.y / static_cast<double>(scale)));
    msg.screenX = onScreen.x;
    msg.screenY = onScreen.y;
    const WORD keys = message == WM_MOUSEWHEEL ? GET_KEYSTATE_WPARAM(wParam) : LOWORD(wParam);
    msg.shift = (keys & MK_SHIFT) ? 1 : 0;
    msg.control = (keys & MK_CONTROL) ? 1 : 0;
    switch (message) {
    // The window takes focus, then the page is asked whether any control wants the press.
    case WM_LBUTTONDOWN:
        ::SetFocus(Window());
        msg.type = toolkit::kMsgPressQuery;
        // A true result means a control claimed the press; msg.sender is then read as that
        // control.
        if (Dispatch(msg)) {
            m_leftClaimed = true;
            // Tab goes on from the control clicked; the ring waits for a key.
            m_ringShown = false;
            if (toolkit::IsKeyboardControl(msg.sender))
                toolkit::SetKeyboardFocus(manager, msg.sender);
            SyncFocusRing();
            ::SetCapture(Window());
            toolkit::CCMouseMsg down = msg;
            down.type = toolkit::kMsgLeftDown;
            // The real down message goes out without the sender the query filled in.
            down.sender = nullptr;
            Dispatch(down);
        } else {
            // Nobody wants the press: it moves the window.
            m_leftClaimed = false;
            ::ReleaseCapture();
            ::SendMessageA(Window(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
        }
        // Every left press ends here, so the shared dispatch below never sees one.
        return 0;
    case WM_LBUTTONUP:
        ::ReleaseCapture();
        // An unclaimed press started a window drag, so its release is not forwarded.
        if (!m_leftClaimed)
            return 0;
        m_leftClaimed = false;
        msg.type = toolkit::kMsgLeftUp;
        break;
    // A double click counts as claimed, so the button-up that follows it is forwarded. The class's
    // CS_DBLCLKS is what makes these messages arrive.
    case WM_LBUTTONDBLCLK:
        m_leftClaimed = true;
        msg.type = toolkit::kMsgLeftDoubleClick;
        break;
    case WM_RBUTTONDOWN:
        msg.type = toolkit::kMsgRightDown;
        break;
    case WM_RBUTTONUP:
        msg.type = toolkit::kMsgRightUp;
        break;
    case WM_RBUTTONDBLCLK:
        msg.type = toolkit::kMsgRightDoubleClick;
        break;
    case WM_MOUSEMOVE:
        msg.type = toolkit::kMsgMouseMove;
        break;
    case WM_MOUSEWHEEL:
        msg.type = toolkit::kMsgWheel;
        // param2 carries the raw wheel delta, a multiple of WHEEL_DELTA (120) per notch on a
        // standard wheel.
        msg.param2 = GET_WHEEL_DELTA_WPARAM(wParam);
        break;
    default:
        // Any other message reaching here is not forwarded.
        return 0;
    }
    Dispatch(msg);
    return 0;
}

// The toolkit's key codes are the system's virtual keys.
bool Win32Surface::Key(UINT message, WPARAM key)
{
    // Key-ups always go to the page.
    if (message == WM_KEYUP) {
        toolkit::CCMsg msg(toolkit::kMsgKeyUp, static_cast<int32_t>(key));
        Dispatch(msg);
        return true;
    }
    // GetKeyState is negative while Shift is held, so Tab moves focus forward and Shift+Tab moves
    // it back.
    if (key == VK_TAB) {
        {
            // The page lock is held only around the focus change and is released before the ring
            // is synced.
            toolkit::CCPageLock lock(manager);
            toolkit::MoveKeyboardFocus(manager, ::GetKeyState(VK_SHIFT) >= 0);
        }
        m_ringShown = true;
        SyncFocusRing();
        return true;
    }
    bool used = false;
    {
        toolkit::CCPageLock lock(manager);
        // Keyboard handling for the focused control goes first. A key it does not use is sent to
        // the page as a plain key-down.
        used = toolkit::HandleKeyboardKey(manager, static_cast<int32_t>(key));
    }
    if (used) {
        m_ringShown = true;
        SyncFocusRing();
    } else {
        toolkit::CCMsg msg(toolkit::kMsgKeyDown, static_cast<int32_t>(key));
        Dispatch(msg);
    }
    // Always true, so Handle never passes WM_KEYDOWN or WM_KEYUP on to DefWindowProc.
    return true;
}

// Maps the toolkit's cursor ids to system shapes; any other id gets the arrow.
void Win32Surface::SetCursor(int id)
{
    LPCSTR shape = IDC_ARROW;
    switch (id) {
    case toolkit::kCursorResizeLeftRight:
        shape = IDC_SIZEWE;
        break;
    case toolkit::kCursorResizeUpDown:
        shape = IDC_SIZENS;
        break;
    case toolkit::kCursorHand:
        shape = IDC_HAND;
        break;
    default:
        break; // the program's own picture: the arrow stands in for it
    }
    m_cursorId = id;
    m_cursor = ::LoadCursorA(nullptr, shape);
    ApplyCursor();
}

// WM_SETCURSOR calls this over the client area, so the chosen shape holds as the pointer moves. A
// null cursor hides it.
void Win32Surface::ApplyCursor() const
{
    ::SetCursor(m_pointerHidden ? nullptr : m_cursor);
}

void Win32Surface::HidePointer()
{
    m_pointerHidden = true;
    ApplyCursor();
}

void Win32Surface::ShowPointer()
{
    m_pointerHidden = false;
    ApplyCursor();
}

// Logical to device, then client to screen: at scale 2, client (10, 5) is device (20, 10) in the
// window.
void Win32Surface::MovePointer(toolkit::CCPoint client)
{
    POINT p{client.x * scale, client.y * scale};
    ::ClientToScreen(Window(), &p);
    ::SetCursorPos(p.x, p.y);
}

toolkit::CCPoint Win32Surface::PointerPosition() const
{
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(Window(), &p);
    // Division truncates toward zero: at scale 2, device 7 gives 3.
    return {p.x / scale, p.y / scale};
}

// Returns true only for OK or Yes; Cancel and No give false.
bool Win32Surface::ShowMessageBox(toolkit::CCMessageBoxKind kind, const std::string& title, const std::string& text)
{
    using Kind = toolkit::CCMessageBoxKind;
    UINT style = MB_OK | MB_ICONINFORMATION;
    switch (kind) {
    case Kind::Warning:
        style = MB_OKCANCEL | MB_ICONWARNING;
        break;
    case Kind::Question:
        style = MB_YESNO | MB_ICONQUESTION;
        break;
    case Kind::Error:
        style = MB_OK | MB_ICONERROR;
        break;
    case Kind::Info:
        break;
    }
    // The scope lasts while MessageBoxA's modal loop runs.
    ModalGate::Scope nothingRunsInside;
    const int answer = ::MessageBoxA(Window(), text.c_str(), title.c_str(), style);
    return answer == IDOK || answer == IDYES;
}

namespace {

// Menu command ids are positions in `ids` plus one (0 means nothing chosen).
HMENU BuildMenu(const std::vector<toolkit::CCMenuItem>& items, std::vector<int>& ids)
{
    // Every command item gets its position in ids plus one as its command, so 0 stays free for
    // "nothing chosen".
    HMENU menu = ::CreatePopupMenu();
    for (const toolkit::CCMenuItem& item : items) {
        if (item.separator) {
            ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else if (!item.children.empty()) {
            ::AppendMenuA(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(BuildMenu(item.children, ids)),
                          item.text.c_str());
        } else {
            // Items A (id 7), a separator, then B (id 3) give commands 1 and 2, with ids {7, 3}.
            ids.push_back(item.id);
            UINT flags = MF_STRING | (item.checked ? MF_CHECKED : 0) | (item.enabled ? 0 : MF_GRAYED);
            ::AppendMenuA(menu, flags, ids.size(), item.text.c_str());
        }
    }
    return menu;
}

} // namespace

// TPM_RETURNCMD returns the chosen command instead of posting WM_COMMAND, and it returns 0 if the
// menu is dismissed. DestroyMenu also frees the submenus.
int Win32Surface::PopupMenu(const std::vector<toolkit::CCMenuItem>& items, toolkit::CCPoint client)
{
    std::vector<int> ids;
    HMENU menu = BuildMenu(items, ids);
    POINT p{client.x * scale, client.y * scale};
    ::ClientToScreen(Window(), &p);
    ModalGate::Scope nothingRunsInside;
    const UINT chosen = ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN, p.x, p.y, 0,
                                         Window(), nullptr);
    ::DestroyMenu(menu);
    // With ids {7, 3}, command 2 maps to 3, and 0 maps to −1.
    return chosen >= 1 && chosen <= ids.size() ? ids[chosen - 1] : -1;
}

namespace {

// The edit class's own procedure, saved when a box is subclassed; every box hands it the messages
// it does not take.
WNDPROC gEditProc = nullptr;

// Enter, Escape and Tab end the edit box as its owner expects; the rest is
// the system's edit control.
LRESULT CALLBACK EditBoxProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    // GWLP_USERDATA holds the surface. CloseEditBox zeroes it first, so messages during
    // destruction skip the ending callbacks.
    auto* surface = reinterpret_cast<Win32Surface*>(::GetWindowLongPtrA(edit, GWLP_USERDATA));
    if (surface && message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        surface->EditBoxEnded(wParam == VK_RETURN ? toolkit::CCEditBoxEnd::Enter : toolkit::CCEditBoxEnd::Escape);
        return 0;
    }
    // Tab ends the box as a focus loss, then moves keyboard focus exactly as a Tab pressed on the
    // page would.
    if (surface && message == WM_KEYDOWN && wParam == VK_TAB) {
        surface->EditBoxEnded(toolkit::CCEditBoxEnd::FocusLost);
        surface->Key(WM_KEYDOWN, VK_TAB);
        return 0;
    }
    // The WM_CHAR that follows Enter (13), Escape (27) or Tab is swallowed, even with no surface
    // attached.
    if (message == WM_CHAR && (wParam == '\r' || wParam == 27 || wParam == '\t'))
        return 0; // no beep
    // A focus loss reports FocusLost and is still passed on to the edit control.
    if (surface && message == WM_KILLFOCUS)
        surface->EditBoxEnded(toolkit::CCEditBoxEnd::FocusLost);
    return ::CallWindowProcA(gEditProc, edit, message, wParam, lParam);
}

} // namespace

void Win32Surface::OpenEditBox(const toolkit::CCEditBoxPlacement& placement, toolkit::CCEditBoxClient* client)
{
    // Any open box is closed first, so there is at most one.
    CloseEditBox();
    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
    style |= placement.password ? ES_PASSWORD : 0;
    // Alignment 1 is right, 2 is centre, and anything else is left.
    style |= placement.alignment == 1 ? ES_RIGHT : placement.alignment == 2 ? ES_CENTER : ES_LEFT;
    const toolkit::CCRect& r = placement.rect;
    // Logical size is at least 16 × 17, then scaled to device pixels.
    m_editBox = ::CreateWindowExA(0, "EDIT", placement.text.c_str(), style, r.left * scale, r.top * scale,
                                  std::max(r.Width(), 16) * scale, std::max(r.Height(), 17) * scale, Window(),
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditBoxId)),
                                  ::GetModuleHandleA(nullptr), nullptr);
    if (!m_editBox)
        return;
    // A negative height asks for that character height in pixels, at least 1, scaled to device
    // pixels.
    m_editFont = ::CreateFontA(-std::max(1, placement.style.pixelHeight) * scale, 0, 0, 0,
                               placement.style.bold ? FW_BOLD : FW_NORMAL, placement.style.italic, FALSE, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                               DEFAULT_PITCH, placement.style.face.c_str());
    ::SendMessageA(m_editBox, WM_SETFONT, reinterpret_cast<WPARAM>(m_editFont), TRUE);
    ::SendMessageA(m_editBox, EM_LIMITTEXT, static_cast<WPARAM>(std::max(placement.maxLength, 0)), 0);
    ::SendMessageA(m_editBox, EM_SETSEL, 0, -1);
    ::SetWindowLongPtrA(m_editBox, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Subclassed after GWLP_USERDATA is set, so EditBoxProc finds the surface from its first
    // message.
    gEditProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(m_editBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditBoxProc)));
    m_editClient = client;
    ::SetFocus(m_editBox);
}

// Reads the current text and hands it to the client. It does nothing without a client or a box,
// and it does not close the box itself.
void Win32Surface::EditBoxEnded(toolkit::CCEditBoxEnd how)
{
    toolkit::CCEditBoxClient* client = m_editClient;
    std::string text;
    if (!client || !EditBoxText(text))
        return;
    client->OnEditBoxEnd(how, text);
}

void Win32Surface::CloseEditBox()
{
    if (!m_editBox)
        return;
    // m_editBox is cleared first, so a call that comes back in during destruction returns early.
    HWND box = std::exchange(m_editBox, nullptr);
    m_editClient = nullptr;
    ::SetWindowLongPtrA(box, GWLP_USERDATA, 0);
    ::DestroyWindow(box);
    ::DeleteObject(m_editFont);
    m_editFont = nullptr;
    ::SetFocus(Window());
}

bool Win32Surface::EditBoxText(std::string& out) const
{
    if (!m_editBox)
        return false;
    // The buffer has room for the terminating NUL, then is cut to the length: "abc" uses a buffer
    // of 4 and yields 3 chars.
    const int length = ::GetWindowTextLengthA(m_editBox);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    ::GetWindowTextA(m_editBox, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    out = std::move(text);
    return true;
}

// --- the host ----------------------------------------------------------------

Win32Host::Win32Host(const HostWindowSetup& setup, HostWindowClient& client)
    : m_client(client), m_scale(EventLoop::LargestScreenScale())
{
    // The default name is used when the setup leaves className empty.
    const std::string className = setup.className.empty() ? kDefaultClass : setup.className;
    WNDCLASSA windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    // A second registration of the same class name fails, and the return value is ignored, so the
    // existing class stays in use.
    windowClass.lpszClassName = className.c_str();
    ::RegisterClassA(&windowClass);
    // A popup with a minimise box has no caption or frame. Its size is the logical size times the
    // scale, and this is passed through so WindowProc can bind the window to its host.
    m_window = ::CreateWindowExA(WS_EX_APPWINDOW, className.c_str(), setup.title.c_str(), WS_POPUP | WS_MINIMIZEBOX,
                                 CW_USEDEFAULT, CW_USEDEFAULT, setup.width * m_scale, setup.height * m_scale, nullptr,
                                 nullptr, windowClass.hInstance, this);
}

Win32Host::~Win32Host()
{
    // alive goes false first, so posted calls and a held close request for this host turn into
    // no-ops.
    m_alive->store(false);
    ModalGate::Forget(this);
    // The surface goes before the window, because its destructor still kills timers on that
    // window.
    m_surface.reset();
    ::SetWindowLongPtrA(m_window, GWLP_USERDATA, 0);
    ::DestroyWindow(m_window);
}

// On WM_NCCREATE the host pointer and m_window are stored before CreateWindowExA returns. Messages
// sent during creation therefore reach Handle with m_window set, and any that come earlier go to
// DefWindowProcA.
LRESULT CALLBACK Win32Host::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<Win32Host*>(create->lpCreateParams)->m_window = window;
    }
    auto* host = reinterpret_cast<Win32Host*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!host)
        return ::DefWindowProcA(window, message, wParam, lParam);
    return host->Handle(message, wParam, lParam);
}

LRESULT Win32Host::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(m_window, &paint);
        if (m_surface)
            m_surface->Paint(dc, paint.rcPaint);
        ::EndPaint(m_window, &paint);
        // The first paint that finds a surface runs the queued callbacks once. m_painted is set
        // first, so a callback that calls WhenFirstPainted posts its function instead of queueing
        // it.
        if (!m_painted && m_surface) {
            m_painted = true;
            for (auto& fn : std::exchange(m_firstPainted, {}))
                fn();
        }
        return 0;
    }
    case WM_ERASEBKGND:
        // Nonzero tells the system the background is handled, so it is not erased before WM_PAINT.
        return 1; // the page covers everything
    case WM_TIMER:
        if (m_surface)
            m_surface->Timer(wParam);
        return 0;
    case WM_SETCURSOR:
        // Only the client area uses the page's cursor; other areas get the default handling.
        if (m_surface && LOWORD(lParam) == HTCLIENT) {
            m_surface->ApplyCursor();
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL:
        if (m_surface)
            return m_surface->Mouse(message, wParam, lParam);
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (m_surface && m_surface->Key(message, wParam))
            return 0;
        break;
    case WM_GETDLGCODE:
        // Asks for every key, Tab and Enter included, when the window sits where dialog key
        // handling applies.
        return DLGC_WANTALLKEYS;
    case WM_CLOSE:
        // A close while a box is open waits until it is answered.
        ModalGate::RunOrHold([alive = m_alive, this] {
            // this is used only after alive confirms the host still exists.
            if (alive->load())
                m_client.OnCloseRequest();
        });
        return 0;
    default:
        break;
    }
    return ::DefWindowProcA(m_window, message, wParam, lParam);
}

} // namespace

// Takes ownership of the pointer from the message. The lambda keeps alive and fn, and the
// PostedCall itself is freed when this function returns; fn runs only while its host is alive.
void runPostedCall(LPARAM lParam)
{
    auto* call = reinterpret_cast<PostedCall*>(lParam);
    base::takeOver(call);
    std::unique_ptr<PostedCall> owned(call);
    ModalGate::RunOrHold([alive = std::move(owned->alive), fn = std::move(owned->fn)] {
        if (alive->load())
            fn();
    });
}

// Windows builds of HostWindow::Create give a Win32Host.
std::unique_ptr<HostWindow> HostWindow::Create(const HostWindowSetup& setup, HostWindowClient& client)
{
    return std::make_unique<Win32Host>(setup, client);
}

} // namespace platform::gui
