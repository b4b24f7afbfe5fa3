#pragma once
#include <cstdint>

namespace tempolor {
// BYTEu: the unsigned 8-bit type used in Tempolor's signal signatures.
typedef unsigned char BYTEu;

} // namespace tempolor
