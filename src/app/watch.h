// The sysop's view of the running doors: `--nodes` lists them, `--watch N`
// shows node N's screen in this terminal and sends it the sysop's keys; and
// each door's own facts, as a listing shows them.
#pragma once

#include <ostream>
#include <string>

// One line a running door (or JSON); the exit code.
int ListNodes(bool json, std::ostream& out);
// Watches node `node` until the sysop detaches or the door ends; the exit code.
int WatchNode(int node);
// The detach keys, as the watcher names them.
constexpr uint8_t kDetachKey = 0x1D;     // Ctrl-]
constexpr uint8_t kDetachKeyToo = 0x03;  // Ctrl-C, never passed on to the door
// This door's facts for a listing: "name=value" lines.
std::string ThisNodesFacts();
// No node watched; for tests.
void ResetWatcher();
// Offers this door's screen to the sysop's watchers.
void OfferThisNode(int node);
