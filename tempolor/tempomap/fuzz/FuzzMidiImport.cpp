// libFuzzer target: MidiFileIn and the tempo-map import on arbitrary bytes.
#include "tempolor/tempomap/TempoMapImport.h"

#include <QString>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace tempolor;
using namespace tempolor::tempomap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // tmpfs when there is one: rewriting a file on a journalling disk
    // flushes it at every close.
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/fuzz-midi-import-" + std::to_string(getpid()) + ".mid";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<TempoMapItem> items;
    QString reason;
    tempomap::importMidiFile(QString::fromStdString(path), items, &reason);
    return 0;
}
