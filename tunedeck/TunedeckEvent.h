#pragma once

namespace tunedeck {

// Moments a watcher (the demo, benchmarks) may want to know about.
enum class TunedeckEvent {
    ListsShown,    // a reply's or a device change's lists are on the page; value: update count
    StatusShown,   // text: the status line now shown
    FirmwareShown, // text: the firmware line now shown
    ErrorShown,    // text: an error box is about to open
};

} // namespace tunedeck
