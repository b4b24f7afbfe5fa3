#pragma once
#include <cstdlib>
#include <string>

// The device scale a test run asks for with QT_SCALE_FACTOR (1 or 2).
inline int ExpectedScale()
{
    const char* s = std::getenv("QT_SCALE_FACTOR");
    return s && std::string(s) == "2" ? 2 : 1;
}
