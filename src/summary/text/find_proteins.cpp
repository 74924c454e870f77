// Walks the hits in search of proteins, by accession, by description or by their peptides.

#include "logging/log_macros.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "results/text/text_results_access.hpp"
#include "summary/text/find_criterion.hpp"
#include "summary/text/text_peptide_summary.hpp"

#include <algorithm>
#include <optional>

namespace kestrix_internal {

namespace {

constexpr const char* kFindProteins = "kestrix_internal::zv_peptidesummary_dat::findProteins";
// Returned in place of a hit number, which starts at 1.
constexpr int kNotFound = -1;
constexpr int kAnyDatabase = -1;

using ProteinName = AccessionSet::value_type;

/// The proteins of a hit: its family members, their same-sets, their subsets and the same-sets
/// of those.
AccessionSet proteinsOfHit(const zv_peptidesummary_dat& summary, int hit) {
    // An open cache hands over the whole set at once; the lead protein that it also gives back is
    // not used here.
    if (summary.isCacheOpen()) {
        std::string leadAccession;
        int leadDatabase = 0;
        return summary.cache().getAccessions(hit, leadAccession, leadDatabase);
    }
    AccessionSet names;
    const auto addWithSameSets = [&](const zv_protein& protein) {
        names.emplace(protein.getAccession(), protein.getDB());
        for (int n = 1; const zv_protein* same = summary.getNextSimilarProteinOf(
                            protein.getAccessionStr(), protein.getDB(), n);
             ++n)
            names.emplace(same->getAccession(), same->getDB());
    };
    const zv_protein* member = summary.getHit(hit);
    for (int next = 1; member; member = summary.getNextFamilyProtein(hit, next++)) {
        addWithSameSets(*member);
        for (int n = 1; const zv_protein* subset = summary.getNextSubsetProteinOf(
                            member->getAccessionStr(), member->getDB(), n);
             ++n)
            addWithSameSets(*subset);
    }
    return names;
}

/// What a search for proteins asks of one.
struct ProteinCriterion {
    // A reference, like the text below: the criterion must not outlive the summary and the search
    // text that it was built with.
    const zv_peptidesummary_dat& summary;
    const std::string& text;
    int database;
    FIND_FLAGS item;
    unsigned int flags;
    /// What the search for peptides found in the current hit.
    std::set<std::pair<int, int>> peptides = {};

    // Tests the database first, then the groupings to ignore, then the accession or the peptides.
    // A peptide search relies on findPeptidesFrom() having filled `peptides` for the hit that the
    // protein belongs to.
    bool isProteinMatch(const ProteinName& name) const {
        if (database != kAnyDatabase && database != name.second)
            return false;
        // The protein's record is fetched only for its grouping or its peptides. A plain accession
        // search goes by the name alone, and so can match where there is no record; a peptide
        // search then fails.
        const bool needsRecord = (flags & FC_PROTEIN_IGN_MASK) || (item & FT_PEPTIDE_FIND_MASK);
        const zv_protein* protein =
            needsRecord ? summary.getProtein(name.first.c_str(), name.second) : nullptr;
        if (protein && isPassedOver(protein->getGrouping()))
            return false;
        return item & FT_PROTEIN_ACCESSION ? hasAccession(name) : protein && hasPeptide(*protein);
    }

    // Each grouping has its own flag, so a search may pass over subsets, say, and still report
    // same-sets. Groupings other than these three are kept, whatever the flags.
    bool isPassedOver(zv_protein::GROUP grouping) const {
        return (grouping == zv_protein::GROUP_SUBSET && (flags & FC_PROTEIN_IGN_SUBSETS)) ||
               (grouping == zv_protein::GROUP_COMPLETE && (flags & FC_PROTEIN_IGN_SAMESETS)) ||
               (grouping == zv_protein::GROUP_FAMILY && (flags & FC_PROTEIN_IGN_FAMILY));
    }

    bool hasAccession(const ProteinName& name) const {
        const auto matches = [&](const std::string& accession) {
            return isStringMatch(text, accession, flags);
        };
        if (matches(name.first))
            return true;
        // Alternative accessions are fetched only when the protein's own one does not match and
        // the caller asked for them. The taxonomy IDs come with them and are ignored.
        if (!(flags & FC_PROTEIN_INC_ALT_ACC))
            return false;
        std::vector<int> taxonomyIds;
        std::vector<std::string> alternatives;
        summary.getProteinTaxonomyIDs(name.first.c_str(), name.second, taxonomyIds, alternatives);
        return std::ranges::any_of(alternatives, matches);
    }

    // Peptides are numbered from 1. Both numbers of the pair must agree: if the search found rank
    // 2 of query 12, a protein with only rank 1 of that query does not match.
    bool hasPeptide(const zv_protein& protein) const {
        for (int n = 1; n <= protein.getNumPeptides(); ++n) {
            if (peptides.contains({protein.getPeptideQuery(n), protein.getPeptideP(n)}))
                return true;
        }
        return false;
    }

    /// Moves on to the next hit that has a matching peptide.
    int findPeptidesFrom(int hit) {
        std::vector<int> queries;
        std::vector<int> ranks;
        hit = summary.findPeptides(hit, text, item, static_cast<FIND_COMPARE_FLAGS>(flags), queries,
                                   ranks);
        // Matches of the previous hit must go, or a protein could pass by a peptide that the
        // search did not find in this one.
        peptides.clear();
        for (std::size_t i = 0; i < queries.size(); ++i)
            peptides.emplace(queries[i], ranks[i]);
        return hit;
    }
};

int stepOf(unsigned int flags) {
    return flags & FC_REVERSE ? -1 : 1;
}

// Both vectors grow together, so the same index gives an accession and its database.
void append(const AccessionSet& proteins, std::vector<std::string>& accessions,
            std::vector<int>& dbs) {
    for (const auto& [accession, database] : proteins) {
        accessions.push_back(accession);
        dbs.push_back(database);
    }
}

int findFirstHit(ProteinCriterion& criterion, int startHit, AccessionSet& found) {
    // The search for peptides may wrap around, and would then offer the same hits for ever.
    std::set<int> offered;
    const int numHits = criterion.summary.getNumberOfHits();
    // A start below 1 counts as 1, while one past the last hit finds nothing, in either direction.
    // The step is taken from whatever hit the peptide search moved on to, not from the one it was
    // asked about.
    for (int hit = std::max(startHit, 1); hit >= 1 && hit <= numHits;
         hit += stepOf(criterion.flags)) {
        if (criterion.item & FT_PEPTIDE_FIND_MASK) {
            hit = criterion.findPeptidesFrom(hit);
            // If hit 2 of 3 has the peptide but none of its proteins passes, the search goes on
            // from hit 3; should that lead to 2 again, the walk ends.
            if (hit < 1 || !offered.insert(hit).second)
                break;
        }
        found = proteinsOfHit(criterion.summary, hit);
        // `found` is replaced for each hit and trimmed to the matching names, so it is empty when
        // the walk ends without a result.
        std::erase_if(found,
                      [&](const ProteinName& name) { return !criterion.isProteinMatch(name); });
        if (!found.empty())
            return hit;
    }
    return kNotFound;
}

/// A key of the proteins section is `"ALBU"`, or `02::"ALBU"` beyond the first database.
std::optional<ProteinName> proteinOfKey(std::string_view key) {
    int database = 1;
    // For `02::"ALBU"` the two digits give database 2, and removing four characters leaves
    // `"ALBU"`. The number must be read before they are removed.
    if (key.size() > 5 && isAsciiDigit(key[0]) && isAsciiDigit(key[1]) &&
        key.substr(2, 2) == "::") {
        database = toInt(key);
        key.remove_prefix(4);
    }
    // The key must have room for its two quotes; substr() then cuts `"ALBU"`, 6 characters, to the
    // 4 between them.
    if (key.size() < 2 || !key.ends_with('"'))
        return std::nullopt;
    return ProteinName(key.substr(1, key.size() - 2), database);
}

/// The proteins whose description matches, with their accessions in lower case.
AccessionSet proteinsDescribedAs(const zv_vorlexresfile_dat& file, const std::string& text,
                                 unsigned int flags) {
    KeyLines lines;
    TextResultsAccess::readSection(file, zv_vorlexresfile_dat::SEC_PROTEINS, lines);
    AccessionSet names;
    for (const auto& [key, value] : lines) {
        // The value is the mass, a comma and the description in quotes.
        const std::size_t comma = value.find(',');
        // There must be room for the comma and both quotes, or the length computed below, being
        // unsigned, would wrap around. In `66430,"Serum albumin"` the comma is at 5 and the size
        // is 21, so 13 characters from position 7 are compared.
        if (comma == std::string_view::npos || value.size() < comma + 3)
            continue;
        if (!isStringMatch(text, value.substr(comma + 2, value.size() - comma - 3), flags))
            continue;
        if (const auto name = proteinOfKey(key))
            names.emplace(toLower(name->first), name->second);
    }
    return names;
}

// Takes `wanted` by value because it strikes off names as they are found. Its accessions must be
// in lower case already, as only the hit's names are converted here; `found` gets them as the
// summary spells them.
int findFirstHit(const zv_peptidesummary_dat& summary, AccessionSet wanted, int startHit, int step,
                 AccessionSet& found) {
    const int numHits = summary.getNumberOfHits();
    for (int hit = std::max(startHit, 1); hit >= 1 && hit <= numHits; hit += step) {
        for (const ProteinName& name : proteinsOfHit(summary, hit)) {
            if (wanted.erase({toLower(name.first), name.second}) > 0)
                found.insert(name);
        }
        // The hit's names are all gone through before this test, so several described proteins of
        // one hit are reported together.
        if (!found.empty())
            return hit;
    }
    return kNotFound;
}

} // namespace

// Examines `startHit` itself, so whoever wants the next result must start one step past the hit
// returned. When nothing is found the result is -1 and both vectors are empty.
int zv_peptidesummary_dat::findProteins(int startHit, const std::string& text, int db,
                                        FIND_FLAGS item, FIND_COMPARE_FLAGS flags,
                                        std::vector<std::string>& accessions,
                                        std::vector<int>& dbs) const {
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS1, kFindProteins,
                startHit);
    accessions.clear();
    dbs.clear();
    if (!checkCreated(kFindProteins, CT_INFERENCING))
        return kNotFound;
    // The description flag takes precedence over the others in `item`, and that search does its
    // own walk.
    if (item & FT_PROTEIN_DESCRIPTION)
        return findProteinsByDescription(startHit, text, flags, accessions, dbs);

    ProteinCriterion criterion{*this, text, db, item, flags};
    AccessionSet found;
    const int hit = findFirstHit(criterion, startHit, found);
    append(found, accessions, dbs);
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kFindProteins, hit);
    return hit;
}

int zv_peptidesummary_dat::findProteinsByAccession(int startHit, const std::string& text, int db,
                                                   FIND_COMPARE_FLAGS flags,
                                                   std::vector<std::string>& accessions,
                                                   std::vector<int>& dbs) const {
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS1,
                "kestrix_internal::zv_peptidesummary_dat::findProteinsByAccession", startHit);
    return findProteins(startHit, text, db, FT_PROTEIN_ACCESSION, flags, accessions, dbs);
}

int zv_peptidesummary_dat::findProteinsByDescription(int startHit, const std::string& text,
                                                     FIND_COMPARE_FLAGS flags,
                                                     std::vector<std::string>& accessions,
                                                     std::vector<int>& dbs) const {
    constexpr const char* kName =
        "kestrix_internal::zv_peptidesummary_dat::findProteinsByDescription";
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS1, kName, startHit);
    accessions.clear();
    dbs.clear();

    AccessionSet described = proteinsDescribedAs(file_, text, flags);
    AccessionSet found;
    int hit = kNotFound;
    // With no matching description the hits are not walked at all.
    if (!described.empty() && checkCreated(kFindProteins, CT_INFERENCING))
        hit = findFirstHit(*this, std::move(described), startHit, stepOf(flags), found);
    append(found, accessions, dbs);
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kName, hit);
    return hit;
}

} // namespace kestrix_internal
