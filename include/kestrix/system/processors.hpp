#pragma once

#include "kestrix/logging/errors.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrix_internal {
class ProcessorTopology;
}

namespace zentavo {

/// The processors of this computer, and the binding of a process or thread to some of them.
///
/// A *package* (or physical processor) holds *cores*, and a core runs one or more hardware threads,
/// the *logical processors*. These are known by the operating system's numbers; packages, the cores
/// of a package and the threads of a core are each counted from 0. Asking about a logical processor
/// that does not exist records a warning. If detection fails, the object is not valid and knows no
/// processors. One object serves one thread at a time.
class zv_processors : public zv_errors {
public:
    enum HYPERTHREADING {
        HT_NOT_CAPABLE = 0, ///< Also the state of every processor that is not Intel's.
        HT_ENABLED = 1,
        HT_DISABLED = 2,
        HT_SUPPORTED_NOT_ENABLED = 3,
        HT_CANNOT_DETECT = 4,
    };

    /// Detects the processors and logs a report for debugging. The arguments have no effect.
    zv_processors(bool, int);
    zv_processors(const zv_processors& other);
    zv_processors& operator=(const zv_processors& other) = default;
    void copyFrom(const zv_processors* other);

    /// The number of logical processors; the two are the same.
    int getNumOnSystem() const;
    int getNumAvailableToProcess() const { return getNumOnSystem(); }

    /// Only Windows divides its processors into groups, which keep a process from being bound.
    int getNumProcessorGroups() const { return 1; }
    bool isProcessAffinitySupported() const { return true; }
    bool isUseProcessesNotThreads() const { return false; }

    /// The number of packages.
    int getNumPhysicalOnSystem() const;

    /// -1 means the package of the logical processor with the lowest number. For a package that
    /// does not exist the result is 0, with a warning.
    int getNumCores(int package = -1) const;

    /// The number of logical processors in a package; 0 if it does not exist.
    int getNumLogicalPerPhysical(int package = 0) const;

    /// The package, core and thread of a logical processor, or -1.
    int getPhysicalFromLogical(int logical) const;
    int getCoreFromLogical(int logical) const;
    int getHT_IDFromLogical(int logical) const;

    bool isLogicalCPUAvailableForVorlex(int logical) const;

    /// Each package has one primary processor: the first thread of its first core. All the others,
    /// even the first threads of other cores, count as threaded.
    bool isPrimaryLogicalProcessor(int logical) const;
    bool isThreadedLogicalProcessor(int logical) const;

    /// The numbers of all logical processors, ascending.
    std::vector<int> getWhichAvailableForVorlex2() const;

    /// Bit n is set if logical processor n exists, or is threaded. Numbers from 64 on are left out.
    std::uint64_t getWhichAvailableForVorlex() const;
    std::uint64_t getHyperThreadedCPUsMask() const;

    HYPERTHREADING getHyperThreadingState() const { return hyperThreading_; }

    /// "Intel", "AMD" or empty.
    std::string getProcessorName() const { return processorName_; }

    /// A description such as "hyper-threading enabled, quad core"; empty for an unknown maker.
    std::string getMultithreadedName() const { return multithreadedName_; }

    /// Binds the whole process to these logical processors. The result is always true: an unknown
    /// number, or the system's refusal, shows only as a warning in the error list.
    bool setProcessAffinity(const std::vector<int>& logicals);
    bool setProcessAffinity(const std::vector<unsigned int>& logicals);

    /// Binds the calling thread to one logical processor. False, with a warning, on failure.
    bool setThreadAffinity(int logical);

private:
    void identifyProcessor();
    void logReport() const;

    /// Never changed after detection, so copies share it.
    std::shared_ptr<const kestrix_internal::ProcessorTopology> topology_;
    HYPERTHREADING hyperThreading_ = HT_NOT_CAPABLE;
    std::string processorName_;
    std::string multithreadedName_;
};

} // namespace zentavo
