// The names of the door's files in the current folder (or beside the display
// path), declared once for every floor.
#pragma once

inline constexpr const char* QuestionFileName = "ZORBELIX.DAT";
inline constexpr const char* LimitFileName = "ZORBELIX.LMT";

// The drop files the BBS may leave, searched in this order; the first is the
// name a missing one is reported under.
inline constexpr const char* DropFileNames[] = {"QXDOORS.DAT", "QXMAIN.DAT", "QXMESS.DAT",
                                                "QXFILE.DAT"};
// The common drop files of other BBSes, searched after those.
inline constexpr const char* BbsDropFileNames[] = {"DOOR32.SYS", "DOOR.SYS"};

// The bulletins: BulletinBase with the plain extension, or the display path
// with DisplayPlainExtension; the colour bulletin, the lock and a bulletin
// being written take the same base.
inline constexpr const char* BulletinBase = "ZORBELIX";
inline constexpr const char* PlainBulletinExtension = ".TOP";
inline constexpr const char* DisplayPlainExtension = ".BBS";
inline constexpr const char* ColourBulletinExtension = ".CLR";
inline constexpr const char* LockExtension = ".LCK";
inline constexpr const char* TemporaryExtension = ".$$$";
