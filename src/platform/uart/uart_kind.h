// The four UART chips a PC's COM port may hold: the one name for them in the
// settings, the chip models and the door's report.
#pragma once

#include <cstdint>
#include <string_view>

enum class UartKind : uint8_t { Uart8250, Uart16450, Uart16550, Uart16550A };

inline constexpr UartKind AllUartKinds[] = {UartKind::Uart8250, UartKind::Uart16450,
                                            UartKind::Uart16550, UartKind::Uart16550A};

// "8250", "16450", "16550", "16550A".
const char* UartKindName(UartKind kind);
// The kind a name gives, "16550a" too; false when the name is none of them.
bool ParseUartKind(std::string_view name, UartKind& kind);
// The 16550 and 16550A have FIFOs; the 8250 and 16450 a single byte each way.
constexpr bool UartKindHasFifo(UartKind kind) {
  return kind == UartKind::Uart16550 || kind == UartKind::Uart16550A;
}
