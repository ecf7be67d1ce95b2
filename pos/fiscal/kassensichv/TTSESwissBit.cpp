/*
 * Drives the TSE's vendor C library, which is loaded at run time with dlopen rather than linked.
 * X-macro lists name each entry point once, and that list both declares a table of typed function
 * pointers and fills it by dlsym. TTSESwissBit owns the library handle, a context created by Init,
 * and the current information handle. Init must succeed before the context-based calls mean
 * anything, and ReadInfo must run before PublicKeyBase64 or SerialNumberHex. Each transaction
 * start or finish creates a TWormTransactionResponse, which holds its own dlopen reference to the
 * same file, receives the library's output and frees it on destruction.
 */
#include "TTSESwissBit.h"
#include "Errors.h"
#include "Logging.h"
#include "ProgramFolder.h"
#include "TseReport.h"
#include "WormAPI.h"
#include <QFile>
#include <QStringEncoder>
#include <dlfcn.h>

// Every entry point the driver binds: those it calls, worm_info_free (so each information read
// replaces the previous one without leaking it) and those bound for completeness but not called.
#define ZV_WORM_DRIVER_ENTRY_POINTS(X)                                                                       \
    X(worm_init)                                                                                             \
    X(worm_cleanup)                                                                                          \
    X(worm_tse_runSelfTest)                                                                                  \
    X(worm_user_login)                                                                                       \
    X(worm_tse_ers_enable)                                                                                   \
    X(worm_tse_ctss_enable)                                                                                  \
    X(worm_info_new)                                                                                         \
    X(worm_info_free)                                                                                        \
    X(worm_info_read)                                                                                        \
    X(worm_info_remainingSignatures)                                                                         \
    X(worm_info_isErsInterfaceActive)                                                                        \
    X(worm_info_initializationState)                                                                         \
    X(worm_info_hasPassedSelfTest)                                                                           \
    X(worm_info_certificateExpirationDate)                                                                   \
    X(worm_info_firmwareVersion)                                                                             \
    X(worm_info_capacity)                                                                                    \
    X(worm_info_size)                                                                                        \
    X(worm_info_tsePublicKey)                                                                                \
    X(worm_info_tseSerialNumber)                                                                             \
    X(worm_getLogMessageCertificate)                                                                         \
    X(worm_transaction_openStore)                                                                            \
    X(worm_transaction_start)                                                                                \
    X(worm_transaction_finish)                                                                               \
    X(worm_export_tar)                                                                                       \
    X(worm_export_deleteStoredData)                                                                          \
    X(worm_tse_factoryReset)                                                                                 \
    X(worm_tse_setup)                                                                                        \
    X(worm_info_tseDescription)                                                                              \
    X(worm_export_tar_filtered_time)                                                                         \
    X(worm_export_tar_filtered_transaction)                                                                  \
    X(worm_transaction_update)

// Bound separately by TWormTransactionResponse into its own table, not into the driver's.
#define ZV_WORM_RESPONSE_ENTRY_POINTS(X)                                                                     \
    X(worm_transaction_response_new)                                                                         \
    X(worm_transaction_response_free)                                                                        \
    X(worm_transaction_response_transactionNumber)                                                           \
    X(worm_transaction_response_logTime)                                                                     \
    X(worm_transaction_response_signatureCounter)                                                            \
    X(worm_transaction_response_signature)

// The pointer type is taken from the declaration in WormAPI.h, so a signature mismatch fails to
// compile instead of failing at run time.
#define ZV_DECLARE_ENTRY(name) decltype(&::name) name = nullptr;
// Expects local variables named library and fn where it is expanded. A null library leaves every
// pointer null instead of calling dlsym.
#define ZV_BIND_ENTRY(name)                                                                                  \
    fn.name = library ? reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)) : nullptr;

// The table is defined here so the header need not include WormAPI.h.
struct TTSESwissBit::EntryPoints {
    ZV_WORM_DRIVER_ENTRY_POINTS(ZV_DECLARE_ENTRY)
};

struct TWormTransactionResponse::EntryPoints {
    ZV_WORM_RESPONSE_ENTRY_POINTS(ZV_DECLARE_ENTRY)
};

namespace {
[[noreturn]] void missing(const char* name) {
    throw ETestException(QStringLiteral("Funktion nicht gefunden: ") + QLatin1String(name));
}

// RTLD_NOW resolves all of the library's symbols at load time, so an unresolved dependency fails
// here rather than on a first call. RTLD_LOCAL keeps its symbols out of the global namespace. On
// failure the dlerror text is logged and null is returned.
void* openLibrary(const QString& file) {
    void* library = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) qCWarning(lcFiscal) << "TSE library not loaded:" << ::dlerror();
    return library;
}

// Views the array's buffer without copying; the pointer is valid only while b lives unchanged.
const unsigned char* bytes(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// C callback for worm_export_tar. callbackData is the sink that ExportTar passed in. It returns 0
// to continue and 1 when the sink returns false or throws.
int exportChunk(const unsigned char* chunk, unsigned int chunkLength, void* callbackData) {
    auto* sink = static_cast<const TTSESwissBit::ChunkSink*>(callbackData);
    try {
        return (*sink)(reinterpret_cast<const char*>(chunk), static_cast<qsizetype>(chunkLength)) ? 0 : 1;
    } catch (...) {
        return 1; // nothing may unwind through the library
    }
}
} // namespace

QString ErrorName(int code) {
    static const char* const names[] = {"NOERROR",          "INVALID_PARAMETER",
                                        "NO_WORM_CARD",     "ERROR_IO",
                                        "TIMEOUT",          "OUTOFMEM",
                                        "INVALID_RESPONSE", "ERROR_STORE_FULL",
                                        "RESPONSE_MISSING", "EXPORT_NOT_INITIALIZED",
                                        "EXPORT_FAILED",    "EXPORT_TOO_MANY_RECORDS"};
    // Example: 7 gives "ERROR_STORE_FULL"; 12 or -1 give "12" and "-1".
    if (code >= 0 && code < int(std::size(names))) return QLatin1String(names[code]);
    return QString::number(code);
}

QByteArray ProcessDataBytes(const QString& processData) {
    return processData.toUtf8();
}

QByteArray SingleByteText(const QString& text) {
    QStringEncoder cp1252("Windows-1252");
    // The encoder is built per call. When the platform has no Windows-1252 codec, Latin-1
    // conversion is used instead.
    if (cp1252.isValid()) return cp1252.encode(text);
    return text.toLatin1();
}

// ---- TWormTransactionResponse ----

TWormTransactionResponse::TWormTransactionResponse(const QString& libraryFile, WormContext* context)
    : m_fn(std::make_unique<EntryPoints>()) {
    // Opens a second reference to the library file, so the response's free function stays mapped
    // even if the driver unloads first.
    void* library = openLibrary(libraryFile);
    EntryPoints& fn = *m_fn;
    ZV_WORM_RESPONSE_ENTRY_POINTS(ZV_BIND_ENTRY)
    m_library = library;
    // A throwing constructor never runs the destructor, so the reference just opened must be
    // closed here before throwing.
    if (!fn.worm_transaction_response_new) {
        if (m_library) ::dlclose(m_library);
        missing("worm_transaction_response_new");
    }
    m_handle = fn.worm_transaction_response_new(context);
}

// The response is freed before dlclose because its free function lives inside the library.
TWormTransactionResponse::~TWormTransactionResponse() {
    if (m_handle && m_fn->worm_transaction_response_free) m_fn->worm_transaction_response_free(m_handle);
    if (m_library) ::dlclose(m_library);
}

// Each getter throws when its entry point is unbound and otherwise reads the handle filled by the
// start or finish call.
qint64 TWormTransactionResponse::transactionNumber() const {
    if (!m_fn->worm_transaction_response_transactionNumber)
        missing("worm_transaction_response_transactionNumber");
    return static_cast<qint64>(m_fn->worm_transaction_response_transactionNumber(m_handle));
}

qint64 TWormTransactionResponse::logTime() const {
    if (!m_fn->worm_transaction_response_logTime) missing("worm_transaction_response_logTime");
    return static_cast<qint64>(m_fn->worm_transaction_response_logTime(m_handle));
}

qint64 TWormTransactionResponse::signatureCounter() const {
    if (!m_fn->worm_transaction_response_signatureCounter)
        missing("worm_transaction_response_signatureCounter");
    return static_cast<qint64>(m_fn->worm_transaction_response_signatureCounter(m_handle));
}

QByteArray TWormTransactionResponse::signature() const {
    if (!m_fn->worm_transaction_response_signature) missing("worm_transaction_response_signature");
    const unsigned char* data = nullptr;
    worm_uint length = 0;
    m_fn->worm_transaction_response_signature(m_handle, &data, &length);
    // The library's buffer is copied into the QByteArray. A null or empty result gives an empty
    // array.
    if (!data || length == 0) return {};
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

// ---- TTSESwissBit ----

TTSESwissBit::TTSESwissBit(const QString& libraryFile)
    : m_libraryFile(libraryFile.isEmpty() ? ProgramFolder::file(QLatin1String(TseLibraryFile)) : libraryFile),
      m_fn(std::make_unique<EntryPoints>()) {
    // An empty libraryFile falls back to TseLibraryFile in the program folder. A load failure
    // leaves every pointer null, so each operation later throws through need.
    void* library = openLibrary(m_libraryFile);
    EntryPoints& fn = *m_fn;
    ZV_WORM_DRIVER_ENTRY_POINTS(ZV_BIND_ENTRY)
    m_library = library;
}

// Exceptions are swallowed because throwing from a destructor would terminate the program.
// freeInfo is harmless after Cleanup, which already cleared m_info.
TTSESwissBit::~TTSESwissBit() {
    try {
        if (m_initialised) Cleanup();
        freeInfo();
    } catch (...) {
        // failures of the clean-up are of no consequence at the end
    }
    // The table is reset after unloading so no pointer refers into unmapped code.
    if (m_library) ::dlclose(m_library);
    m_library = nullptr;
    *m_fn = EntryPoints{};
}

// Returns the pointer unchanged, or throws ETestException naming it when it is null.
template <typename F> F TTSESwissBit::need(F fn, const char* name) const {
    if (!fn) missing(name);
    return fn;
}

bool TTSESwissBit::hasEntryPoint(const QString& name) const {
#define ZV_HAS_ENTRY(entry)                                                                                  \
    if (name == QLatin1String(#entry)) return m_fn->entry != nullptr;
    // Expands to one comparison per bound name. Any other name, including the response entry
    // points, gives false.
    ZV_WORM_DRIVER_ENTRY_POINTS(ZV_HAS_ENTRY)
#undef ZV_HAS_ENTRY
    return false;
}

QStringList TTSESwissBit::boundEntryPoints() {
    QStringList names;
#define ZV_NAME_ENTRY(entry) names << QStringLiteral(#entry);
    // Needs no instance: the names come from the macro text, not from the loaded library.
    ZV_WORM_DRIVER_ENTRY_POINTS(ZV_NAME_ENTRY)
#undef ZV_NAME_ENTRY
    return names;
}

int TTSESwissBit::Init(const QString& mountPoint) {
    // A repeated call returns 0 without touching the context. A failed worm_init leaves the flag
    // false, so Init can be retried.
    if (m_initialised) return 0;
    auto init = need(m_fn->worm_init, "worm_init");
    const QByteArray mount = QFile::encodeName(mountPoint);
    // worm_init writes the new context into m_context.
    const int rc = init(&m_context, mount.constData());
    if (rc == 0) m_initialised = true;
    return rc;
}

void TTSESwissBit::Cleanup() {
    // need throws before any state changes when worm_cleanup is unbound.
    auto cleanup = need(m_fn->worm_cleanup, "worm_cleanup");
    freeInfo(); // an information read belongs to the context
    cleanup(m_context);
    // Clearing the context and flag lets Init create a fresh context afterwards.
    m_context = nullptr;
    m_initialised = false;
}

int TTSESwissBit::RunSelfTest(const QString& clientId) {
    return need(m_fn->worm_tse_runSelfTest, "worm_tse_runSelfTest")(m_context,
                                                                    SingleByteText(clientId).constData());
}

int TTSESwissBit::UserLogin(int user, const QString& pin) {
    auto login = need(m_fn->worm_user_login, "worm_user_login");
    const QByteArray bytesOfPin = SingleByteText(pin);
    int remaining = 0; // not read
    // The PIN goes as raw bytes with an explicit length rather than as a terminated string.
    return login(m_context, static_cast<WormUserId>(user), bytes(bytesOfPin),
                 static_cast<int>(bytesOfPin.size()), &remaining);
}

int TTSESwissBit::ErsEnable() {
    return need(m_fn->worm_tse_ers_enable, "worm_tse_ers_enable")(m_context);
}

int TTSESwissBit::CtssEnable() {
    return need(m_fn->worm_tse_ctss_enable, "worm_tse_ctss_enable")(m_context);
}

void TTSESwissBit::freeInfo() {
    // Tolerates a missing info handle or an unbound free function, and always clears the pointer.
    if (m_info && m_fn->worm_info_free) m_fn->worm_info_free(m_info);
    m_info = nullptr;
}

TInfo TTSESwissBit::ReadInfo() {
    auto infoNew = need(m_fn->worm_info_new, "worm_info_new");
    auto infoRead = need(m_fn->worm_info_read, "worm_info_read");
    // Only worm_info_new and worm_info_read are checked before the old handle is freed. Any later
    // getter that is missing throws after m_info has already been replaced.
    freeInfo();
    m_info = infoNew(m_context);
    TInfo info;
    // The values below are read whatever readResult reports; callers must check it.
    info.readResult = infoRead(m_info);
    info.remainingSignatures =
        need(m_fn->worm_info_remainingSignatures, "worm_info_remainingSignatures")(m_info);
    info.ersInterfaceActive =
        need(m_fn->worm_info_isErsInterfaceActive, "worm_info_isErsInterfaceActive")(m_info);
    info.initializationState =
        need(m_fn->worm_info_initializationState, "worm_info_initializationState")(m_info);
    info.selfTestPassed = need(m_fn->worm_info_hasPassedSelfTest, "worm_info_hasPassedSelfTest")(m_info);
    const worm_uint expiry =
        need(m_fn->worm_info_certificateExpirationDate, "worm_info_certificateExpirationDate")(m_info);
    // Built without a time spec, so the QDateTime is local time.
    info.certificateExpiration = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(expiry));
    info.firmwareVersion = need(m_fn->worm_info_firmwareVersion, "worm_info_firmwareVersion")(m_info);
    info.capacity = need(m_fn->worm_info_capacity, "worm_info_capacity")(m_info);
    info.size = need(m_fn->worm_info_size, "worm_info_size")(m_info);
    return info;
}

QString TTSESwissBit::PublicKeyBase64() {
    auto key = need(m_fn->worm_info_tsePublicKey, "worm_info_tsePublicKey");
    const unsigned char* data = nullptr;
    worm_uint length = 0;
    // Without a prior ReadInfo the library is not called and the result is empty.
    if (m_info) key(m_info, &data, &length);
    if (!data || length == 0) return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length)).toBase64());
}

QString TTSESwissBit::SerialNumberHex() {
    auto serial = need(m_fn->worm_info_tseSerialNumber, "worm_info_tseSerialNumber");
    const unsigned char* data = nullptr;
    worm_uint length = 0;
    if (m_info) serial(m_info, &data, &length);
    if (!data || length == 0) return {};
    // Example: bytes 0x0A 0xFF give "0AFF".
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length)).toHex().toUpper());
}

QString TTSESwissBit::LogMessageCertificate() {
    auto certificate = need(m_fn->worm_getLogMessageCertificate, "Tworm_getLogMessageCertificate");
    uint32_t length = 0;
    // Two-call protocol: the first call with a null buffer asks only for the length, and the
    // second fills a buffer of that size.
    if (certificate(m_context, nullptr, &length) != 0 || length == 0) return {};
    QByteArray buffer(static_cast<qsizetype>(length), '\0');
    if (certificate(m_context, reinterpret_cast<unsigned char*>(buffer.data()), &length) != 0) return {};
    // Cut at the first NUL, so a terminator counted in the length is not included in the text.
    return QString::fromLatin1(buffer.constData(), qstrnlen(buffer.constData(), buffer.size()));
}

int TTSESwissBit::SetTime(const QDateTime& at) {
    // The TSE counts whole seconds on from the second it is given. Rounded up, its clock never falls
    // behind the till's own.
    const qint64 seconds = (at.toMSecsSinceEpoch() + 999) / 1000;
    return need(m_fn->worm_transaction_openStore,
                "worm_transaction_openStore")(m_context, static_cast<worm_uint>(seconds));
}

TTransaktionStart TTSESwissBit::TransactionStart(const QString& clientId, const QString& processData,
                                                 const QString& processType) {
    auto start = need(m_fn->worm_transaction_start, "worm_transaction_start");
    TTransaktionStart result;
    // The response exists before the call so its handle can receive the output. Creating it throws
    // when worm_transaction_response_new is unbound.
    result.response = std::make_unique<TWormTransactionResponse>(m_libraryFile, m_context);
    const QByteArray client = SingleByteText(clientId);
    const QByteArray data = ProcessDataBytes(processData);
    const QByteArray type = SingleByteText(processType);
    // The length passed is in UTF-8 bytes, not characters; "ä" counts as 2.
    const int rc = start(m_context, client.constData(), bytes(data), static_cast<worm_uint>(data.size()),
                         type.constData(), result.response->handle());
    if (rc != 0) {
        TseReport(QStringLiteral("Fehler worm_transaction_start:") + QString::number(rc));
        // The response is kept even on failure, while the number and time stay at -1.
        return result;
    }
    result.transactionNumber = result.response->transactionNumber();
    result.logTime = result.response->logTime();
    return result;
}

TTransaktionEnde TTSESwissBit::TransactionFinish(const QString& clientId, qint64 transactionNumber,
                                                 const QString& processType, const QString& processData) {
    auto finish = need(m_fn->worm_transaction_finish, "worm_transaction_finish");
    TTransaktionEnde result;
    result.response = std::make_unique<TWormTransactionResponse>(m_libraryFile, m_context);
    const QByteArray client = SingleByteText(clientId);
    const QByteArray data = ProcessDataBytes(processData);
    const QByteArray type = SingleByteText(processType);
    const int rc =
        finish(m_context, client.constData(), static_cast<worm_uint>(transactionNumber), bytes(data),
               static_cast<worm_uint>(data.size()), type.constData(), result.response->handle());
    if (rc != 0) {
        TseReport(QStringLiteral("Fehler worm_transaction_finish:") + QString::number(rc));
        result.errorCode = rc;
        return result;
    }
    result.signature = QString::fromLatin1(result.response->signature().toBase64());
    result.signatureCounter = result.response->signatureCounter();
    result.logTime = result.response->logTime();
    result.errorCode = 0;
    return result;
}

int TTSESwissBit::ExportTar(const ChunkSink& sink) {
    auto exportTar = need(m_fn->worm_export_tar, "worm_export_tar");
    // The sink goes through the library as void*; exportChunk casts it back to const. The
    // reference is used only during this call.
    return exportTar(m_context, &exportChunk, const_cast<ChunkSink*>(&sink));
}

int TTSESwissBit::DeleteStoredData() {
    // Returns the library's code unchanged; ErrorName turns it into text.
    return need(m_fn->worm_export_deleteStoredData, "worm_export_deleteStoredData")(m_context);
}
