#pragma once
#include <cstdint>
// BYTEu: the unsigned 8-bit type used in Tempolor's signal signatures.
typedef unsigned char BYTEu;
