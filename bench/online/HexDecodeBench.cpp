// Hex decoding throughput of reply payloads.
#include "bench/online/SampleReplies.h"
#include "online/HexText.h"

#include <cstdio>

using namespace online;

int main()
{
    // 8 << 20 is 8388608 hex characters, which decode to 4194304 bytes.
    const size_t hexChars = 8u << 20; // a 4 MB payload
    std::string text(hexChars, '0');
    unsigned x = 1;
    for (auto& c : text) {
        // Pseudo-random digits from a fixed seed, drawn from the 22-character table, so every run
        // decodes the same mixed-case text.
        x = x * 1103515245u + 12345u;
        c = "0123456789abcdefABCDEF"[(x >> 16) % 22];
    }
    Bytes out;
    size_t sink = 0;
    double s = bestSeconds(40, [&] {
        hexDecode(text, out);
        // Reading one decoded byte each run, and using sink in the output, keeps every decode's
        // result in use.
        sink += out[out.size() / 2];
    });
    std::printf("hex decode: %zu hex characters in %.3f ms: %.2f GB/s of text (%.2f GB/s of bytes out)%s\n", hexChars,
                s * 1e3, hexChars / s / 1e9, hexChars / 2 / s / 1e9, sink ? "" : " ");
    std::printf("target 1.00 GB/s, ratio %.2f\n", hexChars / s / 1e9);
    return 0;
}
