#include "kestrix/summary/results_params.hpp"

#include "platform/text.hpp"
#include "summary/engine/results_engine.hpp"

namespace zentavo {

using kestrix_internal::viewOf;
using kestrix_internal::zv_vorlexresultsbase;

zv_vorlexresults_params::zv_vorlexresults_params(unsigned int flags, double minProbability,
                                                 int maxHitsToReport, const char* unigeneIndexFile,
                                                 double ignoreIonsScoreBelow,
                                                 int minPepLenInPepSummary, const char* singleHit,
                                                 unsigned int flags2)
    : flags_(flags), flags2_(flags2), minProbability_(minProbability),
      maxHitsToReport_(maxHitsToReport), ignoreIonsScoreBelow_(ignoreIonsScoreBelow),
      unigeneIndexFile_(viewOf(unigeneIndexFile)), minPepLen_(minPepLenInPepSummary),
      singleHit_(viewOf(singleHit)) {}

void zv_vorlexresults_params::copyFrom(const zv_vorlexresults_params* source) {
    if (source)
        *this = *source;
}

void zv_vorlexresults_params::setFlag(zv_vorlexresults::FLAGS flag, bool enabled) {
    flags_ = enabled ? flags_ | flag : flags_ & ~flag;
}

void zv_vorlexresults_params::setFlag2(zv_peptidesummary::ZVPEPSUM flag, bool enabled) {
    flags2_ = enabled ? flags2_ | flag : flags2_ & ~flag;
}

void zv_vorlexresults_params::setTargetFDR(double targetFdr) {
    targetFdr_ = zv_vorlexresultsbase::getValidTargetFDR(targetFdr);
    refusedTargetFdr_.reset();
    // NaN compares unequal to everything, itself too.
    if (!(targetFdr_ == targetFdr))
        refusedTargetFdr_ = targetFdr;
}

void zv_vorlexresults_params::setTargetFDRType(zv_vorlexresults::DECOY_STATS_COUNT_TYPE type) {
    targetFdrType_ = zv_vorlexresultsbase::getValidTargetFDRType(type);
}

void zv_vorlexresults_params::setUnigeneIndexFile(const char* fileName) {
    unigeneIndexFile_ = viewOf(fileName);
}

void zv_vorlexresults_params::setSingleHit(const char* singleHit) {
    singleHit_ = viewOf(singleHit);
}

} // namespace zentavo
