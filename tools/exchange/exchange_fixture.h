// Boards of a league in one scratch folder, each a folder with its config
// file, bulletins, inbound, outbound, league folder and log, and
// zorbelix-league run on them as a sysop runs it.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "exchange/envelope.h"
#include "exchange/packet.h"
#include "exchange/tool.h"
#include "topten/topten_fixture.h"

namespace exchange {

struct Board {
  std::string Tag;
  std::string Root;  // ending in '/'
  std::string Folder(const std::string& name) const { return Root + name + "/"; }
  std::string Config() const { return Root + "zorbelix.ini"; }
  std::string Log() const { return Root + "zorbelix.log"; }
  std::string Plain() const { return Folder("data") + "ZORBELIX.TOP"; }
  std::string League() const { return Folder("data") + "ZXLEAGUE.TOP"; }
};

struct Run {
  int Code = -1;
  std::string Out, Err;
};

inline std::vector<std::string> LinesWith(const std::string& text, const std::string& needle) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) lines.push_back(line);
  return lines;
}

}  // namespace exchange

class LeagueFixture : public DoorFixture {
 protected:
  // A board of the league "Sea", carried by plain folders unless `extra`
  // says otherwise; a hub of NORTH@1:1/2 and SOUTH@1:1/3 when `hub`.
  exchange::Board MakeBoard(const std::string& tag, int node, bool hub,
                            const std::string& extra = "") {
    exchange::Board b{tag, scratch_.Path(tag) + "/"};
    for (const char* f : {"data", "in", "out", "league"})
      std::filesystem::create_directories(b.Folder(f));
    std::string lines = "[door]\ndata = " + b.Folder("data") + "\nlog = " + b.Log() +
                        "\n[league]\nname = Sea\ntag = " + tag + "\naddress = 1:1/" +
                        std::to_string(node) + "\noutbound = " + b.Folder("out") +
                        "\ninbound = " + b.Folder("in") + "\nfolder = " + b.Folder("league") + "\n";
    lines += hub ? "hub = yes\nmembers = NORTH@1:1/2 SOUTH@1:1/3\n" : "hub_address = 1:1/1\n";
    if (extra.find("transport") == std::string::npos) lines += "transport = folders\n";
    fixture::WriteBytes(b.Config(), lines + extra);
    return b;
  }

  static exchange::Run League(const exchange::Board& b, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--config", b.Config()});
    std::ostringstream out, err;
    exchange::Run run;
    run.Code = RunLeagueTool(arguments, out, err);
    run.Out = out.str();
    run.Err = err.str();
    return run;
  }

  // The board's own bulletin with these entries, as the door writes it.
  static void Plays(const exchange::Board& b, const std::vector<std::string>& entries) {
    fixture::WriteBytes(b.Plain(), topten::Bulletin(topten::Padded(entries)));
  }

  // What the mover of the plain folders does: every packet from one
  // folder into another.
  static void Carry(const std::string& from, const std::string& to) {
    for (const auto& e : std::filesystem::directory_iterator(from))
      if (e.is_regular_file()) std::filesystem::rename(e.path(), to + e.path().filename().string());
  }
  static void CarryToHub(const exchange::Board& member, const exchange::Board& hub) {
    Carry(member.Folder("out"), hub.Folder("in"));
  }
  static void CarryFromHub(const exchange::Board& hub, const exchange::Board& member) {
    Carry(hub.Folder("out") + member.Tag + "/", member.Folder("in"));
  }
};
