#include "system/processor_topology.hpp"

#include "logging/log_macros.hpp"
#include "platform/little_endian.hpp"

#include <hwloc.h>
#ifdef __x86_64__
#include <cpuid.h>
#endif

#include <array>
#include <cerrno>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace kestrix_internal {

using zentavo::zv_errs;
using zentavo::zv_log;
using zentavo::zv_processors;

namespace {

/// By `zv_processors::HYPERTHREADING`.
constexpr const char* kHyperThreadingTexts[] = {
    "No hyper-threading in cpu",       "hyper-threading enabled",
    "hyper-threading disabled in cpu", "hyper-threading disabled in bios",
    "Cannot detect hyper-threading",
};

/// -1 if there are groups at several depths.
int countHwlocGroups(hwloc_topology_t topology) {
    return hwloc_get_nbobjs_by_type(topology, HWLOC_OBJ_GROUP);
}

std::string typeNameOf(const hwloc_obj& object) {
    std::array<char, 128> name{};
    hwloc_obj_type_snprintf(name.data(), name.size(), const_cast<hwloc_obj*>(&object),
                            /*verbose=*/0);
    return name.data();
}

std::string textOfSet(hwloc_const_bitmap_t set) {
    std::array<char, 500> text{};
    hwloc_bitmap_snprintf(text.data(), text.size(), set);
    return text.data();
}

std::string describeCores(int cores) {
    switch (cores) {
    case 1:
        return "single core";
    case 2:
        return "dual core";
    case 4:
        return "quad core";
    default:
        return std::to_string(cores) + " core";
    }
}

} // namespace

void ProcessorTopology::Destroy::operator()(hwloc_topology* topology) const {
    hwloc_topology_destroy(topology);
}

ProcessorTopology::ProcessorTopology(zv_errs& errors) {
    hwloc_topology_t topology = nullptr;
    if (hwloc_topology_init(&topology) != 0) {
        errors.setError(zv_errs::ERR_KTX_FAIL_HWLOC_INIT);
        return;
    }
    topology_.reset(topology);
    if (hwloc_topology_load(topology) != 0) {
        topology_.reset();
        errors.setError(zv_errs::ERR_KTX_FAIL_HWLOC_LOAD);
        return;
    }
    KESTRIX_LOG(errors, zv_log::LOGMSG_DBG3_HWLOC_GROUPS, countHwlocGroups(topology));
    LogicalProcessor place;
    iterateHwlocChildren(*hwloc_get_root_obj(topology), 0, place, errors);
}

void ProcessorTopology::iterateHwlocChildren(const hwloc_obj& object, int depth,
                                             LogicalProcessor& place, zv_errs& errors) {
    const auto number = static_cast<int>(object.os_index);
    KESTRIX_LOG(errors, zv_log::LOGMSG_DBG3_HWLOC_TREE, typeNameOf(object), number, depth,
                place.package, place.core);
    if (object.type == HWLOC_OBJ_PACKAGE)
        place.core = 0;
    else if (object.type == HWLOC_OBJ_CORE)
        place.thread = 0;
    else if (object.type == HWLOC_OBJ_PU)
        processors_.insert(
            {number, {place.package, place.core, place.thread, object.complete_cpuset}});

    for (unsigned child = 0; child < object.arity; ++child)
        iterateHwlocChildren(*object.children[child], depth + 1, place, errors);

    if (object.type == HWLOC_OBJ_PACKAGE)
        ++place.package;
    else if (object.type == HWLOC_OBJ_CORE)
        ++place.core;
    else if (object.type == HWLOC_OBJ_PU)
        ++place.thread;
}

const LogicalProcessor* ProcessorTopology::find(int number) const {
    const auto found = processors_.find(number);
    return found == processors_.end() ? nullptr : &found->second;
}

void ProcessorTopology::bindProcess(const std::vector<unsigned int>& numbers,
                                    zv_errs& errors) const {
    const std::unique_ptr<hwloc_bitmap_s, void (*)(hwloc_bitmap_t)> set(hwloc_bitmap_alloc(),
                                                                        hwloc_bitmap_free);
    if (!set)
        throw std::bad_alloc();
    std::string listed;
    for (const unsigned int number : numbers) {
        listed += std::to_string(number) + ' ';
        if (const LogicalProcessor* const processor = find(static_cast<int>(number)))
            hwloc_bitmap_or(set.get(), set.get(), processor->set);
        else
            errors.setError(zv_errs::ERR_KTX_BIND_INVALID_CPU, static_cast<int>(number));
    }
    KESTRIX_LOG(errors, zv_log::LOGMSG_DBG3_BINDING_PROCESSORS, listed + textOfSet(set.get()));
    if (!topology_)
        return;

    const int result =
        hwloc_set_proc_cpubind(topology_.get(), ::getpid(), set.get(), HWLOC_CPUBIND_PROCESS);
    const int errorNumber = errno;
    if (result != 0)
        errors.setError(zv_errs::ERR_KTX_FAIL_PROCESSOR_BIND, textOfSet(set.get()), result,
                        errorNumber);
}

bool ProcessorTopology::bindThread(int number, zv_errs& errors) const {
    const LogicalProcessor* const processor = find(number);
    if (!processor) {
        errors.setError(zv_errs::ERR_KTX_BIND_INVALID_CPU, number);
        return false;
    }
    const pthread_t thread = ::pthread_self();
    const int result = hwloc_set_thread_cpubind(topology_.get(), thread, processor->set, 0);
    const int errorNumber = errno;
    if (result != 0) {
        errors.setError(zv_errs::ERR_KTX_FAIL_THREAD_BIND, ::gettid(), number, result, errorNumber);
        return false;
    }
    KESTRIX_LOG(errors, zv_log::LOGMSG_DBG3_BINDING_THREAD, reinterpret_cast<const void*>(thread),
                number);
    return true;
}

std::string getChipManufacturer() {
    std::string text;
#ifdef __x86_64__
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(/*leaf=*/0, &eax, &ebx, &ecx, &edx)) {
        for (const unsigned int fourCharacters : {ebx, edx, ecx})
            appendLittleEndian(text, fourCharacters);
    }
#endif
    return text;
}

ChipDescription describeChip(std::string_view manufacturer, int cores,
                             bool coresHaveSeveralThreads) {
    if (manufacturer == "GenuineIntel") {
        const auto state = coresHaveSeveralThreads ? zv_processors::HT_ENABLED
                                                   : zv_processors::HT_SUPPORTED_NOT_ENABLED;
        return {state, "Intel", kHyperThreadingTexts[state] + (", " + describeCores(cores))};
    }
    if (manufacturer == "AuthenticAMD")
        return {zv_processors::HT_NOT_CAPABLE, "AMD", describeCores(cores)};
    return {};
}

} // namespace kestrix_internal
