/*
 * Gives a chip kind its settings name and finds the kind again by comparing against those same
 * names, so both directions agree, with lowercase "16550a" accepted besides.
 */
#include "platform/uart/uart_kind.h"

const char* UartKindName(UartKind kind) {
  switch (kind) {
    case UartKind::Uart8250:
      return "8250";
    case UartKind::Uart16450:
      return "16450";
    case UartKind::Uart16550:
      return "16550";
    case UartKind::Uart16550A:
      break;
  }
  return "16550A";
}

bool ParseUartKind(std::string_view name, UartKind& kind) {
  for (UartKind k : AllUartKinds) {
    if (name == UartKindName(k)) {
      kind = k;
      return true;
    }
  }
  if (name != "16550a") return false;
  kind = UartKind::Uart16550A;
  return true;
}
