/*
 * Checks how processors are counted, numbered and bound, mostly on machines that hwloc makes up
 * from a text instead of the real one. machine() builds such an object, and the tests then ask it
 * about packages, cores and threads by logical number. The copy test is the one that binds a
 * thread on the real hardware. Wrong numbers are expected to leave an error in the object without
 * making it invalid.
 */
#include "kestrix/system/processors.hpp"

#include "kestrix/logging/loggers.hpp"
#include "support/environment.hpp"
#include "system/processor_topology.hpp"

#include <gmock/gmock.h>

#include <sched.h>
#include <thread>

namespace {

using namespace zentavo;
using testing::Contains;
using testing::HasSubstr;

// The variable is set only while this function runs, so the constructor has to take the
// description in. The returned object is complete before `synthetic` is destroyed.
zv_processors machine(const char* description) {
    const kestrix_test::ScopedVariable synthetic("HWLOC_SYNTHETIC", description);
    return zv_processors(false, 0);
}

TEST(Processors, CountsPackagesCoresAndThreads) {
    // 2 packages * 3 cores * 2 threads make 12 logical processors, 0 to 11. Number 11 lies in
    // package 1 on core 2, and 10 is the first thread of that same core. The mask leaves out bits
    // 0 and 6, the first processor of each package.
    const zv_processors processors = machine("package:2 core:3 pu:2");
    EXPECT_EQ(processors.getNumOnSystem(), 12);
    EXPECT_EQ(processors.getNumPhysicalOnSystem(), 2);
    EXPECT_EQ(processors.getNumCores(), 3);
    EXPECT_EQ(processors.getNumLogicalPerPhysical(1), 6);
    EXPECT_EQ(processors.getPhysicalFromLogical(11), 1);
    EXPECT_EQ(processors.getCoreFromLogical(11), 2);
    EXPECT_EQ(processors.getHT_IDFromLogical(10), 0);
    EXPECT_EQ(processors.getHyperThreadedCPUsMask(), 0b111110'111110u);
    EXPECT_EQ(processors.getLastError(), zv_errs::ERR_NO_ERROR);
}

TEST(Processors, MasksHoldOnlyTheFirstSixtyFour) {
    // The list reaches processor 69, but a 64-bit mask ends at bit 63, so 64 to 69 appear in the
    // list alone.
    const zv_processors processors = machine("package:1 core:70 pu:1");
    EXPECT_EQ(processors.getWhichAvailableForVorlex2().back(), 69);
    EXPECT_EQ(processors.getWhichAvailableForVorlex(), ~std::uint64_t{0});
    EXPECT_EQ(processors.getHyperThreadedCPUsMask(), ~std::uint64_t{1});
}

TEST(Processors, UnknownNumbersAreWarnings) {
    zv_processors processors = machine("package:1 core:4 pu:2");
    EXPECT_EQ(processors.getCoreFromLogical(999), -1);
    EXPECT_TRUE(processors.isThreadedLogicalProcessor(999));
    EXPECT_EQ(processors.getLastError(), zv_errs::ERR_KTX_INVALID_LOGICAL_CPU_NUM);
    EXPECT_EQ(processors.getNumCores(1), 0);
    EXPECT_EQ(processors.getLastError(), zv_errs::ERR_KTX_INVALID_CPU_PACKAGE_NUM);
    EXPECT_FALSE(processors.setThreadAffinity(8));
    EXPECT_EQ(processors.getLastError(), zv_errs::ERR_KTX_BIND_INVALID_CPU);
    // A list without a usable number still returns true and only records an error, whereas the
    // single number 8, one past the last processor here, returned false.
    EXPECT_TRUE(processors.setProcessAffinity(std::vector<int>{-1}));
    EXPECT_EQ(processors.getLastError(), zv_errs::ERR_KTX_FAIL_PROCESSOR_BIND);
    EXPECT_TRUE(processors.isValid());
}

TEST(Processors, ACopyBindsAfterItsSourceHasGone) {
    auto source = std::make_unique<zv_processors>(false, 0);
    zv_processors copy = *source;
    source.reset();
    const int last = copy.getWhichAvailableForVorlex2().back();
    // The temporary jthread is joined at the end of this statement, so the captured references
    // stay valid. Binding a separate thread leaves the affinity of the test's own thread alone.
    std::jthread([&] {
        EXPECT_TRUE(copy.setThreadAffinity(last));
        EXPECT_EQ(::sched_getcpu(), last);
    });
}

TEST(Processors, ReportToAListeningLogger) {
    zv_loggingmonitor& monitor = zv_loggingmonitor::getDefaultMonitor();
    // The default monitor is shared by the whole process, so the mask is put back and the handler
    // removed before `logger` goes out of scope.
    const int usualMask = monitor.getLogMask();
    zv_buffer_logger logger(zv_logger::COL_MSG);
    const int handler = monitor.addLogEventsHandler(logger);
    monitor.setLogMask(zv_loggingmonitor::LVL_DEBUG2 | zv_loggingmonitor::LVL_DEBUG3);
    machine("package:1 core:2 pu:2").setProcessAffinity(std::vector<int>{0, 3});
    monitor.setLogMask(usualMask);
    monitor.removeLogEventsHandler(handler);

    const auto lines = logger.flush();
    EXPECT_THAT(lines, Contains(HasSubstr("Number of cores per physical cpu     : 2")));
    EXPECT_THAT(lines, Contains(HasSubstr("3 :           0 /       1 /     1 / false   / true")));
    // The mask is 1 + 8, the bits of processors 0 and 3.
    EXPECT_THAT(lines, Contains(HasSubstr("binding processors 0 3 0x00000009.")));
}

TEST(Processors, AreDescribedByMaker) {
    const struct {
        const char* maker;
        int cores;
        bool severalThreads;
        int state;
        const char* name;
        const char* description;
    } cases[] = {
        {"GenuineIntel", 4, true, 1, "Intel", "hyper-threading enabled, quad core"},
        {"GenuineIntel", 2, false, 3, "Intel", "hyper-threading disabled in bios, dual core"},
        {"AuthenticAMD", 6, true, 0, "AMD", "6 core"},
        {"", 1, true, 0, "", ""},
    };
    for (const auto& c : cases) {
        const auto chip = kestrix_internal::describeChip(c.maker, c.cores, c.severalThreads);
        EXPECT_EQ(chip.hyperThreading, c.state);
        EXPECT_EQ(chip.name, c.name);
        EXPECT_EQ(chip.multithreadedName, c.description);
    }
}

} // namespace
