// libFuzzer target: the tempo-map image reader (version 1 and 2) and
// applying an image to the nine slotList.
#include "tempolor/tempomap/TempoMapImage.h"

using namespace tempolor;
using namespace tempolor::tempomap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TempoMapImage image;
    image.readFromBytes(data, size);
    std::array<TempoSlot, 9> slotList;
    std::array<TempoSlotModel*, 9> p{};
    for (int i = 0; i < 9; ++i)
        p[i] = &slotList[i];
    image.applyToSlots(p);
    TempoSlot one;
    image.loadIntoSlot(one);
    // Re-encoding what was read must give a readable version-2 image.
    std::array<const TempoSlotModel*, 9> q{};
    for (int i = 0; i < 9; ++i)
        q[i] = &slotList[i];
    TempoMapImage again;
    again.encode(q);
    const QByteArray bytes = again.bytes();
    TempoMapImage back;
    back.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    return 0;
}
