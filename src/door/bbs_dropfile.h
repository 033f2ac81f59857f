// The drop files other BBSes leave (DOOR32.SYS, DOOR.SYS): read through DOS,
// their facts put where QXDOORS.DAT puts its values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "door/dropfile_formats.h"
#include "platform/runtime/pstring.h"

// DOOR.SYS has 52 lines; nothing past this many is read.
constexpr std::size_t MostDropFileLines = 64;
// A drop file is a few dozen short lines: a larger file is none (one filled
// by mistake), and reading it to its lines' ends could take for ever.
constexpr uint32_t MostDropFileBytes = 64 * 1024;
// What ReadDropFileLines gives for a file larger than that; above every DOS
// error.
constexpr uint16_t DropFileTooLarge = 0x100;

// The file's lines as a text file is read (CR LF, CR or LF, a Ctrl-Z ends
// it), each its first 255 characters; 0, the DOS error of the open, or
// DropFileTooLarge.
uint16_t ReadDropFileLines(const PString& name, std::vector<std::string>& lines);

// The COM port the caller is on: COM1 for DOOR32.SYS, which names none, and
// for DOOR.SYS's COM0:; DOOR.SYS's COMn otherwise.
uint8_t CallersPort(DropFileFormat format, const DropFileFacts& facts);

// Fills the caller fields of DoorState as ReadDropFile does for QXDOORS.DAT. The visit is local
// only when the file says so (DOOR32.SYS's comm type 0, DOOR.SYS's COM0:) and there is no line for
// the caller; a remote one runs its port at the caller's speed (115200 when the file says 0) and
// starts it.
void TakeDropFileFacts(DropFileFormat format, const DropFileFacts& facts, bool caller_line);
