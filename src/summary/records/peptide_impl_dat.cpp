#include "summary/records/peptide_impl_dat.hpp"

#include <string>

#include "kestrix/storage/tiny_cdb.hpp"
#include "platform/text.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/stored_text.hpp"

namespace kestrix_internal {

using zentavo::zv_peptide;
using zentavo::zv_tinycdb;

namespace {

/// Each list of the results file numbers its ranks from 1, so the key also says which list it is.
std::string reloadKey(int query, int sourceRank, bool laterPass, bool crosslinked) {
    return concat(std::to_string(query), '_', std::to_string(sourceRank), laterPass ? "_1" : "_0",
                  crosslinked ? "_x" : "");
}

std::string reloadKey(const peptide_impl_args& args, bool crosslinked) {
    return reloadKey(args.query, args.rank, args.searchPhase != zv_peptide::SEARCH_PHASE_PRIMARY,
                     crosslinked);
}

/// The cache in which a new match is to store its reloadable part, or null.
zv_tinycdb* cacheToFill(const zv_vorlexresultsbase* engine, bool keep) {
    zv_tinycdb* cache = engine && !keep ? engine->reloadCache() : nullptr;
    return cache && !cache->isOpenForReading() ? cache : nullptr;
}

} // namespace

zv_peptide_impl_dat::zv_peptide_impl_dat(const peptide_impl_args& args,
                                         const zentavo::zv_linker_site_vector& loopLinks,
                                         const zv_vorlexresultsbase* engine, bool keep)
    : zv_peptide_implbase(args, loopLinks, engine, keep) {
    if (zv_tinycdb* cache = cacheToFill(engine, keep)) {
        const linearPeptideData_t data(args, parseLocalMods(args.localMods), loopLinks);
        cache->saveValueForKey(reloadKey(args, false), storedText(args.reloadableData, data));
    }
}

zv_peptide_impl_dat::zv_peptide_impl_dat(const peptide_impl_args& args,
                                         const linearPeptideData_t& complete,
                                         const linearPeptideData_t& alpha,
                                         const linearPeptideData_t& beta,
                                         const zentavo::zv_linker_site& link,
                                         const zv_vorlexresultsbase* engine, bool keep)
    : zv_peptide_implbase(args, complete, alpha, beta, link, engine, keep) {
    if (zv_tinycdb* cache = cacheToFill(engine, keep))
        cache->saveValueForKey(reloadKey(args, true),
                               storedText(args.reloadableData, alpha, beta, link));
}

std::unique_ptr<zv_peptide_implbase> zv_peptide_impl_dat::clone() const {
    return std::make_unique<zv_peptide_impl_dat>(*this);
}

bool zv_peptide_impl_dat::loadReloadableInfo() const {
    if (reloadable_)
        return true;
    if (testFlag(kKeepReloadable) || !engine_)
        return false;

    zv_peptide::PSM_TYPE type = zv_peptide::N_PSM_TYPES;
    bool dropped = false;
    const int sourceRank = engine_->getSrcRankProtected(query_, rank_, &type, &dropped);
    if (dropped)
        return false;

    if (const zv_tinycdb* cache = engine_->reloadCache(); cache && cache->isOpenForReading())
        readFromCache(*cache, sourceRank, type == zv_peptide::PSM_CROSSLINK);
    // A match that was first loaded after the cache was finished is not in it.
    if (!reloadable_)
        reloadable_ = engine_->loadReloadablePart(type, query_, sourceRank, rank_);
    if (reloadable_)
        engine_->noteReloaded(query_);
    return reloadable_ != nullptr;
}

void zv_peptide_impl_dat::readFromCache(const zv_tinycdb& cache, int sourceRank,
                                        bool crosslinked) const {
    const std::string stored = cache.getValueFromKey(
        reloadKey(query_, sourceRank, testFlag(kErrorTolerant | kLibrary), crosslinked));
    reloadable_ = crosslinked ? readStoredCrosslinked(stored, query_, &engine_->getResults())
                              : readStoredLinear(stored);
}

} // namespace kestrix_internal
