#include "exchange/bso.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/sysop.h"
#include "exchange/league_files.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"

namespace {
constexpr int kWaitStepMs = 250;
// What binkd and other mailers put before a flow file's path: send and
// delete (^), send and truncate (#), sent already (~), and others.
constexpr std::string_view kFlowMarks = "^#~-!@";

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

// The folder of the node's files, ending in '/'.
std::string NodeFolder(const std::string& outbound, uint16_t own_zone, const FtnAddress& node) {
  std::string folder = outbound;
  if (node.Zone != own_zone) {
    folder.pop_back();
    folder += "." + Hex(node.Zone, 3) + "/";
  }
  if (node.Point != 0) folder += Hex(node.Net, 4) + Hex(node.Node, 4) + ".pnt/";
  return folder;
}

std::string NodeBase(const std::string& outbound, uint16_t own_zone, const FtnAddress& node) {
  std::string folder = NodeFolder(outbound, own_zone, node);
  return folder +
         (node.Point != 0 ? "0000" + Hex(node.Point, 4) : Hex(node.Net, 4) + Hex(node.Node, 4));
}

// Holds the node's busy flag while `work` runs.
std::string WhileBusy(const std::string& flag, const FtnAddress& node,
                      const std::function<std::string()>& work) {
  DosHandle handle;
  int steps = Config().LockSeconds * 1000 / kWaitStepMs;
  for (int step = 0;; ++step) {
    uint16_t error = DosCreateNew(flag, 0, handle);
    if (error == 0) break;
    if (error != DosErrFileExists)
      return "the busy flag " + flag + " cannot be made: " + DosErrorText(error).str();
    if (step >= steps)
      return "binkd has been busy with " + FtnAddressText(node) + " for " +
             std::to_string(Config().LockSeconds) + " seconds (" + flag + " stands)";
    DelayMs(kWaitStepMs);
  }
  DosClose(handle);
  std::string why = work();
  DosDelete(flag);
  return why;
}
}  // namespace

std::string FlowFileName(const std::string& outbound, uint16_t own_zone, const FtnAddress& node,
                         Flavour flavour) {
  return NodeBase(outbound, own_zone, node) + (flavour == Flavour::Hold ? ".hlo" : ".flo");
}

std::string BusyFlagName(const std::string& outbound, uint16_t own_zone, const FtnAddress& node) {
  return NodeBase(outbound, own_zone, node) + ".bsy";
}

std::string AttachFile(const std::string& outbound, uint16_t own_zone, const FtnAddress& node,
                       Flavour flavour, const std::string& file,
                       const std::string& superseded_folder) {
  // A zone's or a point's folder is made as binkd would make it.
  std::string zone_folder = NodeFolder(outbound, own_zone, FtnAddress{node.Zone, 0, 0, 0});
  for (const std::string& folder : {zone_folder, NodeFolder(outbound, own_zone, node)})
    if (uint16_t error = EnsureFolder(PString(folder)))
      return "the outbound folder " + folder + " cannot be made: " + DosErrorText(error).str();
  std::string flow = FlowFileName(outbound, own_zone, node, flavour);
  return WhileBusy(BusyFlagName(outbound, own_zone, node), node, [&]() -> std::string {
    std::string old_lines, kept;
    bool larger = false;
    uint16_t error = ReadFileBytes(PString(flow), 1u << 20, old_lines, larger);
    if (error != 0 && error != DosErrFileNotFound)
      return "the flow file " + flow + " cannot be read: " + DosErrorText(error).str();
    if (larger) return "the flow file " + flow + " is larger than 1 MiB";
    std::size_t at = 0;
    while (at < old_lines.size()) {
      std::size_t end = old_lines.find('\n', at);
      std::string line = old_lines.substr(at, end == std::string::npos ? end : end - at + 1);
      at = end == std::string::npos ? old_lines.size() : end + 1;
      std::string path = line.substr(std::min(line.find_first_not_of(kFlowMarks), line.size()));
      while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
      if (path.compare(0, superseded_folder.size(), superseded_folder) == 0) {
        if (path != file) DosDelete(path);
        continue;
      }
      kept += line;
      if (!kept.empty() && kept.back() != '\n') kept += '\n';
    }
    kept += "^" + file + "\n";
    if (uint16_t error = WriteFileBytes(PString(flow), kept))
      return "the flow file " + flow + " cannot be written: " + DosErrorText(error).str();
    return {};
  });
}
