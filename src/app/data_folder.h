// Where ZORBELIX.DAT, ZORBELIX.LMT and the bulletins are: the current folder
// when it holds ZORBELIX.DAT, else the data folder of --data or ZORBELIX_DATA
// (a BBS runs the door in a folder per node; the data stays in one place).
#pragma once

#include "platform/runtime/pstring.h"

// "" for the current folder, or the data folder with a separator behind it.
// A data folder that is not there ends the door with 1.
PString DataFilesPrefix();
