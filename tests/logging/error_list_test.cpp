#include "kestrix/logging/errors.hpp"

#include "logging/catalogue.hpp"
#include "logging/log_macros.hpp"
#include "support/files.hpp"

#include <gmock/gmock.h>

#include <cerrno>
#include <thread>

namespace zentavo {
namespace {

using namespace kestrix_test;
using testing::EndsWith;
using testing::MatchesRegex;
using testing::Not;

constexpr int kWarning = zv_errs::ERR_DUPE_ACCESSION; // "Possible duplicate accession string (%s)"
constexpr int kError = zv_errs::ERR_NOSUCHFILE;

TEST(Catalogues, HoldEveryMessageAndAFallback) {
    EXPECT_EQ(kestrix_internal::errorCatalogue().size(), 439U);
    EXPECT_EQ(std::size(kestrix_internal::log_catalogue::kMessages), 178U);

    zv_log::msg_sev severity{};
    EXPECT_EQ(zv_errs::_lookUpError(1, severity), "Out of memory trying to allocate %d bytes");
    EXPECT_EQ(severity, zv_log::sev_fatal);
    EXPECT_EQ(zv_errs::_lookUpError(0x7ffff, severity),
              "Vorlex Zarove error: 524287 (no description available)");
    EXPECT_EQ(severity, zv_log::sev_warn);
}

TEST(Catalogues, TakeOneTableForASourceAndFailOnANumberUsedTwice) {
    static constexpr zv_log::msg_catalog_t own[] = {{zv_log::sev_fatal, 0, "ignored"},
                                                    {zv_log::sev_fatal, 0x20001, "Own %s"}};
    zv_errs list;
    list.addToCatalog(own, 2, zv_loggingmonitor::SRC_ZVTALQUIN, zv_log::ERROR_MESSAGES);
    list.addToCatalog(own, 2, zv_loggingmonitor::SRC_ZVTALQUIN, zv_log::ERROR_MESSAGES);
    list.setError(0x20001, "text");
    EXPECT_EQ(list.getLastErrorString(), "Own text");
    EXPECT_EQ(list.getMessageSource(0x20001), zv_loggingmonitor::SRC_ZVTALQUIN);
    EXPECT_EQ(list.getMessageSource(0x60000), zv_loggingmonitor::SRC_ALL);

    EXPECT_EXIT(list.addToCatalog(own, 2, zv_loggingmonitor::SRC_VDRO, zv_log::ERROR_MESSAGES),
                testing::ExitedWithCode(EXIT_FAILURE), "");
}

TEST(ErrorList, FoldsRepeatsFromTheThirdOccurrence) {
    zv_errs list;
    for (const char* accession : {"a", "b", "c", "d"})
        list.setError(kWarning, accession);
    ASSERT_EQ(list.getNumberOfErrors(), 2);
    EXPECT_EQ(list.getErrorString(1), "Possible duplicate accession string (a)");
    EXPECT_EQ(list.getErrorString(2),
              "Possible duplicate accession string (b) (Error repeated 3 times)");
    for (const int index : {-2, 0, 3}) {
        EXPECT_EQ(list.getErrorNumber(index), 0);
        EXPECT_EQ(list.getErrorString(index), "");
    }

    list.setCombineRepeats(false);
    list.setError(kWarning, "e");
    EXPECT_EQ(list.getNumberOfErrors(), 3);
}

TEST(ErrorList, OnlyAnErrorMakesItInvalidAlsoInCopies) {
    zv_errors object;
    object.getErrorHandler()->setError(kWarning, "a");
    EXPECT_TRUE(object.isValid());
    object.getErrorHandler()->appendError(kError, 3, "stored");
    EXPECT_EQ(object.getLastErrorString(), "stored (Error repeated 4 times)");

    zv_errors copy = object, appended;
    appended.appendErrors(object);
    appended.appendErrors(appended);
    object.clearAllErrors();
    EXPECT_TRUE(object.isValid());
    EXPECT_FALSE(copy.isValid());
    EXPECT_FALSE(appended.isValid());
    EXPECT_EQ(appended.getErrorHandler()->getNumberOfErrors(), 4);
}

TEST(ErrorList, ABadQueryOrAMissingEntryIsAnErrorThatLeavesItValid) {
    zv_errs list;
    list.setError(zv_errs::ERR_QUERYOUTOFRANGE, "getObservedMass", 0, 2);
    list.setError(zv_errs::ERR_MISSINGENTRY, "getObservedCharge", "qexp2");
    EXPECT_EQ(list.getErrorSeverity(1), zv_log::sev_fatal);
    EXPECT_EQ(list.getErrorSeverity(2), zv_log::sev_fatal);
    EXPECT_TRUE(list.isValid());
    zv_errs appended;
    appended.appendErrors(list);
    EXPECT_TRUE(appended.isValid());
    list.setError(zv_errs::ERR_READINGFILE, "F1.dat");
    EXPECT_FALSE(list.isValid());
}

TEST(ErrorList, ForwardsToItsParentWhileThatLives) {
    zv_errs child;
    child.setError(kWarning, "own");
    {
        zv_errs parent;
        child.forwardToParentInstance(&parent);
        child.setError(kError, "F1.dat");
        child.setLoggingLevel(zv_log::sev_info);
        EXPECT_EQ(parent.getLastError(), kError);
        EXPECT_EQ(parent.getLoggingLevel(), zv_log::sev_info);
        EXPECT_FALSE(child.isValid());
        EXPECT_TRUE(zv_errs(child).isValid());
    }
    EXPECT_EQ(child.getLastError(), kWarning);
}

void setErrorFromList(zv_errs& list, int number, ...) {
    std::va_list arguments;
    va_start(arguments, number);
    list.vsetError(number, arguments, "caller.cpp", 1);
    va_end(arguments);
}

TEST(ErrorList, FormatsTypedArgumentsAndCArgumentLists) {
    zv_errs list(zv_log::sev_warn, /*combineRepeats=*/false);
    const std::int64_t large = -5'000'000'000;
    list.setError(zv_errs::ERR_KTX_CACHE_INVALIDSTREAMID, large, std::string("%s"));
    EXPECT_EQ(list.getLastErrorString(), "Stream ID is invalid: -5000000000 '%s'.");
    setErrorFromList(list, zv_errs::ERR_KTX_CACHE_INVALIDSTREAMID, large, "file");
    EXPECT_EQ(list.getLastErrorString(), "Stream ID is invalid: -5000000000 'file'.");
    list.setError(zv_errs::ERR_KTX_CACHE_INVALIDSTREAMID, 7U);
    EXPECT_EQ(list.getLastErrorString(), "Stream ID is invalid: 7 '%s'.");
    list.setError(kWarning, "100%", zv_log::sev_fatal, 1, "caller.cpp");
    EXPECT_EQ(list.getLastErrorString(), "100%");

    errno = ENOENT;
    list.setErrorPlusErrno(kError, "F1.dat");
    EXPECT_EQ(list.getLastErrorString(),
              "The results file F1.dat could not be opened. No such file or directory");
    errno = 12345;
    list.setErrorPlusErrno(kError, "F1.dat");
    EXPECT_THAT(list.getLastErrorString(), EndsWith(". (Error: 12345)"));
}

TEST(ErrorList, LogMessagesAreWrittenByTheTypeOfEachArgument) {
    zv_errs list(zv_log::sev_debug3, /*combineRepeats=*/false);
    KESTRIX_LOG(list, zv_log::LOGMSG_QUANT_EXCLUDING_PEPTIDE_LESSTHAN, 3, true, "low", 5, 0.75);
    EXPECT_EQ(list.getLastErrorString(),
              "Excluding peptide for query: 3, rank: 1 because:  low. 5 < 0.750000.");
    KESTRIX_LOG(list, zv_log::LOGMSG_DBG3_HWLOC_TREE, "Core", 7, 1.0 / 3, 'x', "text");
    EXPECT_EQ(list.getLastErrorString(), "Debug: iterateHwlocChildren: Core    ,  logical:   7, "
                                         "depth: 0.333333, packageID: x, coreID: text.");
    KESTRIX_LOG(list, zv_log::LOGMSG_PEPSUM_GETHIT, 1, 2, 3);
    EXPECT_EQ(list.getLastErrorString(), "%s: %s, %s, %s");
}

TEST(ErrorList, AppendsEachRecordedEntryToItsLogFile) {
    const TemporaryDirectory folder;
    zv_errs list;
    list.setLoggingFile(folder.path("errors.csv"), zv_log::sev_warn);
    unsetenv("REMOTE_ADDR");
    list.setError(kWarning, "\"quoted\"");
    list.logMessage(zv_log::LOGMSG_PEPSUM_GETHIT, "caller.cpp", 1);
    setenv("REMOTE_ADDR", "10.1.2.3", 1);
    list.setError("session", 42, kError, "F1.dat");
    unsetenv("REMOTE_ADDR");

    EXPECT_THAT(
        readFile(folder.path("errors.csv")),
        MatchesRegex("Date, IP_address, Error_number, Severity, session_name, user_id, message\n"
                     "\".{24}\",\"localhost\",19,2,\"\",-1,\"Possible .*\\(\"quoted\"\\)\"\n"
                     "\".{24}\",\"10.1.2.3\",2,1,\"session\",42,\"The results file F1[^\n]*\"\n"));
}

TEST(ErrorList, KeepsSecretsOutOfEntriesAndTheLogFile) {
    const TemporaryDirectory folder;
    zv_errs parent;
    zv_errs list;
    list.forwardToParentInstance(&parent);
    parent.setLoggingFile(folder.path("errors.csv"), zv_log::sev_warn);
    list.setError(kError, "http://ann:pw@host/cgi/a.pl?sessionID=S1&x=1");
    list.setError(kWarning, "password=p%26w");
    parent.appendError(kWarning, 0, "stored: sessionID=S2");
    EXPECT_EQ(parent.getErrorString(1),
              "The results file http://ann@host/cgi/a.pl?sessionID=&x=1 could not be opened");
    // Outside a URL, a value runs to the end of the line, for a password may hold anything.
    EXPECT_EQ(parent.getErrorString(2), "Possible duplicate accession string (password=");
    EXPECT_EQ(parent.getErrorString(3), "stored: sessionID=");
    EXPECT_THAT(readFile(folder.path("errors.csv")), Not(testing::ContainsRegex("pw|S1|p%26w")));
}

TEST(ErrorList, CountsEveryEntryOfSeveralThreads) {
    zv_errs parent;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                zv_errs child;
                child.forwardToParentInstance(&parent);
                for (int i = 0; i < 100; ++i)
                    child.setError(kWarning, i);
            });
        }
    }
    EXPECT_EQ(parent.getErrorRepeats(2), 398);
}

} // namespace
} // namespace zentavo
