// Port I/O on the emulated PC bus; each access is a safe point.
#pragma once

#include <cstdint>

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
