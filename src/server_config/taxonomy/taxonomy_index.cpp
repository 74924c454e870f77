#include "server_config/taxonomy/taxonomy_index.hpp"

#include "platform/little_endian.hpp"
#include "storage/cdb_reader.hpp"

#include <cstdint>

namespace kestrix_internal {
namespace {

/// Says which genetic code the records hold. No ID has a key of this length.
constexpr std::string_view kMitochondrialKey = "MitochondrialTranslation";

constexpr std::size_t kIntegerSize = sizeof(std::int32_t);

std::string_view flagText(bool flag) {
    return flag ? "1" : "0";
}

template <typename... Integers>
std::string encode(Integers... integers) {
    std::string bytes;
    (appendLittleEndian<std::int32_t>(bytes, integers), ...);
    return bytes;
}

} // namespace

// Values are read rather than taken from the index's mapping, which faults where the index has
// been cut short under its reader.

bool openTaxonomyIndex(zentavo::zv_tinycdb& index, bool mitochondrial) {
    if (index.openIndexFile(/*mayRecreate=*/true) &&
        index.getValueFromKey(kMitochondrialKey) != flagText(mitochondrial))
        index.closeIndexFile();
    return index.isOpenForReading();
}

bool writeTaxonomyIndex(zentavo::zv_tinycdb& index, std::span<const TaxonomyNode> nodes,
                        bool mitochondrial) {
    bool written = index.prepareToCreate();
    for (int id = 1; written && id < std::ssize(nodes); ++id) {
        if (nodes[id].parent > 0)
            written =
                index.saveValueForKey(encode(id), encode(nodes[id].parent, nodes[id].geneticCode));
    }
    if (written && index.saveValueForKey(kMitochondrialKey, flagText(mitochondrial)))
        index.finishCreate();
    else
        index.closeIndexFile();
    return index.isOpenForReading();
}

std::optional<TaxonomyNode> findInTaxonomyIndex(const zentavo::zv_tinycdb& index, int id) {
    const std::string value = index.getValueFromKey(encode(id));
    if (value.size() != 2 * kIntegerSize)
        return std::nullopt;
    return TaxonomyNode{loadLittleEndian<std::int32_t>(value.data()),
                        loadLittleEndian<std::int32_t>(value.data() + kIntegerSize)};
}

bool isCutShort(const zentavo::zv_tinycdb& index) {
    const CdbReader* reader = readerOf(index);
    return reader != nullptr && reader->isCutShort();
}

} // namespace kestrix_internal
