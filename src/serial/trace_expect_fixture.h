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
  bool Repeated = false;  // a run of two or more of the same access
};
inline Step In(uint16_t port, int value = -1) { return {PortDirection::In, port, value}; }
inline Step Out(uint16_t port, int value) { return {PortDirection::Out, port, value}; }
// A poll that read the same value over and over, as many times as it took.
inline Step Polled(uint16_t port, int value) {
  return {PortDirection::In, port, value, false, true};
}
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
  for (const Step& s : expected)
    out += Describe(s.Direction, s.Port, s.Value, s.InHandler) + (s.Repeated ? " ..." : "") + "\n";
  return out;
}

// The trace with each run of identical accesses shown once, marked "...",
// so that a wait on a timed UART reads the same however long it polled.
inline std::string FoldedTraceText(const std::vector<PortAccess>& actual,
                                   const std::vector<Step>& expected) {
  std::vector<PortAccess> runs;
  std::vector<bool> repeated;
  for (const PortAccess& a : actual) {
    if (!runs.empty() && runs.back() == a) {
      repeated.back() = true;
      continue;
    }
    runs.push_back(a);
    repeated.push_back(false);
  }
  std::string text = TraceText(runs, expected);
  std::string out;
  std::size_t line = 0, at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    out += text.substr(at, end - at) + (repeated[line++] ? " ..." : "") + "\n";
    at = end + 1;
  }
  return out;
}

}  // namespace serial_test

#define EXPECT_TRACE(expected) \
  EXPECT_EQ(serial_test::TraceText(PortTrace(), expected), serial_test::StepsText(expected))
#define EXPECT_FOLDED_TRACE(expected) \
  EXPECT_EQ(serial_test::FoldedTraceText(PortTrace(), expected), serial_test::StepsText(expected))
