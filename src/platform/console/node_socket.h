// The node's screen offered to the sysop: a socket per node in the run
// folder, through which `zorbelix --nodes` asks for the node's facts and
// `zorbelix --watch N` is sent the screen as it changes and sends the
// sysop's keys, taken as local keys. Only the door's own user, and the
// members of the group the run folder setting names, get in.
//
// A node nobody watches pays nothing for it: the listening socket is one
// more descriptor of the waits the door makes anyway.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// --- The door's side ---
using NodeFactsText = std::string (*)();
// Offers the screen as node `node` (0: the first number no running door
// has), `facts` giving the "name=value" lines a listing shows. When no run
// folder can be used, or the node is another running door's, one line in the
// log says so and the door plays on unwatched. The socket goes on every way
// out; one a killed door left is taken over.
void OfferNodeScreen(int node, NodeFactsText facts);
// The node the socket stands for; 0 when none is offered.
int OfferedNode();
// The socket's path; empty when none is offered.
const std::string& NodeSocketPath();
// How many watchers are attached now.
int NodeWatchers();
// Sends every watcher the screen as it stands (a before-wait hook).
void SendScreenToWatchers();
// Closes the socket and takes its file away.
void WithdrawNodeScreen();
// Nothing offered; part of ResetConsole.
void ResetNodeSocket();

// --- The sysop's side ---
// The run folder the doors use, as the setting or the usual places give it;
// empty, with why, when there is none.
std::string RunFolderToLookIn(std::string& why);
// The nodes with a socket in `folder`, lowest first (a stale one included).
std::vector<int> NodesInRunFolder(const std::string& folder);
std::string NodeSocketPathIn(const std::string& folder, int node);
// Connected to node `node`'s door; -1 with why when it cannot be.
int ConnectToNode(const std::string& folder, int node, std::string& why);

// Whether a peer may list, watch or type: the door's own user, or a member
// (by its group or a supplementary one) of the group named; `group` is -1
// when none is.
bool PeerMayWatch(uid_t peer_uid, gid_t peer_gid, const std::vector<gid_t>& peer_groups,
                  uid_t door_uid, gid_t group);
