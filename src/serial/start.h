// The port start for a remote caller.
#pragma once

#include <cstdint>

// The speed to program: the caller's (low 16 bits) or the port's.
uint16_t ChoosePortSpeed();
