#include "logging/catalogue.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <set>
#include <unordered_map>

namespace kestrix_internal {
namespace {

using Index = std::unordered_map<int, const CatalogueEntry*>;

struct Registry {
    std::mutex mutex;
    std::set<std::pair<int, int>> sourcesAndKinds;
    // Each registration publishes a new index and keeps the old ones for readers still in them.
    std::list<Index> indexes{1};
    std::atomic<const Index*> current = &indexes.back();
};

Registry& registry() {
    // Never destroyed: messages are still looked up while the process ends.
    static Registry& instance = *new Registry;
    return instance;
}

[[noreturn]] void failOnDuplicate(int number) {
    std::printf("Fatal logging error. Two messages with the number: 0x%x @%s:%d",
                static_cast<unsigned>(number), __FILE__, __LINE__);
    std::exit(EXIT_FAILURE);
}

} // namespace

void registerCatalogue(std::span<const CatalogueEntry> table,
                       zentavo::zv_loggingmonitor::Source_e source,
                       zentavo::zv_log::errorOrLogMessages_e kind) {
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    if (all.sourcesAndKinds.contains({source, kind}))
        return;

    Index index = all.indexes.back();
    for (const CatalogueEntry& entry : table) {
        if (!index.emplace(entry.number, &entry).second && entry.number != 0)
            failOnDuplicate(entry.number);
    }
    all.current = &all.indexes.emplace_back(std::move(index));
    all.sourcesAndKinds.emplace(source, kind);
}

const CatalogueEntry* findMessage(int number) {
    const Index& index = *registry().current;
    const auto found = index.find(number);
    return found == index.end() ? nullptr : found->second;
}

} // namespace kestrix_internal
