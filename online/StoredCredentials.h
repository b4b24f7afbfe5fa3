#pragma once

#include "online/HexText.h"

#include <string>

namespace platform {
class SettingsStore;
}

namespace online {

// The user's remembered sign-in: "bUSER" and "bPASS" under the program key,
// binary values holding the text and its terminating zero, each byte XOR-ed
// with a fixed table. The table never changes: values stored by one build
// must read back in the next.
struct Credentials {
    std::string username;
    std::string password;
};

inline constexpr const char* kProgramKey = "SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00";
inline constexpr size_t kMaxCredentialLength = 60;

// XOR with the table; the same call unscrambles.
Bytes scrambleCredential(const Bytes& bytes);

// Both texts, or both empty unless both values read back as binary values
// of at most 61 bytes.
Credentials readStoredCredentials(const platform::SettingsStore& store);
// Empty on success, else one line saying what failed and why. Both values
// are written (or removed) in one write of the store: both or neither.
std::string storeCredentials(platform::SettingsStore& store, const std::string& username, const std::string& password);
std::string deleteStoredCredentials(platform::SettingsStore& store);

} // namespace online
