/*
 * Entry point of pedalctl: standard options are answered first, argv[1] names a command looked up
 * in a fixed table, and the remaining arguments go to that command, whose exit code passes through
 * base::leaveProcess.
 */
#include "base/ProgramHelp.h"
#include "base/WorkerThread.h"
#include "tools/pedalctl/PedalCtl.h"

#include <cstring>
#include <iostream>
#include <map>

namespace {

using Command = int (*)(const pedalctl::Arguments&);

// The usage of each command is in the program's help source.
const std::map<std::string, Command>& commands()
{
    // Built once on first use; the lookup is exact and case-sensitive.
    static const std::map<std::string, Command> table = {
        {"info", pedalctl::runInfo},   {"read", pedalctl::runRead},   {"write", pedalctl::runWrite},
        {"check", pedalctl::runCheck}, {"apply", pedalctl::runApply},
    };
    return table;
}

} // namespace

int main(int argc, char** argv)
{
    if (auto code = base::answerStandardOptions(argc, argv))
        return *code;
    if (argc < 2)
        return base::usageError("no command given");
    auto it = commands().find(argv[1]);
    if (it == commands().end())
        return base::usageError(std::string("unknown command ") + argv[1]);
    return base::leaveProcess(it->second(pedalctl::Arguments(argv + 2, argv + argc)));
}
