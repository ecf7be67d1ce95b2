#pragma once
#include <QString>

// Writes a Microsoft Cabinet holding the one file source as entryName, MSZIP-compressed. MSZIP
// blocks (32 KB of the file each) are independent deflate streams, so they are compressed on every
// core and written in order. The cabinet is created for its owner alone. Throws PosError when it
// cannot be written (a full disk said in the owner's words); a file too large for one cabinet folder
// (65,535 blocks, 2 GB) is refused the same way.
void WriteMszipCabinet(const QString& cabinetPath, const QString& source, const QString& entryName);
