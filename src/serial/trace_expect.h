// Comparing a port-access trace with the expected steps, readably.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc/bus.h"

namespace serial_test {

// One expected access; a read whose value does not matter has Value -1.
struct Step {
  PortDirection Direction;
  uint16_t Port;
  int Value;
  bool InHandler = false;
};
inline Step In(uint16_t port, int value = -1) { return {PortDirection::In, port, value}; }
inline Step Out(uint16_t port, int value) { return {PortDirection::Out, port, value}; }
// The same steps, made by an interrupt handler.
inline std::vector<Step> ByHandler(std::vector<Step> steps) {
  for (Step& s : steps) s.InHandler = true;
  return steps;
}

inline std::string Describe(PortDirection d, uint16_t port, int value, bool in_handler) {
  char text[48];
  if (value < 0)
    std::snprintf(text, sizeof text, "%s %03X", d == PortDirection::In ? "in " : "out", port);
  else
    std::snprintf(text, sizeof text, "%s %03X %02X", d == PortDirection::In ? "in " : "out", port,
                  value);
  return std::string(text) + (in_handler ? " (handler)" : "");
}

// The trace as text, values left out where the expected step does not care.
// One access a line, so that a mismatch shows as a line diff.
inline std::string TraceText(const std::vector<PortAccess>& actual,
                             const std::vector<Step>& expected) {
  std::string out;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const PortAccess& a = actual[i];
    bool any = i < expected.size() && expected[i].Value < 0 && a.Direction == PortDirection::In;
    out += Describe(a.Direction, a.Port, any ? -1 : a.Value, a.InHandler) + "\n";
  }
  return out;
}

inline std::string StepsText(const std::vector<Step>& expected) {
  std::string out;
  for (const Step& s : expected) out += Describe(s.Direction, s.Port, s.Value, s.InHandler) + "\n";
  return out;
}

}  // namespace serial_test

#define EXPECT_TRACE(expected) \
  EXPECT_EQ(serial_test::TraceText(PortTrace(), expected), serial_test::StepsText(expected))
