// Fault switches for tests and demonstrations: the text file TSE_FAULT.TXT beside TSE_COMM.DAT on the
// TSE's drive. One switch per line ('#' starts a comment):
//   fail <entry point|*> [code]  the next call of that entry point (any, with *) fails with the code
//                                (default 3, WORM_ERROR_IO); the line is removed when it fires
//   full                         the store is full: signing calls fail with 7
//   worn-out                     no signatures left: signing calls fail with 0x100E
//   removed                      the stick is gone: every call fails with 2
//   expires <unix seconds>       the certificate is taken to expire at that time
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zvtse {

struct Faults {
    bool full = false;
    bool wornOut = false;
    bool removed = false;
    std::optional<std::int64_t> expires;
    int failure = 0; // the code of a "fail" line that fired for this call, else 0
};

inline constexpr const char* FaultFileName = "TSE_FAULT.TXT";

// Reads the switches of the drive folder for a call of `entryPoint`, consuming a matching "fail" line.
Faults readFaults(const std::string& driveFolder, const char* entryPoint);

} // namespace zvtse
