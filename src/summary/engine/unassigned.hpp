#pragma once

#include "summary/engine/vocabulary.hpp"

#include <string>

namespace kestrix_internal {

class zv_vorlexresultsbase;

/// The queries whose best match is in no protein hit.
class zv_unassigned {
public:
    /// Builds the list from the engine's matches.
    zv_unassigned(const zv_vorlexresfilebase& resfile, const zv_vorlexresultsbase& engine,
                  zv_vorlexresults::sortBy order);
    /// Reads it, when first needed, from the text that saveToCache() wrote. Old caches hold their
    /// scores with the opposite sign.
    zv_unassigned(const zv_vorlexresfilebase& resfile, const zv_vorlexresultsbase& engine,
                  int storedCount, std::string cachedText, bool negateStoredScores,
                  zv_vorlexresults::sortBy order);

    int size() const;
    /// Entries count from 1. False, with all outputs 0, if there is no such entry.
    bool getItem(int number, int& query, int& rank, double& score, double& intensity);
    void setSortOrder(zv_vorlexresults::sortBy order);
    void saveToCache(std::string& text);
};

} // namespace kestrix_internal
