// What zorbelix-league shows: a list as text or JSON (for a board's web
// page), and when each member was last heard from.
#pragma once

#include <ostream>
#include <string>

enum class ShownList { League, Local };
enum class ShownAs { Text, Json };

// The league's list as the last import left it, or this board's own as its
// bulletin holds it now. Empty, or why it cannot be shown.
std::string ShowList(ShownList list, ShownAs as, std::ostream& out);
// One line for this board and one for each peer: when it was last heard
// from (or sent to), with its list's sequence and size.
std::string ShowStatus(std::ostream& out);
