// DOS error numbers as the door sees them.
#pragma once

#include <cstdint>

constexpr uint16_t DosErrInvalidFunction = 1;
constexpr uint16_t DosErrFileNotFound = 2;
constexpr uint16_t DosErrPathNotFound = 3;
constexpr uint16_t DosErrTooManyOpenFiles = 4;
constexpr uint16_t DosErrAccessDenied = 5;
constexpr uint16_t DosErrInvalidHandle = 6;
constexpr uint16_t DosErrInsufficientMemory = 8;
constexpr uint16_t DosErrInvalidAccess = 12;
constexpr uint16_t DosErrInvalidData = 13;
constexpr uint16_t DosErrInvalidDrive = 15;
constexpr uint16_t DosErrNotSameDevice = 17;
constexpr uint16_t DosErrNoMoreFiles = 18;
constexpr uint16_t DosErrSeek = 25;  // a seek before the start or past 4 GiB
constexpr uint16_t DosErrWriteFault = 29;
constexpr uint16_t DosErrReadFault = 30;
constexpr uint16_t DosErrGeneralFailure = 31;
constexpr uint16_t DosErrSharingViolation = 32;
constexpr uint16_t DosErrLockViolation = 33;
constexpr uint16_t DosErrDiskFull = 39;  // also what a short write to a full disk reports on commit
constexpr uint16_t DosErrFileExists = 80;
