// Where in the results file each match of a re-ranked summary comes from.

#include "summary/engine/peptide_summary_engine.hpp"

namespace kestrix_internal {
namespace {

// The bits of a source-rank code, as caches store it. A code of 0 is an empty rank.
constexpr unsigned int kRankBits = 0xf;
// Two bits hold the section as 1, 2 or 3; the flags above them refine it. Rank 3 of the crosslink
// section is 0x10 | 0x100 | 3 = 0x113.
constexpr unsigned int kSectionBits = 0x30;
constexpr unsigned int kTargetSection = 0x10;
constexpr unsigned int kDecoySection = 0x20;
constexpr unsigned int kErrTolSection = 0x30;
// Set beside the rank and section, which stay readable for a match that was dropped.
constexpr unsigned int kDropped = 0x40;
constexpr unsigned int kLibrary = 0x80;
constexpr unsigned int kCrosslink = 0x100;
constexpr unsigned int kErrTolForm = 0x200;

unsigned int encode(PSM_TYPE type) {
    switch (type) {
    case PSM_STANDARD:
        return kTargetSection;
    case PSM_DECOY:
        return kDecoySection;
    case PSM_ERRTOL:
        return kErrTolSection;
    case PSM_ERRTOLDECOY:
        return kDecoySection | kErrTolForm;
    case PSM_LIBRARY:
        return kTargetSection | kLibrary;
    case PSM_CROSSLINK:
        return kTargetSection | kCrosslink;
    default:
        // A type without a section leaves these bits 0, which decodeType() gives back as
        // N_PSM_TYPES.
        return 0;
    }
}

PSM_TYPE decodeType(unsigned int code) {
    constexpr PSM_TYPE kTypeOfSection[] = {N_PSM_TYPES, PSM_STANDARD, PSM_DECOY, PSM_ERRTOL};
    // Dividing by the lowest section bit moves the field down to an index from 0 to 3.
    PSM_TYPE type = kTypeOfSection[(code & kSectionBits) / kTargetSection];
    if (code & kLibrary)
        type = PSM_LIBRARY;
    if (code & kCrosslink)
        type = PSM_CROSSLINK;
    // Refines the section found above: 0x222 has section 2, decoy, and with this flag becomes
    // PSM_ERRTOLDECOY at rank 2.
    if (code & kErrTolForm)
        type = type == PSM_DECOY ? PSM_ERRTOLDECOY : PSM_ERRTOL;
    return type;
}

} // namespace

void zv_peptidesummarybase::setSrcRank(int query, int rank, int srcRank, PSM_TYPE type,
                                       bool dropped, bool counterpart) {
    // A summary that keeps the file's order needs no codes; getSrcRankProtected() then answers
    // with the rank itself.
    if (!reranks_)
        return;
    if (!isValidQandP(query, rank)) {
        setResfileError(zv_errs::ERR_PEPSUMMPEPGET, query, rank,
                        "zv_peptidesummary_dat::setSrcRank");
        return;
    }
    // The source rank is not masked, so it must lie within 0 to 15 or it would change the section
    // bits.
    const unsigned int code =
        encode(type) | static_cast<unsigned int>(srcRank) | (dropped ? kDropped : 0);
    // Index 0 is the side shown, 1 the counterpart. The vector must already have its full size, as
    // nothing grows it here.
    sourceRankCodes_[counterpart][storedIndex(query, rank, numQueries())] =
        static_cast<unsigned short>(code);
}

int zv_peptidesummarybase::getSrcRankProtected(int query, int rank, PSM_TYPE* type, bool* noMatch,
                                               bool counterpart) const {
    storeIfWanted(noMatch, false);
    const std::vector<unsigned short>& codes = sourceRankCodes_[counterpart];
    // Without codes, each rank is taken to be its own source in the first section, and neither
    // query nor rank is checked.
    if (!sourceRanksReady_ || codes.empty()) {
        storeIfWanted(type, counterpart ? counterpartTypes_.first : shownTypes_.first);
        return rank;
    }
    if (!isValidQandP(query, rank)) {
        setResfileError(zv_errs::ERR_PEPSUMMPEPGET, query, rank,
                        "zv_peptidesummary_dat::getSrcRank");
        storeIfWanted(type, N_PSM_TYPES);
        return 0;
    }

    // A damaged cache may have delivered too few codes.
    const std::size_t index = storedIndex(query, rank, numQueries());
    const unsigned int code = index < codes.size() ? codes[index] : 0;
    const PSM_TYPE source = decodeType(code);
    storeIfWanted(type, source);
    // An empty rank, code 0, reports no match with rank 0; a dropped one reports no match but
    // still returns its source rank and type.
    storeIfWanted(noMatch, (code & kDropped) != 0 || source == N_PSM_TYPES);
    return static_cast<int>(code & kRankBits);
}

PSM_TYPE zv_peptidesummarybase::getSrcPsmTypeProtected(int query, int rank) const {
    PSM_TYPE type = N_PSM_TYPES;
    if (checkCreated("kestrix_internal::zv_peptidesummarybase::getSrcPsmTypeProtected",
                     CT_SRCRANKINITIALISED))
        getSrcRankProtected(query, rank, &type);
    return type;
}

std::string zv_peptidesummarybase::getErrTolModString(int query, int rank) const {
    if (!checkCreated("kestrix_internal::zv_peptidesummarybase::getErrTolModString",
                      CT_SRCRANKINITIALISED))
        return {};
    PSM_TYPE type = N_PSM_TYPES;
    // The modifications are looked up by file rank and section, not by the rank in the summary.
    const int srcRank = getSrcRankProtected(query, rank, &type);
    return type == N_PSM_TYPES ? std::string() : getErrTolModsStr(query, srcRank, type);
}

} // namespace kestrix_internal
