// zorbelix --check: what a visit will need, tried before a caller tries it,
// as the user the door runs as, without changing anything.
#pragma once

#include <ostream>

#include "app/options.h"

// Reads the settings as a visit does and tries the data folder, the question
// file, the bulletins with their lock and temporaries, the log, the serial
// devices of the COM lines and the drop file. Writes one line per problem to
// `out`, each saying what is wrong and what to do, or one line saying all is
// well; returns the exit code, 1 when there is a problem. No screen, line or
// caller is opened and no file is left behind: a folder is proved writable
// with a file of the check's own, removed at once.
int CheckTheSetUp(const DoorOptions& options, std::ostream& out);
