// A stand-in TSE library for the driver's tests: only the entry points of the start up to its
// information read, with the information the test asks for through environment variables, and
// without worm_getLogMessageCertificate and the transaction entry points (so the driver meets a
// library that lacks entry points).
//   WORMSTUB_CHECK   "ers init selftest", e.g. "1 0 2" (default "1 1 1")
//   WORMSTUB_NOKEY   set: no public key;  WORMSTUB_NOSERIAL  set: no serial number
#include "WormAPI.h"
#include <cstdio>
#include <cstdlib>

struct WormContext {
    int dummy = 0;
};
struct WormInfo {
    int ers = 1, init = 1, selfTest = 1;
    unsigned char key[97] = {4};
    unsigned char serial[32] = {0xAB};
};

namespace {
WormContext g_context;
}

extern "C" {
WORMAPI WormError worm_init(WormContext** context, const char*) {
    *context = &g_context;
    return WORM_ERROR_NOERROR;
}
WORMAPI WormError worm_cleanup(WormContext*) {
    return WORM_ERROR_NOERROR;
}
WORMAPI WormError worm_tse_runSelfTest(WormContext*, const char*) {
    return WORM_ERROR_NOERROR;
}
WORMAPI WormError worm_user_login(WormContext*, WormUserId, const unsigned char*, int, int*) {
    return WORM_ERROR_NOERROR;
}
WORMAPI WormError worm_tse_ers_enable(WormContext*) {
    return WORM_ERROR_NOERROR;
}
WORMAPI WormError worm_tse_ctss_enable(WormContext*) {
    return WORM_ERROR_NOERROR;
}
WORMAPI WormError worm_transaction_openStore(WormContext*, worm_uint) {
    return WORM_ERROR_NOERROR;
}
WORMAPI WormInfo* worm_info_new(WormContext*) {
    return new WormInfo;
}
WORMAPI void worm_info_free(WormInfo* info) {
    delete info;
}
WORMAPI WormError worm_info_read(WormInfo* info) {
    if (const char* check = std::getenv("WORMSTUB_CHECK"))
        std::sscanf(check, "%d %d %d", &info->ers, &info->init, &info->selfTest);
    return WORM_ERROR_NOERROR;
}
WORMAPI uint32_t worm_info_remainingSignatures(const WormInfo*) {
    return 1000;
}
WORMAPI int worm_info_isErsInterfaceActive(const WormInfo* info) {
    return info->ers;
}
WORMAPI WormInitializationState worm_info_initializationState(const WormInfo* info) {
    return static_cast<WormInitializationState>(info->init);
}
WORMAPI int worm_info_hasPassedSelfTest(const WormInfo* info) {
    return info->selfTest;
}
WORMAPI worm_uint worm_info_certificateExpirationDate(const WormInfo*) {
    return 4102444800u;
} // 2100
WORMAPI uint32_t worm_info_firmwareVersion(const WormInfo*) {
    return 1;
}
WORMAPI uint32_t worm_info_capacity(const WormInfo*) {
    return 100;
}
WORMAPI uint32_t worm_info_size(const WormInfo*) {
    return 1;
}
WORMAPI void worm_info_tsePublicKey(const WormInfo* info, const unsigned char** key, worm_uint* length) {
    const bool none = std::getenv("WORMSTUB_NOKEY") != nullptr;
    *key = none ? nullptr : info->key;
    *length = none ? 0 : sizeof info->key;
}
WORMAPI void worm_info_tseSerialNumber(const WormInfo* info, const unsigned char** serial,
                                       worm_uint* length) {
    const bool none = std::getenv("WORMSTUB_NOSERIAL") != nullptr;
    *serial = none ? nullptr : info->serial;
    *length = none ? 0 : sizeof info->serial;
}
}
