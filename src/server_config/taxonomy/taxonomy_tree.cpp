#include "kestrix/server_config/taxonomy_tree.hpp"

#include "kestrix/server_config/taxonomy_file.hpp"
#include "platform/text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/taxonomy/taxonomy_index.hpp"
#include "server_config/taxonomy/taxonomy_tree_loader.hpp"

#include <bit>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr int kRootId = 1;

/// Whether `test` holds for the ID or one of its ancestors, tried from the ID upwards. The last
/// one tried is the root, or 0 where the chain breaks off.
template <typename Test>
bool anyAncestor(const zv_taxonomytree& tree, int id, Test test) {
    // A faulty file may hold a cycle. Brent's method finds it: remember the ID met after 1, 2, 4,
    // ... steps, and stop on coming back to it.
    int landmark = id;
    for (unsigned int steps = 1; !test(id); ++steps) {
        if (id <= kRootId)
            return false;
        int geneticCode = 0;
        tree.getParent(id, id, geneticCode);
        if (id == landmark)
            return false;
        if (std::has_single_bit(steps))
            landmark = id;
    }
    return true;
}

bool includes(const zv_taxonomychoice& choice, int id) {
    for (int i = 0; i < choice.getNumberOfIncludeTaxonomies(); ++i) {
        if (choice.getIncludeTaxonomy(i) == id)
            return true;
    }
    return false;
}

bool excludes(const zv_taxonomychoice& choice, int id) {
    for (int i = 0; i < choice.getNumberOfExcludeTaxonomies(); ++i) {
        if (choice.getExcludeTaxonomy(i) == id)
            return true;
    }
    return false;
}

} // namespace

zv_taxonomytree::zv_taxonomytree(const zv_taxonomyrules* rules, const char* taxonomyFolder,
                                 bool useIndex, bool keepInMemory, const char* preparingFolder,
                                 const char* oldFolder) {
    if (rules == nullptr)
        return;
    const TaxonomyFolders folders{std::string(viewOf(taxonomyFolder)),
                                  std::string(viewOf(preparingFolder)),
                                  std::string(viewOf(oldFolder))};
    TaxonomyTreeLoader(*this, *rules, folders).load(useIndex, keepInMemory);
}

void zv_taxonomytree::copyFrom(const zv_taxonomytree* right) {
    if (right != nullptr)
        *this = *right;
}

bool zv_taxonomytree::getParent(int id, int& parent, int& geneticCode) const {
    std::optional<TAX_TREE_NODE> node;
    if (usingIndex_) {
        for (auto index = indexes_.rbegin(); index != indexes_.rend() && !node; ++index) {
            node = findInTaxonomyIndex(**index, id);
            // A later file overrides the earlier ones, so that where its index cannot be read
            // they would give a parent that it may replace.
            if (!node && isCutShort(**index)) {
                getErrorHandler()->setError(zv_errs::ERR_INVALID_CDB_FILE,
                                            (*index)->getIndexFileName(),
                                            "parent of " + std::to_string(id));
                break;
            }
        }
    } else if (id >= kRootId && hasIndex(nodes_, id)) {
        node = nodes_[id];
    }
    parent = node.value_or(TAX_TREE_NODE()).parent;
    geneticCode = node.value_or(TAX_TREE_NODE()).geneticCode;
    return parent >= kRootId;
}

bool zv_taxonomytree::isSpeciesDescendantOf(int parent, int child) const {
    return anyAncestor(*this, child, [&](int ancestor) { return ancestor == parent; });
}

bool zv_taxonomytree::isIncludedIn(int id, const zv_taxonomychoice* choice) const {
    if (id == 0 || id == kRootId || choice == nullptr)
        return true;
    bool isIncluded = false;
    const bool isExcluded = anyAncestor(*this, id, [&](int ancestor) {
        isIncluded = isIncluded || includes(*choice, ancestor);
        return excludes(*choice, ancestor);
    });
    return isIncluded && !isExcluded;
}

const std::vector<zv_taxonomytree::TAX_TREE_NODE>* zv_taxonomytree::getTaxIDArray() const {
    return nodes_.empty() ? nullptr : &nodes_;
}

std::string zv_taxonomytree::getTaxonomyAndIndexFiles() const {
    const std::string indexNames =
        join(indexes_, " ", [](const auto& index) { return index->getIndexFileName(); });
    return (paths_.empty() ? "No taxonomy files are used."
                           : concat("Taxonomy files: ", join(paths_, " "), ". ")) +
           (indexes_.empty() ? "No index files are used."
                             : concat("Index files: ", indexNames, ". "));
}

} // namespace zentavo
