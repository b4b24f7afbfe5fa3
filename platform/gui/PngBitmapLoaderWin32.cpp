#include "platform/gui/PngBitmapLoader.h"

#include <wincodec.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform::gui {

namespace {

// A COM interface released when it goes out of scope.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr()
    {
        if (m_p)
            m_p->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    T** put() { return &m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// COM on this thread for the length of a decode. A thread that already has
// COM in the other apartment model (a window thread) keeps it as it is.
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

// Whether the decoded frame's own pixel format carries transparency: an alpha
// channel, or a palette with transparent entries.
bool FrameHasAlpha(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame)
{
    WICPixelFormatGUID format = {};
    if (FAILED(frame->GetPixelFormat(&format)))
        return true;
    ComPtr<IWICComponentInfo> info;
    ComPtr<IWICPixelFormatInfo2> formatInfo;
    BOOL transparency = TRUE;
    if (SUCCEEDED(factory->CreateComponentInfo(format, info.put())) &&
        SUCCEEDED(info->QueryInterface(IID_IWICPixelFormatInfo2, reinterpret_cast<void**>(formatInfo.put()))))
        formatInfo->SupportsTransparency(&transparency);
    if (!transparency)
        return false;
    // Indexed formats all may be transparent; the palette says whether this one is.
    ComPtr<IWICPalette> palette;
    BOOL paletteAlpha = FALSE;
    if (SUCCEEDED(factory->CreatePalette(palette.put())) && SUCCEEDED(frame->CopyPalette(palette.get())) &&
        SUCCEEDED(palette->HasAlpha(&paletteAlpha)))
        return paletteAlpha != FALSE;
    return true;
}

// The largest picture decoded, in pixels: 256 MB of 32-bit pixels, the limit
// Qt's reader keeps on Linux. Pictures the online service sends are not
// trusted, and a few bytes of PNG may claim gigabytes of pixels.
constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

// Whether PNG data's header claims more pixels than the limit; checked before
// the decoder sees the data, as a decoder may allocate the whole picture
// while it opens the file (Wine's does).
bool PngClaimsTooMuch(const uint8_t* data, size_t size)
{
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr size_t kWidthAt = 16; // after the signature, IHDR's length and type
    constexpr size_t kHeaderEnd = kWidthAt + 8;
    if (size < kHeaderEnd || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return false;
    auto big32 = [&](size_t at) {
        return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) |
               data[at + 3];
    };
    return uint64_t{big32(kWidthAt)} * big32(kWidthAt + 4) > kMaxPixels;
}

// The first frame of an image file in memory as straight ARGB rows (WIC's
// 32bppBGRA is that layout in a little-endian 32-bit word).
bool DecodeWithWic(const uint8_t* data, size_t size, toolkit::CCDecodedImage& out)
{
    if (!data || size == 0 || size > UINT32_MAX || PngClaimsTooMuch(data, size))
        return false;
    const ComScope com;
    if (!com.Usable())
        return false;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICBitmapSource> converted;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.put()))) ||
        FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size))) ||
        FAILED(
            factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())) ||
        FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), converted.put())))
        return false;
    UINT width = 0;
    UINT height = 0;
    if (FAILED(converted->GetSize(&width, &height)) || width == 0 || height == 0 ||
        uint64_t{width} * height > kMaxPixels)
        return false;
    toolkit::CCDecodedImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<size_t>(width) * height);
    if (FAILED(converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.pixels.size() * 4),
                                     reinterpret_cast<BYTE*>(image.pixels.data()))))
        return false;
    image.hasAlpha = FrameHasAlpha(factory.get(), frame.get());
    out = std::move(image);
    return out.IsValid();
}

} // namespace

PngBitmapLoader::PngBitmapLoader(std::vector<std::string> folders) : m_folders(std::move(folders)) {}

bool PngBitmapLoader::LoadResource(uint32_t id, int scale, toolkit::CCDecodedImage& out)
{
    const std::string name = std::to_string(id) + (scale == 2 ? "@2x.png" : ".png");
    for (const std::string& folder : m_folders) {
        std::ifstream file(folder + '/' + name, std::ios::binary);
        if (!file)
            continue;
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (Decode(bytes.data(), bytes.size(), out))
            return true;
    }
    return false;
}

bool PngBitmapLoader::Decode(const uint8_t* data, size_t size, toolkit::CCDecodedImage& out)
{
    return DecodeWithWic(data, size, out);
}

} // namespace platform::gui
