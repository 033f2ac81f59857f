#include "platform/dos/share_matrix.h"

#include "platform/dos/dos.h"

namespace {
uint8_t Access(uint8_t mode) { return mode & 0x07; }
uint8_t Sharing(uint8_t mode) { return mode & 0x70; }
bool IsCompat(uint8_t mode) { return Sharing(mode) == DosShareCompat; }
bool Reads(uint8_t mode) {
  return Access(mode) == DosAccessRead || Access(mode) == DosAccessReadWrite;
}
bool Writes(uint8_t mode) {
  return Access(mode) == DosAccessWrite || Access(mode) == DosAccessReadWrite;
}
bool DeniesRead(uint8_t mode) {
  return Sharing(mode) == DosShareDenyAll || Sharing(mode) == DosShareDenyRead;
}
bool DeniesWrite(uint8_t mode) {
  return Sharing(mode) == DosShareDenyAll || Sharing(mode) == DosShareDenyWrite;
}
constexpr uint8_t Bit(ShareMarker m) { return static_cast<uint8_t>(1u << m); }
}  // namespace

bool DosModeIsValid(uint8_t mode) {
  return Access(mode) <= DosAccessReadWrite && Sharing(mode) <= DosShareDenyNone;
}

uint8_t DosEffectiveShareMode(uint8_t mode, bool read_only_file) {
  uint8_t effective = Access(mode) | Sharing(mode);
  if (read_only_file && effective == (DosAccessRead | DosShareCompat))
    effective = DosAccessRead | DosShareDenyWrite;
  return effective;
}

bool DosShareAllows(uint8_t held_mode, uint8_t new_mode) {
  if (IsCompat(held_mode) || IsCompat(new_mode)) return IsCompat(held_mode) && IsCompat(new_mode);
  if (Reads(new_mode) && DeniesRead(held_mode)) return false;
  if (Writes(new_mode) && DeniesWrite(held_mode)) return false;
  if (Reads(held_mode) && DeniesRead(new_mode)) return false;
  if (Writes(held_mode) && DeniesWrite(new_mode)) return false;
  return true;
}

uint8_t ShareMarkersHeld(uint8_t mode) {
  if (IsCompat(mode)) return Bit(ShareMarkerCompat);
  uint8_t held = 0;
  if (Reads(mode)) held |= Bit(ShareMarkerHasRead);
  if (Writes(mode)) held |= Bit(ShareMarkerHasWrite);
  if (DeniesRead(mode)) held |= Bit(ShareMarkerDeniesRead);
  if (DeniesWrite(mode)) held |= Bit(ShareMarkerDeniesWrite);
  return held;
}

uint8_t ShareMarkersProbed(uint8_t mode) {
  // Every sharing-mode handle has read or write access, so a compatibility
  // open finds them all through the two access markers.
  if (IsCompat(mode)) return Bit(ShareMarkerHasRead) | Bit(ShareMarkerHasWrite);
  uint8_t probed = Bit(ShareMarkerCompat);
  if (Reads(mode)) probed |= Bit(ShareMarkerDeniesRead);
  if (Writes(mode)) probed |= Bit(ShareMarkerDeniesWrite);
  if (DeniesRead(mode)) probed |= Bit(ShareMarkerHasRead);
  if (DeniesWrite(mode)) probed |= Bit(ShareMarkerHasWrite);
  return probed;
}
