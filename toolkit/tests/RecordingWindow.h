#pragma once
// Stand-ins for the platform: a window that records what the toolkit asks
// of it, a painter that records lines and text, and a loader of pictures
// made in memory. They let the toolkit run with no display.
#include "toolkit/CCBitmap.h"
#include "toolkit/CCDecodedImage.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCVectorPainter.h"
#include "toolkit/CCWindowServices.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace toolkit::testing {

struct RecordingWindow : CCWindowServices {
    struct Box {
        CCMessageBoxKind kind;
        std::string title, text;
    };
    std::vector<CCRect> presents;
    std::vector<std::pair<uint32_t, uint32_t>> timerStarts; // id, ms
    std::vector<uint32_t> timerStops;
    std::vector<int64_t> fadeRequests; // ms, -1 = cancelled
    std::vector<int> cursors;
    int hides = 0, shows = 0;
    std::vector<CCPoint> pointerMoves;
    CCPoint pointer{};
    std::vector<Box> boxes;
    std::deque<bool> answers; // box answers; none left: false
    std::vector<std::string> menus;
    std::vector<CCMenuItem> lastMenu; // the last pop-up's items, whole
    CCPoint lastMenuAt{};
    int menuAnswer = -1;
    CCEditBoxClient* editClient = nullptr;
    CCEditBoxPlacement editPlacement;
    int editCloses = 0;
    std::string editText; // what the open box holds

    bool FadeScheduled() const { return !fadeRequests.empty() && fadeRequests.back() >= 0; }

    void Present(const CCRect& r) override { presents.push_back(r); }
    void StartTimer(uint32_t id, uint32_t ms) override { timerStarts.emplace_back(id, ms); }
    void StopTimer(uint32_t id) override { timerStops.push_back(id); }
    void ScheduleFadeStep(uint32_t ms) override { fadeRequests.push_back(ms); }
    void CancelFadeStep() override { fadeRequests.push_back(-1); }
    void SetCursor(int id) override { cursors.push_back(id); }
    void HidePointer() override { ++hides; }
    void ShowPointer() override { ++shows; }
    void MovePointer(CCPoint p) override
    {
        pointerMoves.push_back(p);
        pointer = p;
    }
    CCPoint PointerPosition() const override { return pointer; }
    bool ShowMessageBox(CCMessageBoxKind kind, const std::string& title, const std::string& text) override
    {
        boxes.push_back({kind, title, text});
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    int PopupMenu(const std::vector<CCMenuItem>& items, CCPoint at) override
    {
        lastMenu = items;
        lastMenuAt = at;
        for (const auto& i : items)
            menus.push_back(i.text);
        return menuAnswer;
    }
    void OpenEditBox(const CCEditBoxPlacement& placement, CCEditBoxClient* client) override
    {
        editPlacement = placement;
        editClient = client;
        editText = placement.text;
    }
    void CloseEditBox() override
    {
        ++editCloses;
        editClient = nullptr;
    }
    bool EditBoxText(std::string& out) const override
    {
        if (!editClient)
            return false;
        out = editText;
        return true;
    }
};

struct RecordingPainter : CCVectorPainter {
    struct Call {
        std::string what; // "polyline", "curve", "text", "stretch"
        int points = 0;
        bool antialias = false;
        std::string text;
        CCRect clip;
        uint8_t alpha = 0;
        int scale = 0;
        CCRectF layout{};
        int align = 0;
        CCColour colour{};
        CCTextStyle style{};
    };
    std::vector<Call> calls;

    void DrawPolyline(CCDrawContext& ctx, const CCPointF*, int count, const CCPen&, bool aa) override
    {
        calls.push_back({"polyline", count, aa, {}, ctx.clip, ctx.alpha, ctx.Scale()});
    }
    void DrawCurve(CCDrawContext& ctx, const CCPointF*, int count, float, const CCPen&, bool aa) override
    {
        calls.push_back({"curve", count, aa, {}, ctx.clip, ctx.alpha, ctx.Scale()});
    }
    void DrawText(CCDrawContext& ctx, const CCTextStyle& style, std::string_view text, const CCRectF& layout,
                  CCColour colour, int align) override
    {
        calls.push_back(
            {"text", 0, true, std::string(text), ctx.clip, ctx.alpha, ctx.Scale(), layout, align, colour, style});
    }
    // The texts drawn, in order.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const Call& c : calls)
            if (c.what == "text")
                out.push_back(c.text);
        return out;
    }
    int TextWidth(const CCTextStyle& style, std::string_view text) override
    {
        return static_cast<int>(text.size()) * style.pixelHeight / 2;
    }
    void SmoothStretch(CCDrawContext& ctx, const PixelBuffer&, int, const CCRect&, const CCRect&, uint8_t) override
    {
        calls.push_back({"stretch", 0, true, {}, ctx.clip, ctx.alpha, ctx.Scale()});
    }
};

// Pictures by resource id, made in memory.
struct MemoryLoader : CCBitmapLoader {
    std::map<std::pair<uint32_t, int>, CCDecodedImage> images;
    int loads = 0;

    void Put(uint32_t id, int scale, CCDecodedImage image) { images[{id, scale}] = std::move(image); }
    bool LoadResource(uint32_t id, int scale, CCDecodedImage& out) override
    {
        auto it = images.find({id, scale});
        if (it == images.end())
            return false;
        ++loads;
        out = it->second;
        return true;
    }
    // Image files held in memory; without a decoder nothing decodes.
    std::function<bool(const uint8_t*, size_t, CCDecodedImage&)> decoder;
    bool Decode(const uint8_t* data, size_t size, CCDecodedImage& out) override
    {
        return decoder && decoder(data, size, out);
    }
};

// A picture of one straight colour.
CCDecodedImage SolidImage(int width, int height, uint32_t argb, bool hasAlpha = true);

// Starts the toolkit with the recording painter and memory loader for the
// life of a test, and gives it a manager on a recording window with a back
// buffer of its size.
class ToolkitFixture {
public:
    explicit ToolkitFixture(int width = 64, int height = 48, int scale = 1);
    ~ToolkitFixture();

    uint32_t Pixel(int x, int y) const { return ctx->Target()->At(x, y); }
    // Fires the pending fade step as the window would.
    bool RunFade();

    MemoryLoader loader;
    RecordingPainter painter;
    RecordingWindow window;
    std::unique_ptr<CCPageManager> manager;
    std::unique_ptr<CCDrawContext> ctx;
};

} // namespace toolkit::testing
