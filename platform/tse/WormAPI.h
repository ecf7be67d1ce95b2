/* The C interface of the software TSE (libWormAPI.so): the worm_* entry points a till binds by name
 * with dlopen/dlsym. Widths and codes follow the TSE vendor's published interface, so a vendor's
 * Linux library with the same names can take this library's place.
 *
 * Conventions
 * - Every call that talks to the TSE returns a WormError (0 = WORM_ERROR_NOERROR).
 * - Texts passed in are zero-terminated single-byte strings; process data is bytes plus a count.
 * - Pointers handed out (public key, serial number, signature, description) belong to the object
 *   they were read from and stay valid until that object is freed or read again.
 * - One context per TSE at a time; calls on one context are serialised.
 */
#ifndef ZANQVELMORA_WORMAPI_H
#define ZANQVELMORA_WORMAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define WORMAPI __attribute__((visibility("default")))
#else
#define WORMAPI
#endif

typedef uint64_t worm_uint;

typedef struct WormContext WormContext;
typedef struct WormInfo WormInfo;
typedef struct WormTransactionResponse WormTransactionResponse;

typedef enum WormUserId {
    WORM_USER_UNAUTHENTICATED = 0,
    WORM_USER_ADMIN = 1,
    WORM_USER_TIME_ADMIN = 2
} WormUserId;

typedef enum WormInitializationState {
    WORM_INIT_UNINITIALIZED = 0,
    WORM_INIT_INITIALIZED = 1,
    WORM_INIT_DECOMMISSIONED = 2
} WormInitializationState;

typedef enum WormError {
    WORM_ERROR_NOERROR = 0,
    WORM_ERROR_INVALID_PARAMETER = 1,
    WORM_ERROR_NO_WORM_CARD = 2,
    WORM_ERROR_IO = 3,
    WORM_ERROR_TIMEOUT = 4,
    WORM_ERROR_OUTOFMEM = 5,
    WORM_ERROR_INVALID_RESPONSE = 6,
    WORM_ERROR_STORE_FULL_INTERNAL = 7,
    WORM_ERROR_RESPONSE_MISSING = 8,
    WORM_ERROR_EXPORT_NOT_INITIALIZED = 9,
    WORM_ERROR_EXPORT_FAILED = 10,
    WORM_ERROR_UNKNOWN = 0x1001,
    WORM_ERROR_NO_TIME_SET = 0x1002,
    WORM_ERROR_TRANSACTION_NOT_STARTED = 0x1008,
    WORM_ERROR_MAX_PARALLEL_TRANSACTIONS = 0x1009,
    WORM_ERROR_CERTIFICATE_EXPIRED = 0x100A,
    WORM_ERROR_CMD_NOT_ALLOWED = 0x100D,
    WORM_ERROR_TRANSACTION_SIGNATURES_EXCEEDED = 0x100E,
    WORM_ERROR_EXPORT_UNACKNOWLEDGED_DATA = 0x1012,
    WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST = 0x1054,
    WORM_ERROR_TSE_ALREADY_INITIALIZED = 0x10FD,
    WORM_ERROR_AUTHENTICATION_FAILED = 0x1100,
    WORM_ERROR_AUTHENTICATION_PIN_BLOCKED = 0x1201,
    WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN = 0x1202,
    WORM_ERROR_SELF_TEST_FAILED_CSP = 0x1310
} WormError;

/* Called for every chunk of an exported archive, in order; a non-zero return aborts the export,
 * which then returns WORM_ERROR_EXPORT_FAILED. It must not call into the library with the same context. */
typedef int (*WormExportTarCallback)(const unsigned char* chunk, unsigned int chunkLength,
                                     void* callbackData);

/* Library */
WORMAPI const char* worm_getVersion(void);
WORMAPI const char* worm_signatureAlgorithm(void);
WORMAPI const char* worm_logTimeFormat(void);

/* Context: mountPoint is a folder path, or a drive form such as "E:" (see README). */
WORMAPI WormError worm_init(WormContext** context, const char* mountPoint);
WORMAPI WormError worm_cleanup(WormContext* context);

/* Status information: worm_info_read takes a snapshot that the getters return. */
WORMAPI WormInfo* worm_info_new(WormContext* context);
WORMAPI void worm_info_free(WormInfo* info);
WORMAPI WormError worm_info_read(WormInfo* info);
WORMAPI uint32_t worm_info_capacity(const WormInfo* info);
WORMAPI uint32_t worm_info_size(const WormInfo* info);
WORMAPI int worm_info_hasValidTime(const WormInfo* info);
WORMAPI int worm_info_hasPassedSelfTest(const WormInfo* info);
WORMAPI int worm_info_isCtssInterfaceActive(const WormInfo* info);
WORMAPI int worm_info_isErsInterfaceActive(const WormInfo* info);
WORMAPI WormInitializationState worm_info_initializationState(const WormInfo* info);
WORMAPI uint32_t worm_info_firmwareVersion(const WormInfo* info);
WORMAPI uint32_t worm_info_startedTransactions(const WormInfo* info);
WORMAPI uint32_t worm_info_maxStartedTransactions(const WormInfo* info);
WORMAPI uint32_t worm_info_createdSignatures(const WormInfo* info);
WORMAPI uint32_t worm_info_maxSignatures(const WormInfo* info);
WORMAPI uint32_t worm_info_remainingSignatures(const WormInfo* info);
WORMAPI worm_uint worm_info_certificateExpirationDate(const WormInfo* info);
WORMAPI void worm_info_tsePublicKey(const WormInfo* info, const unsigned char** publicKey,
                                    worm_uint* publicKeyLength);
WORMAPI void worm_info_tseSerialNumber(const WormInfo* info, const unsigned char** serialNumber,
                                       worm_uint* serialNumberLength);
WORMAPI const char* worm_info_tseDescription(const WormInfo* info);

/* Maintenance */
WORMAPI WormError worm_tse_factoryReset(WormContext* context);
WORMAPI WormError worm_tse_setup(WormContext* context, const unsigned char* credentialSeed,
                                 int credentialSeedLength, const unsigned char* adminPuk, int adminPukLength,
                                 const unsigned char* adminPin, int adminPinLength,
                                 const unsigned char* timeAdminPin, int timeAdminPinLength,
                                 const char* clientId);
WORMAPI WormError worm_tse_ctss_enable(WormContext* context);
WORMAPI WormError worm_tse_ers_enable(WormContext* context);
WORMAPI WormError worm_tse_runSelfTest(WormContext* context, const char* clientId);
WORMAPI WormError worm_tse_updateTime(WormContext* context, worm_uint time);

/* Users */
WORMAPI WormError worm_user_login(WormContext* context, WormUserId id, const unsigned char* pin,
                                  int pinLength, int* remainingRetries);
WORMAPI WormError worm_user_logout(WormContext* context, WormUserId id);
WORMAPI WormError worm_user_unblock(WormContext* context, WormUserId id, const unsigned char* puk,
                                    int pukLength, const unsigned char* newPin, int newPinLength,
                                    int* remainingRetries);
WORMAPI WormError worm_user_change_pin(WormContext* context, WormUserId id, const unsigned char* pin,
                                       int pinLength, const unsigned char* newPin, int newPinLength,
                                       int* remainingRetries);

/* Transactions */
WORMAPI WormError worm_transaction_openStore(WormContext* context, worm_uint time);
WORMAPI WormError worm_transaction_start(WormContext* context, const char* clientId,
                                         const unsigned char* processData, worm_uint processDataLength,
                                         const char* processType, WormTransactionResponse* response);
WORMAPI WormError worm_transaction_update(WormContext* context, const char* clientId,
                                          worm_uint transactionNumber, const unsigned char* processData,
                                          worm_uint processDataLength, const char* processType,
                                          WormTransactionResponse* response);
WORMAPI WormError worm_transaction_finish(WormContext* context, const char* clientId,
                                          worm_uint transactionNumber, const unsigned char* processData,
                                          worm_uint processDataLength, const char* processType,
                                          WormTransactionResponse* response);
WORMAPI WormTransactionResponse* worm_transaction_response_new(WormContext* context);
WORMAPI void worm_transaction_response_free(WormTransactionResponse* response);
WORMAPI worm_uint worm_transaction_response_logTime(const WormTransactionResponse* response);
WORMAPI worm_uint worm_transaction_response_signatureCounter(const WormTransactionResponse* response);
WORMAPI worm_uint worm_transaction_response_transactionNumber(const WormTransactionResponse* response);
WORMAPI void worm_transaction_response_serialNumber(const WormTransactionResponse* response,
                                                    const unsigned char** serialNumber,
                                                    worm_uint* serialNumberLength);
WORMAPI void worm_transaction_response_signature(const WormTransactionResponse* response,
                                                 const unsigned char** signature, worm_uint* signatureLength);

/* Export */
WORMAPI WormError worm_getLogMessageCertificate(WormContext* context, unsigned char* certificate,
                                                uint32_t* certificateLength);
WORMAPI WormError worm_export_tar(WormContext* context, WormExportTarCallback callback, void* callbackData);
WORMAPI WormError worm_export_tar_filtered_time(WormContext* context, worm_uint startDate, worm_uint endDate,
                                                const char* clientId, WormExportTarCallback callback,
                                                void* callbackData);
WORMAPI WormError worm_export_tar_filtered_transaction(WormContext* context, worm_uint startTransactionNumber,
                                                       worm_uint endTransactionNumber, const char* clientId,
                                                       WormExportTarCallback callback, void* callbackData);
WORMAPI WormError worm_export_deleteStoredData(WormContext* context);

#ifdef __cplusplus
}
#endif

#endif
