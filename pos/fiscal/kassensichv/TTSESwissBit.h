#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Handles of the TSE library (declared in its C interface WormAPI.h).
struct WormContext;
struct WormInfo;
struct WormTransactionResponse;

// Name of the TSE library file in the program folder.
inline constexpr char TseLibraryFile[] = "libWormAPI.so";

// Library code as a name: 0 to 11 by name, any other code in decimal.
QString ErrorName(int code);

// Client ID, process type and PIN go to the TSE as single-byte texts (Windows-1252; Latin-1 when the
// system lacks that codec).
QByteArray SingleByteText(const QString& text);
// Process data goes to the TSE as UTF-8, the encoding the DSFinV-K export declares for it
// (TSE_PD_ENCODING), so an auditor reads the signed bytes as the till meant them.
QByteArray ProcessDataBytes(const QString& processData);

// One transaction response of the library. Holds a library reference of its own (the system shares
// the loaded library) so the response can outlive nothing it needs; frees the response on destruction.
class TWormTransactionResponse {
public:
    TWormTransactionResponse(const QString& libraryFile, WormContext* context);
    ~TWormTransactionResponse();
    TWormTransactionResponse(const TWormTransactionResponse&) = delete;
    TWormTransactionResponse& operator=(const TWormTransactionResponse&) = delete;

    WormTransactionResponse* handle() const { return m_handle; }
    qint64 transactionNumber() const;
    qint64 logTime() const;
    qint64 signatureCounter() const;
    QByteArray signature() const;

private:
    struct EntryPoints;
    void* m_library = nullptr;
    std::unique_ptr<EntryPoints> m_fn;
    WormTransactionResponse* m_handle = nullptr;
};

// Result of a transaction start: -1 until known.
struct TTransaktionStart {
    qint64 transactionNumber = -1;
    qint64 logTime = -1; // Unix seconds (UTC)
    std::unique_ptr<TWormTransactionResponse> response;
};

// Result of a transaction finish: errorCode -1 until the call, 0 on success, else the library's code.
struct TTransaktionEnde {
    int errorCode = -1;
    qint64 signatureCounter = -1;
    QString signature;   // standard base64 of the signature bytes
    qint64 logTime = -1; // Unix seconds (UTC)
    std::unique_ptr<TWormTransactionResponse> response;
};

// Result of an information read (readResult 0 = ok).
struct TInfo {
    int readResult = -1;
    qint64 remainingSignatures = 0;
    QDateTime certificateExpiration; // from Unix seconds, as local time
    int ersInterfaceActive = 0;
    int initializationState = 0;
    int selfTestPassed = 0;
    qint64 firmwareVersion = 0;
    qint64 capacity = 0;
    qint64 size = 0;
};

// The driver of the TSE: loads libWormAPI.so with dlopen and binds every entry point by name (an
// entry point the library lacks stays empty; calling an operation that needs it raises
// ETestException "Funktion nicht gefunden: " + name). One instance for the program run.
class TTSESwissBit {
public:
    // Loads the library from the program folder, or from the given file. A library that cannot be
    // loaded leaves every entry point empty; the object still exists.
    explicit TTSESwissBit(const QString& libraryFile = QString());
    // Cleanup when initialised (failures ignored), then unloads the library.
    ~TTSESwissBit();
    TTSESwissBit(const TTSESwissBit&) = delete;
    TTSESwissBit& operator=(const TTSESwissBit&) = delete;

    bool isLoaded() const { return m_library != nullptr; }
    bool isInitialised() const { return m_initialised; }
    QString libraryFile() const { return m_libraryFile; }
    // Whether the library provided the entry point of that name (only the names the driver binds).
    bool hasEntryPoint(const QString& name) const;
    // The names the driver binds, in its table order.
    static QStringList boundEntryPoints();

    // 0 at once when already initialised; else worm_init, the flag set on 0.
    int Init(const QString& mountPoint);
    void Cleanup();
    int RunSelfTest(const QString& clientId);
    int UserLogin(int user, const QString& pin);
    int ErsEnable();
    int CtssEnable();
    // A fresh information read (replacing the previous one): read result and the eight values.
    TInfo ReadInfo();
    // From the current information read: the public key in standard base64, the serial number as
    // upper-case hexadecimal. Empty when there is none.
    QString PublicKeyBase64();
    QString SerialNumberHex();
    // The log-message certificate text; empty when the library reports an error.
    QString LogMessageCertificate();
    // Sets the TSE clock (the store's time update) to the moment as true Unix seconds, a part second
    // rounded up.
    int SetTime(const QDateTime& at);

    // A failed start shows and logs "Fehler worm_transaction_start:" + code; the record keeps -1.
    TTransaktionStart TransactionStart(const QString& clientId, const QString& processData,
                                       const QString& processType);
    // A failed finish shows and logs "Fehler worm_transaction_finish:" + code and keeps the code.
    TTransaktionEnde TransactionFinish(const QString& clientId, qint64 transactionNumber,
                                       const QString& processType, const QString& processData);

    // Streams the TSE archive through sink chunk by chunk; a sink returning false aborts the export.
    using ChunkSink = std::function<bool(const char* data, qsizetype size)>;
    int ExportTar(const ChunkSink& sink);
    int DeleteStoredData();

private:
    struct EntryPoints;
    template <typename F> F need(F fn, const char* name) const;
    void freeInfo();

    QString m_libraryFile;
    void* m_library = nullptr;
    std::unique_ptr<EntryPoints> m_fn;
    WormContext* m_context = nullptr;
    WormInfo* m_info = nullptr;
    bool m_initialised = false;
};
