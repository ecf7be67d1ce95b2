// Transactions: what start, update and finish accept, and which transaction a finish may close.
#include "TseTestSupport.h"

namespace tsetest {
namespace {

using TransactionsTest = TseTest;

// Client ids may be 1 to 30 characters and process types 1 to 100. The rows sit on both sides of
// each limit (30/31, 100/101). Letters, digits, space and ()+-.:=?,' pass, while underscore, a
// non-ASCII byte, slash and semicolon are refused.
TEST_F(TransactionsTest, ClientIdAndProcessTypeArePrintableStringsOfLimitedLength) {
    start();
    struct Case {
        std::string clientId, processType;
        WormError code;
    };
    const std::vector<Case> cases = {
        {"K", "T", WORM_ERROR_NOERROR},
        {std::string(30, 'K'), std::string(100, 'T'), WORM_ERROR_NOERROR},
        {"Kasse 1 (Bar) +-.:=?,'", "Kassenbeleg-V1", WORM_ERROR_NOERROR},
        {std::string(31, 'K'), "Kassenbeleg-V1", WORM_ERROR_INVALID_PARAMETER},
        {"KASSE1", std::string(101, 'T'), WORM_ERROR_INVALID_PARAMETER},
        {"", "Kassenbeleg-V1", WORM_ERROR_INVALID_PARAMETER},
        {"KASSE1", "", WORM_ERROR_INVALID_PARAMETER},
        {"KASSE_1", "Kassenbeleg-V1", WORM_ERROR_INVALID_PARAMETER},
        {"K\xc3\xa4sse", "Kassenbeleg-V1", WORM_ERROR_INVALID_PARAMETER},
        {"../../KASSE", "Kassenbeleg-V1", WORM_ERROR_INVALID_PARAMETER},
        {"KASSE1", "Beleg;V1", WORM_ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clientId + " / " + c.processType);
        WormTransactionResponse* r = w.worm_transaction_response_new(ctx);
        // Null process data with zero length is accepted, so only the two strings decide the code.
        EXPECT_EQ(w.worm_transaction_start(ctx, c.clientId.c_str(), nullptr, 0, c.processType.c_str(), r),
                  c.code);
        w.worm_transaction_response_free(r);
    }
}

// Process data is raw bytes, so a mebibyte of zeros is fine. 1 << 20 = 1048576 bytes pass and
// 1048577 fail. Null data with a nonzero length and a null response are both refused.
TEST_F(TransactionsTest, ProcessDataIsBytesUpToOneMebibyte) {
    start();
    WormTransactionResponse* r = w.worm_transaction_response_new(ctx);
    const std::string data(1 << 20, '\0');
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    EXPECT_EQ(w.worm_transaction_start(ctx, "KASSE1", bytes, data.size(), "Bestellung-V1", r),
              WORM_ERROR_NOERROR);
    EXPECT_EQ(w.worm_transaction_start(ctx, "KASSE1", bytes, data.size() + 1, "Bestellung-V1", r),
              WORM_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(w.worm_transaction_start(ctx, "KASSE1", nullptr, 5, "Bestellung-V1", r),
              WORM_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(w.worm_transaction_start(ctx, "KASSE1", bytes, 5, "Bestellung-V1", nullptr),
              WORM_ERROR_INVALID_PARAMETER);
    w.worm_transaction_response_free(r);
}

// Update and finish are checked against the same rules and return the same code in each row. The
// rows depend on their order: "its own" closes the transaction with its finish, after its update
// succeeds, so "a second time" finds it closed. A cast -1 is the largest worm_uint and is not a
// live number.
TEST_F(TransactionsTest, FinishClosesOnlyAnOpenTransactionOfTheSameClient) {
    start();
    const worm_uint tx = startOrder();
    ASSERT_NE(tx, 0u);
    WormTransactionResponse* r = w.worm_transaction_response_new(ctx);
    struct Case {
        const char* what;
        const char* clientId;
        worm_uint number;
        WormError code;
    };
    const std::vector<Case> cases = {
        {"unknown number", "KASSE1", tx + 1, WORM_ERROR_TRANSACTION_NOT_STARTED},
        {"the -1 of a failed start", "KASSE1", static_cast<worm_uint>(-1),
         WORM_ERROR_TRANSACTION_NOT_STARTED},
        {"another client's", "KASSE2", tx, WORM_ERROR_TRANSACTION_NOT_STARTED},
        {"its own", "KASSE1", tx, WORM_ERROR_NOERROR},
        {"a second time", "KASSE1", tx, WORM_ERROR_TRANSACTION_NOT_STARTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(w.worm_transaction_update(ctx, c.clientId, c.number, nullptr, 0, "Bestellung-V1", r),
                  c.code);
        EXPECT_EQ(w.worm_transaction_finish(ctx, c.clientId, c.number, nullptr, 0, "Bestellung-V1", r),
                  c.code);
    }
    w.worm_transaction_response_free(r);
}

// A successful finish carries a 96-byte signature. A failed one must leave the response with none.
TEST_F(TransactionsTest, FailedCallLeavesTheResponseEmpty) {
    start();
    const Booking ok = book();
    ASSERT_EQ(ok.finishCode, WORM_ERROR_NOERROR);
    EXPECT_EQ(ok.signature.size(), 96u);
    WormTransactionResponse* r = w.worm_transaction_response_new(ctx);
    EXPECT_EQ(w.worm_transaction_finish(ctx, "KASSE1", 99, nullptr, 0, "Kassenbeleg-V1", r),
              WORM_ERROR_TRANSACTION_NOT_STARTED);
    // sig and size are preset to non-empty values so the test sees them overwritten with null and
    // 0.
    const unsigned char* sig = reinterpret_cast<const unsigned char*>("x");
    worm_uint size = 7;
    w.worm_transaction_response_signature(r, &sig, &size);
    EXPECT_EQ(sig, nullptr);
    EXPECT_EQ(size, 0u);
    w.worm_transaction_response_free(r);
}

// Fills every slot that the info reports for open transactions, checks that one more start is
// refused, and checks that finishing one frees a slot again.
TEST_F(TransactionsTest, OpenTransactionsAreLimited) {
    start();
    WormInfo* info = w.worm_info_new(ctx);
    ASSERT_EQ(w.worm_info_read(info), WORM_ERROR_NOERROR);
    const uint32_t max = w.worm_info_maxStartedTransactions(info);
    for (uint32_t i = 0; i < max; ++i)
        ASSERT_NE(startOrder(), 0u);
    WormTransactionResponse* r = w.worm_transaction_response_new(ctx);
    EXPECT_EQ(w.worm_transaction_start(ctx, "KASSE1", nullptr, 0, "Bestellung-V1", r),
              WORM_ERROR_MAX_PARALLEL_TRANSACTIONS);
    w.worm_transaction_response_free(r);
    ASSERT_EQ(w.worm_info_read(info), WORM_ERROR_NOERROR);
    EXPECT_EQ(w.worm_info_startedTransactions(info), max);
    // Number 1 is the first order started in this fresh store.
    ASSERT_EQ(finishOrder("KASSE1", 1), WORM_ERROR_NOERROR);
    EXPECT_NE(startOrder(), 0u);
    w.worm_info_free(info);
}

} // namespace
} // namespace tsetest
