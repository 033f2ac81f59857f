// What zorbelix-league does with packets: export sends a list, import takes
// the packets that arrived, checks each, merges what is newer and writes
// the league's bulletins. Both hold the league's lock throughout, so two
// runs at once keep every list; the board's own bulletins are only read.
#pragma once

#include <ostream>
#include <string>

enum class LeagueCommand { Export, Import, Show, Status };

// Empty when the settings in force let the command run, else the one that
// is missing, as the config file names it.
std::string LeagueSettingsProblem(LeagueCommand command);

// On a member: this board's list, as its bulletin holds it now, in a packet
// for the hub. On a hub: its own list refreshed and the league's list sent
// to every member. Says what it sent on `out`; empty, or why it failed.
std::string ExportPackets(std::ostream& out);

// Every packet in the inbound: one that fails a check goes to the league's
// folder's `bad` with one line in the log saying why; one no newer than the
// list held is passed by; the newest is taken. On a hub, once anything
// changed, the league's list is made again, written to the bulletins and
// sent to every member; on a member the hub's list goes to the bulletins.
std::string ImportPackets(std::ostream& out);
