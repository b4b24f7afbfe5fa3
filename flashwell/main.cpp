// flashwell: writes a firmware file into the pedal through its bootloader.
//
//   flashwell --headless -path:FILE -id:vid_XXXX&pid_XXXX
//
// runs the command-line update without a window and exits with 0 only after
// a successful update.
#include "base/ProgramHelp.h"
#include "flashwell/CommandLine.h"
#include "flashwell/HeadlessUpdate.h"
#include "platform/hid/HidBus.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (auto code = base::answerStandardOptions(argc, argv))
        return *code;
    using namespace flashwell;
    std::vector<std::string> arguments(argv, argv + argc);
    bool headless = argc >= 2 && std::strcmp(argv[1], "--headless") == 0;
    if (!headless) {
        std::cerr << "flashwell: the updater window is not available yet; use "
                     "flashwell --headless -path:FILE -id:vid_XXXX&pid_XXXX\n";
        return exitCodeFor(RunOutcome::Interactive);
    }
    CommandLineRequest request = parseCommandLine(joinArguments(arguments));
    if (!request.complete()) {
        std::cerr << "flashwell: --headless needs both -path:FILE and -id:vid_XXXX&pid_XXXX\n";
        return exitCodeFor(RunOutcome::Interactive);
    }
    return exitCodeFor(runHeadlessUpdate(platform::systemHidBus(), request, std::cout));
}
