// The udev rule matches the pedal as the kernel shows it: each rule's keys
// name the subsystem and the USB identity attributes that the emulated
// sysfs tree carries, in both modes, and nothing it does not carry.
#include "tests/hidraw/emulator/PedalSysfs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

// One rule line: its match keys ("SUBSYSTEM", "ATTRS{idVendor}") and values.
using Rule = std::map<std::string, std::string>;

std::vector<Rule> readRules(const std::string& path)
{
    std::ifstream in(path);
    std::vector<Rule> rules;
    const std::regex match(R"re(([A-Z]+(\{[A-Za-z]+\})?)==\"([^\"]*)\")re");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        Rule rule;
        for (std::sregex_iterator it(line.begin(), line.end(), match), end; it != end; ++it)
            rule[(*it)[1]] = (*it)[3];
        rules.push_back(rule);
    }
    return rules;
}

// The attributes ("A:" lines) of every device in the description, and the
// subsystems of the devices ("E: SUBSYSTEM=").
struct Sysfs {
    std::set<std::string> subsystems;
    std::map<std::string, std::set<std::string>> attributes; // name -> values on the parent chain
};

Sysfs parse(const std::string& description)
{
    Sysfs s;
    std::istringstream lines(description);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("E: SUBSYSTEM=", 0) == 0)
            s.subsystems.insert(line.substr(13));
        if (line.rfind("A: ", 0) == 0) {
            const auto eq = line.find('=');
            s.attributes[line.substr(3, eq - 3)].insert(line.substr(eq + 1));
        }
    }
    return s;
}

} // namespace

TEST(UdevRule, MatchesTheEmulatedPedalInBothModesByKeysItCarries)
{
    const auto rules = readRules(RULE_FILE);
    ASSERT_EQ(rules.size(), 2u);
    for (std::uint16_t product : {0x0003, 0x8002}) {
        hidraw_emu::PedalSysfsIdentity id;
        id.productId = product;
        const Sysfs sysfs = parse(hidraw_emu::pedalDescription(id));
        int matching = 0;
        for (const Rule& rule : rules) {
            bool all = true;
            for (const auto& [key, value] : rule) {
                if (key == "SUBSYSTEM") {
                    all = all && sysfs.subsystems.count(value) > 0;
                } else {
                    ASSERT_EQ(key.rfind("ATTRS{", 0), 0u) << "a key the emulated tree cannot answer: " << key;
                    const std::string name = key.substr(6, key.size() - 7);
                    ASSERT_TRUE(sysfs.attributes.count(name)) << "no sysfs attribute " << name;
                    all = all && sysfs.attributes.at(name).count(value) > 0;
                }
            }
            matching += all ? 1 : 0;
        }
        EXPECT_EQ(matching, 1) << "product " << std::hex << product;
    }
    // A product of another maker's is not given away.
    hidraw_emu::PedalSysfsIdentity other;
    other.productId = 0x0004;
    const Sysfs sysfs = parse(hidraw_emu::pedalDescription(other));
    for (const Rule& rule : rules)
        EXPECT_EQ(sysfs.attributes.at("idProduct").count(rule.at("ATTRS{idProduct}")), 0u);
}
