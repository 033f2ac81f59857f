// Where the door's files are: each is looked for in the current folder first
// (where a BBS's DOS set-up puts them), then in the data folder of --data or ZORBELIX_DATA (a BBS
// runs the door in a folder per node; the data stays in one place), and the
// question file last in the share folder of the installed door.
#pragma once

#include <vector>

#include "platform/runtime/pstring.h"

struct DataFilesRecord {
  PString QuestionFile;  // the name to open
  PString LimitFile;
  // The bulletins' base (ZORBELIX, with the folder in front) when no display
  // path is given: where the plain bulletin is; a first one is made in the
  // data folder when there is one, else here; never in the share folder.
  PString BulletinBase;
};

// The data folder of the settings with a separator behind it, so that a
// file name can follow; empty when none is set.
PString DataFolder();

// Why the data folder that is set cannot be used ("no such folder", "not a
// folder", "its entries cannot be read"); empty when it can, or none is set.
PString DataFolderProblem();

// Finds them. A data folder that cannot be used ends the door with 1, one
// line for the sysop saying why.
DataFilesRecord FindDataFiles();

// The folders the question file is looked for in, in order, each empty or
// ending in a separator (the current folder is the empty one).
std::vector<PString> QuestionFileFolders();

// The bulletins beside the display path that program control set in
// DoorState, or the door's own names where the files were found.
void ChooseBulletinNames(const DataFilesRecord& files);
