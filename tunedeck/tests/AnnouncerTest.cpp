/*
 * Checks that Announcer writes each event as its own "tunedeck: ..." line to a temporary file.
 * Repeated status and firmware texts are printed only when they differ from the last one printed,
 * while every list and error event is printed each time. Shown() writes the first line.
 */
#include "tunedeck/Announcer.h"

#include <gtest/gtest.h>
#include <memory>

using tunedeck::Announcer;
using tunedeck::TunedeckEvent;

namespace {

// Everything written to the file so far.
std::string written(std::FILE* f)
{
    // Flushes first so the announcer's buffered output reaches the file, then rewinds and reads
    // everything from the start up to EOF.
    std::fflush(f);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

struct Step {
    TunedeckEvent event;
    int value;
    std::string text;
};

} // namespace

TEST(Announcer, PrintsEachChangeOnceAsItsOwnLine)
{
    // The page shows its status and firmware lines again on every refresh;
    // only changes are announced. Errors and lists are announced each time.
    const std::vector<Step> steps = {
        {TunedeckEvent::StatusShown, 0, "Connecting..."},
        {TunedeckEvent::StatusShown, 0, "Connecting..."},
        {TunedeckEvent::FirmwareShown, 0, "Firmware: 1.0.00"},
        {TunedeckEvent::ListsShown, 2, ""},
        {TunedeckEvent::ListsShown, 2, ""},
        {TunedeckEvent::ErrorShown, 0, "Firmware update failed."},
        {TunedeckEvent::ErrorShown, 0, "Firmware update failed."},
        {TunedeckEvent::FirmwareShown, 0, "Firmware: 1.0.00"},
        {TunedeckEvent::StatusShown, 0, ""},
        {TunedeckEvent::StatusShown, 0, "Connecting..."},
    };
    // std::tmpfile gives an anonymous file; the unique_ptr closes it with fclose when the test
    // ends, even when an assertion returns early.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(file);
    Announcer announcer(file.get());
    announcer.Shown();
    for (const Step& s : steps)
        announcer.Announce(s.event, s.value, s.text);
    // Trace: the second "Connecting..." and the later "Firmware: 1.0.00" repeat the last shown
    // text and are dropped. Both updates and both errors print. The empty status differs from
    // "Connecting...", so it prints with a trailing space, and the next "Connecting..." prints
    // again.
    EXPECT_EQ(written(file.get()), "tunedeck: shown\n"
                                   "tunedeck: status Connecting...\n"
                                   "tunedeck: firmware Firmware: 1.0.00\n"
                                   "tunedeck: updates 2\n"
                                   "tunedeck: updates 2\n"
                                   "tunedeck: error Firmware update failed.\n"
                                   "tunedeck: error Firmware update failed.\n"
                                   "tunedeck: status \n"
                                   "tunedeck: status Connecting...\n");
}
