#pragma once
// A private X server (Xvfb) for tests that need real X input or a real
// screen; it stops when the object goes.
#include "tests/e2e/common/ChildProcess.h"

#include <memory>
#include <string>

namespace e2e {

// The full path of a program on PATH, or empty.
std::string findOnPath(const std::string& program);

class PrivateDisplay {
public:
    // Starts Xvfb with one screen of `screen` ("WIDTHxHEIGHTxDEPTH"); its
    // log goes into `folder`. name() is empty when Xvfb is missing or did
    // not start.
    explicit PrivateDisplay(const TempDir& folder, const std::string& screen = "1024x768x24");
    const std::string& name() const { return m_name; } // ":N"

private:
    std::unique_ptr<Background> m_server;
    std::string m_name;
};

} // namespace e2e
