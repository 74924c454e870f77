#pragma once

#include "summary/engine/vocabulary.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    struct Entry {
        int query = 0;
        int rank = 0;
        double score = 0;
        double intensity = 0;
    };

    /// Reads it, when first needed, from `readStored`: the entries as a cache stores them, in
    /// its order.
    zv_unassigned(const zv_vorlexresfilebase& resfile, const zv_vorlexresultsbase& engine,
                  int storedCount, std::function<std::vector<Entry>()> readStored,
                  zv_vorlexresults::sortBy order);

    int size() const;
    /// Entries count from 1. False, with all outputs 0, if there is no such entry. A smaller score
    /// is better; the intensity is 0 until the list has been sorted by it or saved.
    bool getItem(int number, int& query, int& rank, double& score, double& intensity);
    void setSortOrder(zv_vorlexresults::sortBy order);
    /// Appends the entries in the order of their queries.
    void saveToCache(std::string& text);
    /// The entries in the order of their queries, with their intensities.
    std::vector<Entry> entriesByQuery();

private:
    void loadFromText();
    void loadFromStored();

    void addIfUnassigned(int query);
    double scoreOf(const zv_peptide& match) const;
    void ensureLoaded();
    void ensureIntensities();
    void sort();

    const zv_vorlexresfilebase& resfile_;
    const zv_vorlexresultsbase& engine_;
    zv_vorlexresults::sortBy order_;
    std::vector<Entry> entries_;
    bool hasIntensities_ = false;

    mutable std::mutex loadLock_;
    bool isLoaded_ = false;
    int storedCount_ = -1;
    std::string cachedText_;
    std::function<std::vector<Entry>()> readStored_;
    bool negateStoredScores_ = false;
};

} // namespace kestrix_internal
