#include "kestrix/system/processors.hpp"

#include "logging/log_macros.hpp"
#include "system/processor_topology.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <unistd.h>

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// Null, with a warning that names the caller's line, if there is no such processor.
const LogicalProcessor* findOrWarn(const ProcessorTopology& topology, int logical,
                                   const zv_errors& owner, int line = __builtin_LINE()) {
    const LogicalProcessor* const processor = topology.find(logical);
    if (!processor)
        owner.getErrorHandler()->setError(zv_errs::ERR_KTX_INVALID_LOGICAL_CPU_NUM, logical, line);
    return processor;
}

std::uint64_t maskOf(const ProcessorTopology& topology, auto isIncluded) {
    std::uint64_t mask = 0;
    for (const auto& [number, processor] : topology.processors()) {
        if (number >= 0 && number < std::numeric_limits<std::uint64_t>::digits &&
            isIncluded(processor))
            mask |= std::uint64_t{1} << number;
    }
    return mask;
}

void logCountsThatDiffer(int detected, zv_errs& errors) {
    if (const long configured = ::sysconf(_SC_NPROCESSORS_CONF); configured != detected)
        KESTRIX_LOG(errors, zv_log::LOGMSG_DBG2_NUM_CONFIG_MISMATCH, detected, configured);
    if (const long online = ::sysconf(_SC_NPROCESSORS_ONLN); online != detected)
        KESTRIX_LOG(errors, zv_log::LOGMSG_DBG2_NUM_ONLINE_MISMATCH, detected, online);
}

const char* yesOrNo(bool value) {
    return value ? "yes" : "no";
}

const char* tableCell(bool value) {
    return value ? "true   " : "false  ";
}

} // namespace

zv_processors::zv_processors(bool, int)
    : topology_(std::make_shared<const ProcessorTopology>(*getErrorHandler())) {
    if (topology_->isDetected()) {
        identifyProcessor();
        logCountsThatDiffer(getNumOnSystem(), *getErrorHandler());
    }
    logReport();
}

// Every new object logs its report, a copy too.
zv_processors::zv_processors(const zv_processors& other) : zv_processors(false, 0) {
    *this = other;
}

void zv_processors::copyFrom(const zv_processors* other) {
    if (other && other != this)
        *this = *other;
}

void zv_processors::identifyProcessor() {
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG3_CALL_GET_CHIP_MFCTR);
    const bool coresHaveSeveralThreads = std::ranges::any_of(
        topology_->processors(), [](const auto& entry) { return entry.second.thread != 0; });
    const ChipDescription chip =
        describeChip(getChipManufacturer(), getNumCores(), coresHaveSeveralThreads);
    hyperThreading_ = chip.hyperThreading;
    processorName_ = chip.name;
    multithreadedName_ = chip.multithreadedName;
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG3_PROCESSOR_NAME, processorName_, multithreadedName_);
}

void zv_processors::logReport() const {
    // Counted whether or not anyone listens, since it warns when there are none.
    const int cores = getNumCores();
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_NUM_ON_SYS, getNumOnSystem());
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_NUM_AVAIL, getNumAvailableToProcess());
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_NUM_GROUPS, getNumProcessorGroups());
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_NAME, processorName_);
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_PROC_AFFINITY,
                yesOrNo(isProcessAffinitySupported()));
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_USE_PROCESSES,
                yesOrNo(isUseProcessesNotThreads()));
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_NUM_PHYSICAL, getNumPhysicalOnSystem());
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_LOGI_PER_PHYS, getNumLogicalPerPhysical());
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_CORE_PER_PHYS, cores);
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_GETAUTODETECT, getNumAvailableToProcess());
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_MT_NAME, multithreadedName_);
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_MT_STATUS, hyperThreading_);
    KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_TABLE_TITLE);
    for (const auto& [number, processor] : topology_->processors()) {
        KESTRIX_LOG(this, zv_log::LOGMSG_DBG2_CPU_INF_TABLE_LINE, number, processor.package,
                    processor.core, processor.thread, tableCell(processor.isPrimary()),
                    tableCell(!processor.isPrimary()));
    }
}

int zv_processors::getNumOnSystem() const {
    return static_cast<int>(topology_->processors().size());
}

int zv_processors::getNumPhysicalOnSystem() const {
    std::set<int> packages;
    for (const auto& [number, processor] : topology_->processors())
        packages.insert(processor.package);
    return static_cast<int>(packages.size());
}

int zv_processors::getNumCores(int package) const {
    const auto& processors = topology_->processors();
    if (package == -1 && !processors.empty())
        package = processors.begin()->second.package;
    std::set<int> cores;
    for (const auto& [number, processor] : processors) {
        if (processor.package == package)
            cores.insert(processor.core);
    }
    if (cores.empty())
        getErrorHandler()->setError(zv_errs::ERR_KTX_INVALID_CPU_PACKAGE_NUM, package, __LINE__);
    return static_cast<int>(cores.size());
}

int zv_processors::getNumLogicalPerPhysical(int package) const {
    return static_cast<int>(std::ranges::count(
        topology_->processors(), package, [](const auto& entry) { return entry.second.package; }));
}

int zv_processors::getPhysicalFromLogical(int logical) const {
    const LogicalProcessor* const processor = findOrWarn(*topology_, logical, *this);
    return processor ? processor->package : -1;
}

int zv_processors::getCoreFromLogical(int logical) const {
    const LogicalProcessor* const processor = findOrWarn(*topology_, logical, *this);
    return processor ? processor->core : -1;
}

int zv_processors::getHT_IDFromLogical(int logical) const {
    const LogicalProcessor* const processor = findOrWarn(*topology_, logical, *this);
    return processor ? processor->thread : -1;
}

bool zv_processors::isLogicalCPUAvailableForVorlex(int logical) const {
    return findOrWarn(*topology_, logical, *this) != nullptr;
}

bool zv_processors::isPrimaryLogicalProcessor(int logical) const {
    const LogicalProcessor* const processor = findOrWarn(*topology_, logical, *this);
    return processor && processor->isPrimary();
}

bool zv_processors::isThreadedLogicalProcessor(int logical) const {
    return !isPrimaryLogicalProcessor(logical);
}

std::vector<int> zv_processors::getWhichAvailableForVorlex2() const {
    std::vector<int> numbers;
    for (const auto& [number, processor] : topology_->processors())
        numbers.push_back(number);
    return numbers;
}

std::uint64_t zv_processors::getWhichAvailableForVorlex() const {
    return maskOf(*topology_, [](const LogicalProcessor&) { return true; });
}

std::uint64_t zv_processors::getHyperThreadedCPUsMask() const {
    return maskOf(*topology_,
                  [](const LogicalProcessor& processor) { return !processor.isPrimary(); });
}

bool zv_processors::setProcessAffinity(const std::vector<int>& logicals) {
    return setProcessAffinity(std::vector<unsigned int>(logicals.begin(), logicals.end()));
}

bool zv_processors::setProcessAffinity(const std::vector<unsigned int>& logicals) {
    topology_->bindProcess(logicals, *getErrorHandler());
    return true;
}

bool zv_processors::setThreadAffinity(int logical) {
    return topology_->bindThread(logical, *getErrorHandler());
}

} // namespace zentavo
