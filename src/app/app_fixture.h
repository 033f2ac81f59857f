// The whole door run as the BBS runs it, on the platform's fakes.
#pragma once

#include <string>
#include <vector>

#include "app/program.h"
#include "door_fixture.h"
#include "platform/runtime/halt.h"

class DoorRunFixture : public DoorFixture {
 protected:
  // Runs the whole door with these parameters; returns the exit code.
  int RunDoor(std::vector<std::string> parameters) {
    std::vector<std::string> args = {"zorbelix"};
    args.insert(args.end(), parameters.begin(), parameters.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    try {
      DoorMain(static_cast<int>(args.size()), argv.data());
    } catch (const HaltException& e) {
      return e.Code;
    }
    return -1;
  }
};
