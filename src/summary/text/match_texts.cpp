// The texts that a results file keeps beside a match. A summary may re-rank matches and merge
// sections, so each is read in two steps: where the match came from, and then the line there.

#include "kestrix/results/search_params.hpp"
#include "platform/string_utilities.hpp"
#include "summary/text/field_reader.hpp"
#include "summary/text/protein_list.hpp"
#include "summary/text/text_peptide_summary.hpp"

#include <algorithm>

namespace kestrix_internal {

namespace {

// Counted from 0 in the main value: missed cleavages, mr calc, delta and ions matched come first,
// in the order that readLinearMatch() takes them.
constexpr int kSequenceField = 4;

/// Stands for the residue of a modification of the C-terminus, which has none.
constexpr char kBeyondLastResidue = '-';

} // namespace

// The lookup fills in `type` as well as returning the rank, so it must finish before the braces
// below read `type`.
MatchSource zv_peptidesummary_dat::sourceOf(int query, int rank) const {
    PSM_TYPE type = N_PSM_TYPES;
    const int srcRank = getSrcRankProtected(query, rank, &type);
    return {file_, type, query, srcRank};
}

// The cheap test comes first, so the full function name is put together only when the matches are
// not there yet. Callers pass their own __func__, so that the name handed on is that of the
// function called from outside.
bool zv_peptidesummary_dat::checkMatchesLoaded(const char* function) const {
    return hasCreated(CT_SRCRANKINITIALISED) ||
           checkCreated(concat("kestrix_internal::zv_peptidesummary_dat::", function).c_str(),
                        CT_SRCRANKINITIALISED);
}

// The shared path of the getters below: check, find where the match came from, then read the named
// value there. Gives an empty string if the matches are not loaded.
std::string zv_peptidesummary_dat::satellite(const char* function, int query, int rank,
                                             std::string_view name, zv_peptide::PSM part) const {
    return checkMatchesLoaded(function) ? sourceOf(query, rank).value(name, part) : std::string();
}

// The rank within the section that the match came from, which can differ from `rank` after
// re-ranking. -1 means that the matches are not loaded.
int zv_peptidesummary_dat::getSrcRank(int query, int rank) const {
    return checkMatchesLoaded(__func__) ? sourceOf(query, rank).rank : -1;
}

// Rank and section come from one lookup, so they describe the same match, also when `counterpart`
// is set. There is no check here that the matches are loaded.
int zv_peptidesummary_dat::getSrcRankAndSection(int query, int rank, Section& section,
                                                bool* noMatch, bool counterpart) const {
    PSM_TYPE type = N_PSM_TYPES;
    const int srcRank = getSrcRankProtected(query, rank, &type, noMatch, counterpart);
    section = zv_vorlexresfile_dat::getPeptideSection(type);
    return srcRank;
}

zv_vorlexresfile_dat::section zv_peptidesummary_dat::getSrcSection(int query, int rank) const {
    return getSrcSectionProtected(query, rank);
}

zv_vorlexresfile_dat::section zv_peptidesummary_dat::getSrcSectionProtected(int query,
                                                                            int rank) const {
    return zv_vorlexresfile_dat::getPeptideSection(getSrcPsmTypeProtected(query, rank));
}

// Only library matches are asked for this value; other types give an empty string without a read.
std::string zv_peptidesummary_dat::getLibraryModString(int query, int rank) const {
    if (!checkMatchesLoaded(__func__))
        return {};
    const MatchSource source = sourceOf(query, rank);
    return source.type == PSM_LIBRARY ? source.value("SLmod") : std::string();
}

std::string zv_peptidesummary_dat::getErrTolModMasterString(int query, int rank) const {
    return satellite(__func__, query, rank, "et_mods_master");
}

std::string zv_peptidesummary_dat::getErrTolModSlaveString(int query, int rank) const {
    return satellite(__func__, query, rank, "et_mods_slave");
}

std::string zv_peptidesummary_dat::getErrTolModPepString(int query, int rank) const {
    return satellite(__func__, query, rank, "et_mods_pep");
}

std::string zv_peptidesummary_dat::getErrTolModReqPepString(int query, int rank) const {
    return satellite(__func__, query, rank, "et_mods_reqpep");
}

// The "na_diff" value holds both sequences: field 0 is the original, and field 1, read by the next
// function, the modified one.
std::string zv_peptidesummary_dat::getErrTolOriginalNaSeq(int query, int rank) const {
    return fieldOf(satellite(__func__, query, rank, "na_diff"), 0);
}

std::string zv_peptidesummary_dat::getErrTolModifiedNaSeq(int query, int rank) const {
    return fieldOf(satellite(__func__, query, rank, "na_diff"), 1);
}

std::string zv_peptidesummary_dat::getTagString(int query, int rank) const {
    return satellite(__func__, query, rank, "tag");
}

// Both ends of the range come from the same "drange" value, and RangeEnd picks which one is
// returned. If the matches are not loaded, an empty value is passed on.
int zv_peptidesummary_dat::getTagDeltaRangeStart(int query, int rank) const {
    return tagDeltaRange(file_, satellite(__func__, query, rank, "drange"), RangeEnd::Start);
}

int zv_peptidesummary_dat::getTagDeltaRangeEnd(int query, int rank) const {
    return tagDeltaRange(file_, satellite(__func__, query, rank, "drange"), RangeEnd::End);
}

std::string zv_peptidesummary_dat::getComponentString(int query, int rank,
                                                      zv_peptide::PSM part) const {
    return satellite(__func__, query, rank, "comp", part);
}

// The value has one group of flanking residues per protein, with colons between. For a library
// match, groups whose protein the filter does not admit are dropped; other matches get the value
// as it stands.
std::string zv_peptidesummary_dat::getTerminalResiduesString(int query, int rank,
                                                             zv_peptide::PSM part) const {
    if (!checkMatchesLoaded(__func__))
        return {};
    const MatchSource source = sourceOf(query, rank);
    std::string terms = source.value("terms", part);
    if (source.type != PSM_LIBRARY || isAbsent(terms))
        return terms;

    const std::string digits = source.value("db", part);
    const DatabaseList databases(digits);
    const LibraryFilter filter(source, databases, source.value("id"), hasFlag2(ZVPEPSUM_SL_ONLY));
    std::vector<std::string_view> shown;
    // Groups and databases are paired by position, so `protein` must advance for each group,
    // admitted or not. If the second of three is turned down, the first and third are returned,
    // joined by one colon.
    for (std::size_t protein = 0; const std::string_view flanks : split(terms, ':')) {
        if (filter.admit(databases[protein++]))
            shown.push_back(flanks);
    }
    return join(shown, ":");
}

// The four lists run in parallel: index i in each describes the same library entry. They are
// emptied first, so a match that is not from a library, or matches not loaded, leave them empty
// rather than with old contents.
void zv_peptidesummary_dat::getLibraryEntryId(int query, int rank, std::vector<int>& dbs,
                                              std::vector<int>& offsets,
                                              std::vector<std::string>& checksums,
                                              std::vector<std::string>& mods) const {
    dbs.clear();
    offsets.clear();
    checksums.clear();
    mods.clear();
    if (!checkMatchesLoaded(__func__))
        return;
    const MatchSource source = sourceOf(query, rank);
    if (source.type != PSM_LIBRARY)
        return;
    for (LibraryEntry& entry : readLibraryEntries(source.value("id"))) {
        dbs.push_back(entry.database);
        offsets.push_back(entry.number);
        checksums.push_back(std::move(entry.checksum));
    }
    // The modifications belong to the match and not to an entry, so they are described once and
    // the same text is repeated for each entry.
    if (!dbs.empty())
        mods.assign(dbs.size(), describeLibraryMods(query, rank));
}

// As a library lists them: "2/0,M,Acetyl/3,C,Carbamidomethyl", with residues counted from 0.
std::string zv_peptidesummary_dat::describeLibraryMods(int query, int rank) const {
    // "0" is the count of a list without items. It is also the answer when the peptide cannot be
    // fetched, because without its sequence no residue can be named.
    const std::string modString = getLibraryModString(query, rank);
    zv_peptide* match = nullptr;
    if (modString.empty() || !getPeptide(query, rank, match))
        return "0";
    const std::string sequence = match->getPeptideStr();
    const std::vector<int> mods = parseIntList(static_cast<int>(sequence.size()), modString);

    int count = 0;
    std::string items;
    for (std::size_t position = 0; position < mods.size(); ++position) {
        if (mods[position] == 0)
            continue;
        // Position 0 is the N-terminus and residues count from 1, while the library counts
        // residues from 0. Positions 0 and 1 thus both give index 0, and position 4 gives 3. An
        // index equal to the sequence length has no residue and is shown as a dash.
        const std::size_t index = std::max<std::size_t>(position, 1) - 1;
        items += concat('/', std::to_string(index), ',',
                        index < sequence.size() ? sequence[index] : kBeyondLastResidue, ',',
                        file_.params().getLibraryModName(mods[position]));
        ++count;
    }
    // The count goes in front but is known only after the loop, so the items are gathered
    // separately, each with its own leading slash.
    return std::to_string(count) + items;
}

// The sequence of the match's counterpart, not of the match itself: the lookup below passes
// `counterpart` as true. It comes from the cache where the cache has it in the corrected form, and
// otherwise from the match's main value.
std::string zv_peptidesummary_dat::getPeptideSequenceStr(int query, int rank) const {
    if (cacheHasFix(BUGFIX_11481))
        return cachedCounterpartSequence(query, rank);
    PSM_TYPE type = N_PSM_TYPES;
    bool noMatch = false;
    const int srcRank = getSrcRankProtected(query, rank, &type, &noMatch, /*counterpart=*/true);
    // Without a counterpart there is no line to read, and N_PSM_TYPES is the starting value of
    // `type`, not a type that a section belongs to.
    if (noMatch || type == N_PSM_TYPES)
        return {};
    // Goes through the recently read queries and takes the one field, without building a peptide
    // record.
    const auto lines = recentQueries_.linesOf({file_, type, query, srcRank});
    return fieldOf(lines->values(srcRank)[MatchKey::Main], kSequenceField);
}

// Without `counterpart` the sequence comes from the peptide record, and is empty if that cannot be
// fetched.
std::string zv_peptidesummary_dat::getPeptideStrForQP(int query, int rank, bool counterpart) const {
    if (counterpart)
        return getPeptideSequenceStr(query, rank);
    zv_peptide* match = nullptr;
    return getPeptide(query, rank, match) ? match->getPeptideStr() : std::string();
}

// Takes a source rank and type that the caller has already looked up, so there is no mapping and
// no loaded check. Passing a rank of the summary would read another match's line wherever the two
// ranks differ.
std::string zv_peptidesummary_dat::getErrTolModsStr(int query, int srcRank, PSM_TYPE type) const {
    return MatchSource{file_, type, query, srcRank}.value("et_mods");
}

} // namespace kestrix_internal
