// The TSE archive (BSI TR-03153): a TAR with info.csv, the log-message certificate and one file per log
// message, streamed to the caller's callback record by record, so memory stays flat however large the
// store is.
#pragma once

#include "Store.h"
#include "WormAPI.h"
#include <cstdint>
#include <optional>
#include <string>

namespace zvtse {

struct ExportFilter {
    std::optional<std::uint64_t> fromTime, toTime;               // log time, inclusive
    std::optional<std::uint64_t> fromTransaction, toTransaction; // transaction number, inclusive
    std::string clientId;                                        // empty: every client
};

// Writes the archive of the messages in the store's first `end` bytes; returns a WormError.
int exportTar(const Store& store, const ExportFilter& filter, std::uint64_t end, std::int64_t exportTime,
              WormExportTarCallback callback, void* callbackData);

} // namespace zvtse
