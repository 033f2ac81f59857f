// File attaches in binkd's Binkley-style outbound: the flow file of a node
// (zone folder, net and node in hexadecimal, a point's folder) and the busy
// flag that keeps binkd off a node's files while they change.
#pragma once

#include <cstdint>
#include <string>

#include "league/ftn_address.h"

// How binkd treats a node's mail: Normal goes out on binkd's next call to
// the node; Hold waits for the node to call.
enum class Flavour { Normal, Hold };

// The node's flow file in `outbound` (ending in '/'), the folder of the zone
// `own_zone`; another zone's folder is beside it, ".ZZZ" in hexadecimal.
std::string FlowFileName(const std::string& outbound, uint16_t own_zone, const FtnAddress& node,
                         Flavour flavour);
// The node's busy flag beside its flow files.
std::string BusyFlagName(const std::string& outbound, uint16_t own_zone, const FtnAddress& node);

// Attaches the file at the host path `file` to the node's flow file, with the
// flag that has binkd delete it once sent, while holding the node's busy
// flag (waited for as long as the lock setting says). Files attached before
// from `superseded_folder` are taken out of the flow file and deleted: the
// new list replaces them. Empty when done, else why not.
std::string AttachFile(const std::string& outbound, uint16_t own_zone, const FtnAddress& node,
                       Flavour flavour, const std::string& file,
                       const std::string& superseded_folder);
