#pragma once

#include "kestrix/system/processors.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct hwloc_bitmap_s;
struct hwloc_obj;
struct hwloc_topology;

namespace kestrix_internal {

struct LogicalProcessor {
    int package = 0;
    int core = 0;
    int thread = 0;
    /// Belongs to the topology.
    const hwloc_bitmap_s* set = nullptr;

    bool isPrimary() const { return core == 0 && thread == 0; }
};

/// What hwloc knows of this computer's processors. Failures and debugging messages go to the error
/// list that each member is given.
class ProcessorTopology {
public:
    explicit ProcessorTopology(zentavo::zv_errs& errors);

    /// False if detection failed; there are then no processors.
    bool isDetected() const { return topology_ != nullptr; }

    /// By the operating system's number.
    const std::map<int, LogicalProcessor>& processors() const { return processors_; }

    /// Null if there is no such processor.
    const LogicalProcessor* find(int number) const;

    void bindProcess(const std::vector<unsigned int>& numbers, zentavo::zv_errs& errors) const;
    bool bindThread(int number, zentavo::zv_errs& errors) const;

private:
    struct Destroy {
        void operator()(hwloc_topology* topology) const;
    };

    void iterateHwlocChildren(const hwloc_obj& object, int depth, LogicalProcessor& place,
                              zentavo::zv_errs& errors);

    std::unique_ptr<hwloc_topology, Destroy> topology_;
    std::map<int, LogicalProcessor> processors_;
};

/// The maker's text that the processor reports, such as "GenuineIntel"; empty if it has none.
std::string getChipManufacturer();

struct ChipDescription {
    zentavo::zv_processors::HYPERTHREADING hyperThreading = zentavo::zv_processors::HT_NOT_CAPABLE;
    std::string name;
    std::string multithreadedName;
};

ChipDescription describeChip(std::string_view manufacturer, int cores,
                             bool coresHaveSeveralThreads);

} // namespace kestrix_internal
