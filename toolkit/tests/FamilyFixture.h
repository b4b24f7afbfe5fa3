#pragma once
// A page on a recording window with strips whose frames are each one flat
// colour, so that the frame a control shows can be read back from the back
// buffer, and helpers for the messages the window sends.
#include "toolkit/CCImageStrip.h"
#include "toolkit/tests/ControlProbes.h"
#include "toolkit/tests/RecordingWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace toolkit::testing {

// Frame colours, 0xAARRGGBB: blue, green, red, grey, then yellow.
constexpr uint32_t kFrameColour[5] = {0xFF0000C0u, 0xFF00C000u, 0xFFC00000u, 0xFF808080u, 0xFFC0C000u};

inline CCDecodedImage FlatFrames(int frameWidth, int height, int frames)
{
    CCDecodedImage image;
    image.width = frameWidth * frames;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels[static_cast<size_t>(y) * image.width + x] = kFrameColour[(x / frameWidth) % 5];
    return image;
}

using Changes = std::vector<std::pair<int32_t, int32_t>>;

struct FamilyFixture : ::testing::Test {
    ToolkitFixture f{240, 120};
    MessageLog* page = nullptr;

    void SetUp() override
    {
        f.loader.Put(206, 1, FlatFrames(30, 30, 3));  // three-frame buttons
        f.loader.Put(5000, 1, FlatFrames(10, 10, 2)); // two-frame choices, LEDs
        page = new MessageLog({0, 0, 240, 120});
        page->takes = false; // timer ticks and parameter values travel on to the controls
        f.manager->AddChild(page);
    }
    template <class T>
    T* Add(T* control)
    {
        page->AddChild(control);
        control->Sync();
        return control;
    }
    // The colour index the back buffer shows at a point (-1: none of them).
    int FrameAt(int x, int y)
    {
        f.manager->RedrawAll();
        const uint32_t p = f.Pixel(x, y);
        for (int i = 0; i < 5; ++i)
            if (p == kFrameColour[i])
                return i;
        return -1;
    }
    bool Tick(uint32_t timerId)
    {
        CCMsg tick(kMsgTimer, static_cast<int32_t>(timerId));
        return f.manager->Dispatch(tick);
    }
    void Wheel(int x, int y, int delta)
    {
        CCMouseMsg wheel(kMsgWheel, x, y);
        wheel.param2 = delta;
        f.manager->Dispatch(wheel);
    }
    bool TimerStarted(uint32_t id, uint32_t ms) const
    {
        for (const auto& [i, m] : f.window.timerStarts)
            if (i == id && m == ms)
                return true;
        return false;
    }
    bool TimerStopped(uint32_t id) const
    {
        for (uint32_t i : f.window.timerStops)
            if (i == id)
                return true;
        return false;
    }
};

} // namespace toolkit::testing
