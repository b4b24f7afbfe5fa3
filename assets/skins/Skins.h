#pragma once
// The skins of Tunedeck and Flashwell, built into the programs: PNG pictures
// looked up by resource id and device scale. A strip's frames lie side by
// side, frame 0 at the left; a scale-2 picture is exactly twice the size of
// its scale-1 picture. Page backgrounds are opaque, magenta (255, 0, 255)
// where the window is transparent; every other picture has an alpha channel.
// Tunedeck links qz_skins_tunedeck, Flashwell qz_skins_flashwell.
#include <cstdint>
#include <span>

namespace skins {

// The PNG bytes of Tunedeck's picture `id` at device scale `scale` (1 or 2);
// empty when there is none.
std::span<const std::uint8_t> tunedeck(std::uint32_t id, int scale);
// The same for Flashwell's pictures.
std::span<const std::uint8_t> flashwell(std::uint32_t id, int scale);

// A picture decoded when the program was built: rows top first, each pixel
// straight (not premultiplied) 0xAARRGGBB, exactly what decoding its PNG
// file gives. Null `data` when there is none.
struct Pixels {
    const std::uint32_t* data = nullptr;
    int width = 0;
    int height = 0;
    bool hasAlpha = true;
};
// Tunedeck's and Flashwell's pictures as pixels (libraries
// qz_skin_pixels_tunedeck and qz_skin_pixels_flashwell): copying them is
// all a program does for its skins while it starts.
Pixels tunedeckPixels(std::uint32_t id, int scale);
Pixels flashwellPixels(std::uint32_t id, int scale);

// The toolkit's own pictures of the controls neither program uses (library
// qz_skins_toolkit), by the ids below; the toolkit gallery shows them.
std::span<const std::uint8_t> toolkitControls(std::uint32_t id, int scale);
Pixels toolkitControlsPixels(std::uint32_t id, int scale);

namespace toolkit_ids {
inline constexpr std::uint32_t kSimpleButton = 600;   // 2 frames: off, on
inline constexpr std::uint32_t kFlashingButton = 601; // 3 frames: lit, dark, pressed
inline constexpr std::uint32_t kPulseButton = 602;    // 3 frames: base, glow, pressed
inline constexpr std::uint32_t kRadioChoice = 603;    // 2 frames: chosen, not chosen
inline constexpr std::uint32_t kButtonMenu = 604;     // 3 frames: lit, normal, pressed
inline constexpr std::uint32_t kMenuSelector = 605;   // background
inline constexpr std::uint32_t kSwitch = 606;         // 3 frames: one per position
inline constexpr std::uint32_t kIndicator = 607;      // 3 frames: off, green, red
inline constexpr std::uint32_t kBarEmpty = 608;
inline constexpr std::uint32_t kBarFull = 609;
inline constexpr std::uint32_t kLed = 610; // 2 frames: lit, dark
inline constexpr std::uint32_t kSplash = 611;
inline constexpr std::uint32_t kFirst = kSimpleButton;
inline constexpr std::uint32_t kLast = kSplash;
} // namespace toolkit_ids

// Picture 300 of both programs is the pointer over buttons and text fields,
// a pointing hand; its hot spot at scale 1 (twice this at scale 2).
inline constexpr std::uint32_t kCursorId = 300;
inline constexpr int kCursorHotX = 10;
inline constexpr int kCursorHotY = 1;

} // namespace skins
