// Who the program runs as on the host, for advice that names the user (the
// BBS's user is seldom the one who set the door up).
#pragma once

#include <string>

// The effective user's login name, or its number when it has none.
std::string HostUserName();
