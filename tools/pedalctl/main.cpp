#include "base/ProgramHelp.h"
#include "tools/pedalctl/PedalCtl.h"

#include <cstring>
#include <iostream>
#include <map>

namespace {

struct Command {
    int (*run)(const pedalctl::Arguments&);
    const char* usage;
};

const std::map<std::string, Command>& commands()
{
    static const std::map<std::string, Command> table = {
        {"info", {pedalctl::runInfo, "info"}},
        {"read", {pedalctl::runRead, "read config|settings|tempo-map [-o FILE]"}},
        {"write", {pedalctl::runWrite, "write config|tempo-map FILE"}},
        {"check", {pedalctl::runCheck, "check [--server HOST[:PORT]]"}},
        {"apply", {pedalctl::runApply, "apply [--server HOST[:PORT]] [--index N|--all]"}},
    };
    return table;
}

int usage()
{
    std::cerr << "usage:\n";
    for (const auto& [name, command] : commands())
        std::cerr << "  pedalctl " << command.usage << "\n";
    std::cerr << "The pedal simulator is used when QZ_HID=sim:SOCKET is set.\n";
    return pedalctl::kExitFailed;
}

} // namespace

int main(int argc, char** argv)
{
    if (auto code = base::answerStandardOptions(argc, argv))
        return *code;
    if (argc < 2)
        return usage();
    auto it = commands().find(argv[1]);
    if (it == commands().end())
        return usage();
    return it->second.run(pedalctl::Arguments(argv + 2, argv + argc));
}
