/*
 * Sends messages through a log monitor to its loggers and checks which ones arrive, then checks
 * the text a logger makes for chosen column flags. A message enters through warn() or KESTRIX_LOG,
 * has to pass the mask of its source, and then reaches the registered loggers. A buffer logger
 * keeps its lines until flush() hands them over and leaves it empty, so each flush shows only what
 * came since the one before. Loggers are registered by reference and must outlive their use by a
 * monitor. The default monitor is shared state, so the test that replaces it puts the earlier one
 * back.
 */
#include "kestrix/logging/loggers.hpp"

#include "logging/log_macros.hpp"
#include "support/files.hpp"

#include <gmock/gmock.h>

#include <functional>

namespace zentavo {
namespace {

using namespace kestrix_test;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;
using Monitor = zv_loggingmonitor;

// Sends as the application source, so only that source's mask decides whether the text is heard.
// Number, file and line are fixed because the callers show no column but the message.
void warn(const Monitor& monitor, const std::string& text) {
    monitor.logMessage(Monitor::LVL_WARNING, Monitor::SRC_APPLICATION, 1, text, "caller.cpp", 1);
}

TEST(LoggingMonitor, NumbersItsLoggersAndNeverReusesANumber) {
    Monitor monitor;
    zv_buffer_logger a, b, c;
    EXPECT_EQ(monitor.addLogEventsHandler(a), 1);
    EXPECT_EQ(monitor.addLogEventsHandler(b), 2);
    // A logger already registered is refused with -1 and uses up no number: c still gets 3 below.
    EXPECT_EQ(monitor.addLogEventsHandler(a), -1);
    EXPECT_TRUE(monitor.removeLogEventsHandler(1));
    EXPECT_FALSE(monitor.removeLogEventsHandler(1));
    // The logger is added through a temporary copy, yet monitor finds it afterwards, so copies
    // share one set of loggers. The number is 3 although 1 is free again.
    EXPECT_EQ(Monitor(monitor).addLogEventsHandler(c), 3);
    EXPECT_EQ(monitor.getLogEventsHandler(1), nullptr);
    EXPECT_EQ(monitor.getLogEventsHandler(3), &c);
    EXPECT_EQ(monitor.getNumLogEventsHandlers(), 2);
}

TEST(LoggingMonitor, ASourceKeepsItsOwnMaskUntilAllAreSet) {
    Monitor monitor;
    zv_buffer_logger logger(zv_logger::COL_MSG);
    monitor.addLogEventsHandler(logger);
    warn(monitor, "passes");
    monitor.setLogMask(0, Monitor::SRC_APPLICATION);
    warn(monitor, "dropped");
    EXPECT_EQ(monitor.getLogMask(Monitor::SRC_KESTRIX), 3);
    // Without a source the mask applies to all of them and replaces the 0 set above for the
    // application.
    monitor.setLogMask(Monitor::LVL_WARNING);
    warn(monitor, "passes again");
    EXPECT_THAT(logger.flush(), ElementsAre("passes", "passes again"));
}

TEST(LoggingMonitor, ALoggerMayReplaceItselfDuringAMessage) {
    struct Relay : zv_logger {
        std::function<void()> action;
        void onLogMessage(Monitor::Level_e, Monitor::Source_e, int, const std::string&, const char*,
                          int, int) override {
            action();
        }
    } relay;
    Monitor monitor;
    zv_buffer_logger successor(zv_logger::COL_MSG);
    // The capture registers relay while the lambda is being built, before action holds anything.
    // That works because no message is sent until the assignment is done.
    relay.action = [&, id = monitor.addLogEventsHandler(relay)] {
        monitor.removeLogEventsHandler(id);
        monitor.addLogEventsHandler(successor);
    };
    warn(monitor, "first");
    // The successor hears the very message during which it was added.
    EXPECT_THAT(successor.flush(), ElementsAre("first"));
}

TEST(LoggingMonitor, TheDefaultOneHearsWhatAListDoesNotRecord) {
    Monitor original = Monitor::getDefaultMonitor();
    zv_buffer_logger logger(zv_logger::COL_MSG);
    {
        Monitor own;
        own.addLogEventsHandler(logger);
        // The local monitor ends with this block, but its logger stays reachable through the
        // default.
        Monitor::setDefaultMonitor(own);
    }
    zv_errs list;
    KESTRIX_LOG(list, zv_log::LOGMSG_QUANT_REMATCHING_INFERRED, 11);
    EXPECT_THAT(logger.flush(), IsEmpty());

    Monitor::getDefaultMonitor().setLogMask(Monitor::LVL_DEBUG2, Monitor::SRC_KESTRIX);
    KESTRIX_LOG(list, zv_log::LOGMSG_QUANT_REMATCHING_INFERRED, std::size_t{12});
    EXPECT_THAT(logger.flush(), ElementsAre("Rematching 12 inferred matches."));
    // The list records neither message, whether or not the monitor's mask let it through.
    EXPECT_EQ(list.getNumberOfErrors(), 0);
    // Has to come before logger goes out of scope, or the default monitor would keep a reference
    // to a dead object.
    Monitor::setDefaultMonitor(original);
}

TEST(Loggers, WriteTheChosenColumns) {
    // The pattern must match the whole line, padding included. Message number -42 fills eight
    // places in decimal, and in hexadecimal shows as 2^32 - 42 = 0xffffffd6. Of the path only
    // c.cpp is left, cut at either kind of slash.
    const struct {
        unsigned int columns;
        std::string header, linePattern;
    } cases[] = {
        {0, "", "^$"},
        {zv_logger::COL_MSG | zv_logger::COL_QUOTES, "\"MESSAGE\"", "\"text\""},
        {zv_logger::COL_MSG_NUM_DEC | zv_logger::COL_SEVERITY_NUM | zv_logger::COL_TSV,
         "MSG_NUM \tSEVERITY", " {5}-42\t0x0020"},
        {zv_logger::COL_ASC_TIME | zv_logger::COL_IP_ADDRESS | zv_logger::COL_THREAD_ID,
         "TIME                    , IP_ADDRESS      , THREAD    ",
         ".{24}, localhost, 0x[0-9a-f]{8}"},
        {zv_logger::COL_LOGGER_DEFAULTS,
         "TIME                     , MSG_NUM   , SEVERITY   , SOURCE      , "
         "SRC_FILE                           , LINE , MESSAGE",
         "2.{9}T.{14}, 0xffffffd6, LVL_DEBUG3 , KESTRIX_API_, c.cpp {30},     7, text"},
    };
    unsetenv("REMOTE_ADDR");
    for (const auto& c : cases) {
        const zv_buffer_logger logger(c.columns);
        EXPECT_EQ(logger.getHeaderLine(), c.header);
        EXPECT_THAT(logger.formatMessage(Monitor::LVL_DEBUG3, Monitor::SRC_KESTRIX, -42, "text",
                                         "a/b\\c.cpp", 7),
                    MatchesRegex(c.linePattern));
    }
}

TEST(Loggers, StartWithAHeaderWheneverTheirOutputIsEmpty) {
    constexpr unsigned int kColumns = zv_logger::COL_MSG | zv_logger::COL_HEADERS;
    const TemporaryDirectory folder;
    testing::internal::CaptureStdout();
    zv_stdout_logger console(kColumns);
    // The file exists already but is empty, which still calls for a header.
    zv_file_logger file(folder.write("log", ""), kColumns);
    zv_buffer_logger buffer(kColumns);
    Monitor monitor;
    for (zv_logger* logger : std::initializer_list<zv_logger*>{&console, &file, &buffer})
        monitor.addLogEventsHandler(*logger);

    warn(monitor, "one");
    // Flushing empties the buffer, so its next message brings the header again, while console and
    // file keep theirs and get no second one.
    const auto firstLines = buffer.flush();
    warn(monitor, "two");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MESSAGE\none\ntwo\n");
    EXPECT_EQ(readFile(file.getLogFilename()), "MESSAGE\none\ntwo\n");
    EXPECT_THAT(firstLines, ElementsAre("MESSAGE", "one"));
    EXPECT_THAT(buffer.flush(), ElementsAre("MESSAGE", "two"));
}

} // namespace
} // namespace zentavo
