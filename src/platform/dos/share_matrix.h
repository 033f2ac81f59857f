// The DOS file-sharing decision, kept apart from the locks that carry it
// between processes.
//
// Two kinds of handle exist. Compatibility-mode handles (sharing bits 0, and
// every create) get along with each other whatever their access, and with no
// sharing-mode handle. Sharing-mode handles get along when neither denies an
// access the other has: deny-all denies read and write, deny-write denies
// write, deny-read denies read, deny-none nothing; read/write access counts as
// both. With the first open as the row and the next as the column:
//
//                 compat    deny all  deny wr   deny rd   deny none
//                 R  W  RW  R  W  RW  R  W  RW  R  W  RW  R  W  RW
//   compat   any  Y  Y  Y   -  -  -   -  -  -   -  -  -   -  -  -
//   deny all any  -  -  -   -  -  -   -  -  -   -  -  -   -  -  -
//   deny wr  R    -  -  -   -  -  -   Y  -  -   -  -  -   Y  -  -
//            W    -  -  -   -  -  -   -  -  -   Y  -  -   Y  -  -
//            RW   -  -  -   -  -  -   -  -  -   -  -  -   Y  -  -
//   deny rd  R    -  -  -   -  -  -   -  Y  -   -  -  -   -  Y  -
//            W    -  -  -   -  -  -   -  -  -   -  Y  -   -  Y  -
//            RW   -  -  -   -  -  -   -  -  -   -  -  -   -  Y  -
//   deny no  R    -  -  -   -  -  -   Y  Y  Y   -  -  -   Y  Y  Y
//            W    -  -  -   -  -  -   -  -  -   Y  Y  Y   Y  Y  Y
//            RW   -  -  -   -  -  -   -  -  -   -  -  -   Y  Y  Y
//
// DOS also opens a file with the read-only attribute for compatibility-mode
// reading as if read, deny write was asked (DosEffectiveShareMode).
#pragma once

#include <cstdint>

// True when the access bits (0-2) and sharing bits (4-6) are ones DOS knows.
bool DosModeIsValid(uint8_t mode);

// The mode that takes part in the matrix: access and sharing bits only, with
// the read-only rule applied.
uint8_t DosEffectiveShareMode(uint8_t mode, bool read_only_file);

// Whether a handle opened with `new_mode` may join one open with `held_mode`
// (both effective modes).
bool DosShareAllows(uint8_t held_mode, uint8_t new_mode);

// How a handle's mode is published to other processes: each open handle
// holds a shared lock on every marker of ShareMarkersHeld, and a new open is
// refused when another handle holds a marker of ShareMarkersProbed. Bits are
// 1 << ShareMarker.
enum ShareMarker : uint8_t {
  ShareMarkerHasRead = 0,
  ShareMarkerHasWrite = 1,
  ShareMarkerDeniesRead = 2,
  ShareMarkerDeniesWrite = 3,
  ShareMarkerCompat = 4,
};
constexpr int ShareMarkerCount = 5;
uint8_t ShareMarkersHeld(uint8_t mode);
uint8_t ShareMarkersProbed(uint8_t mode);
