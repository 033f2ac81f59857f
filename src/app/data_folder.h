// Where the door's files are: each is looked for in the current folder first
// (as designed), then in the data folder of --data or ZORBELIX_DATA (a BBS
// runs the door in a folder per node; the data stays in one place), and the
// question file last in the share folder of the installed door.
#pragma once

#include "platform/runtime/pstring.h"

struct DataFilesRecord {
  PString QuestionFile;  // the name to open
  PString LimitFile;
  // The bulletins' base (ZORBELIX, with the folder in front) when no display
  // path is given: where the plain bulletin is; a first one is made in the
  // data folder when there is one, else here; never in the share folder.
  PString BulletinBase;
};

// Finds them. A data folder that is not there ends the door with 1, one line
// for the sysop saying so.
DataFilesRecord FindDataFiles();
