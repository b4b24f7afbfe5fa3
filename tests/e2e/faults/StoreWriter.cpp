// store-writer: one write into a settings file, as the programs make it, for
// the fault tests to cut.
//
//   store-writer FILE set NAME TEXT            one text value
//   store-writer FILE credentials USER PASS    the remembered sign-in
//
// Exits 0 when written, 1 with one line on standard error saying why not.
#include "online/StoredCredentials.h"
#include "platform/settings/SettingsStore.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: store-writer FILE set NAME TEXT | FILE credentials USER PASS\n");
        return 1;
    }
    platform::SettingsStore store(argv[1]);
    const std::string what = argv[2];
    std::string error;
    if (what == "set")
        error = store.setString(online::kProgramKey, argv[3], argv[4]).error;
    else if (what == "credentials")
        error = online::storeCredentials(store, argv[3], argv[4]);
    else
        error = "unknown write " + what;
    if (!error.empty()) {
        std::fprintf(stderr, "store-writer: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
