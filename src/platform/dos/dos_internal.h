// What the DOS module's files share among themselves.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/dos/dos.h"

// Forgets the folders found by case; part of ResetDos.
void ForgetFoundFolders();
// Closes every handle without reporting; part of ResetDos.
void CloseAllDosHandles();

// Puts a host descriptor behind a DOS handle after the share test of
// `share_mode`; closes it when refused. `host_writable`: it was opened for
// reading and writing, so it may take every lock.
uint16_t PublishDescriptor(int fd, uint8_t access, bool host_writable, uint8_t share_mode,
                           DosHandle& handle);

// The folder a host path is in: "." for a bare name.
std::string HostFolderOf(const std::string& path);
