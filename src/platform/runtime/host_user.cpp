#include "platform/runtime/host_user.h"

#include <pwd.h>
#include <unistd.h>

std::string HostUserName() {
  uid_t uid = geteuid();
  if (const passwd* entry = getpwuid(uid)) return entry->pw_name;
  return std::to_string(uid);
}
