// Feeds arbitrary bytes to the whole reply reader and checks the records.
#include "online/ServiceReply.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace online;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each input starts from empty outputs, so every record seen came from this input alone.
    ServiceReply reply;
    std::string requestURL;
    std::string closeURL;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    readReply(text, reply, requestURL, closeURL);
    for (const auto& update : reply.updates) {
        if (!update)
            std::abort();
        // Hex decoding gives one byte per two characters, so no update payload can exceed half the
        // reply's size.
        if (update->bytes.size() > size / 2)
            std::abort();
        (void)updateDisplayName(*update);
    }
    for (const auto& link : reply.helpLinks) {
        if (!link)
            std::abort();
    }
    BitmapView view = bitmapView(reply.model);
    // A view that bitmapView accepts must cover everything after the 14-byte file header.
    if (view && view.size + 14 != reply.model.bytes.size())
        std::abort();
    (void)bitmapView(reply.status);
    (void)bitmapView(reply.model.logo);
    return 0;
}
