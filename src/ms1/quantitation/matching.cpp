// Filling a precursor quantitation with matches, and completing it.

#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/normalisation.hpp"
#include "kestrix/quant_config/ratio.hpp"
#include "kestrix/results/input_query.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/text_results_file.hpp"
#include "kestrix/statistics/quant_stats.hpp"
#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "logging/log_macros.hpp"
#include "ms1/match/mz_conversion.hpp"
#include "ms1/quantitation/kept_match_values.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"
#include "quantitation/normalisation_accession.hpp"
#include "results/average_charge.hpp"
#include "results/text/format.hpp"
#include "results/text/part_store.hpp"
#include "results/text/text_results_access.hpp"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <set>
#include <utility>

namespace zentavo {

namespace {

using ComponentBody = zv_ms1quant_match_component_body;

/// The room that a partner's list of peptide matches starts with.
constexpr std::size_t kFirstPeptidesOfPartner = 4;

/// The average charge of a query not yet asked of the results file; 0 stands for none.
constexpr int kNotAskedYet = INT_MIN;

/// A partner of a summary's match that holds no details, from what the summary keeps of the
/// match: what zv_ms1quant_match::addIdentifiedComponent() and addCreatedComponent() would read
/// from its details, loaded again from the file for that.
ComponentBody keptPartnerOf(const zv_quant_component& component,
                            const kestrix_internal::KeptMatchValues& kept, double calculatedMass,
                            int identification, int fileIndex) {
    ComponentBody body;
    body.name = component.getName();
    body.relativeMass = calculatedMass;
    body.mz = kestrix_internal::calcMzFromRelMass(calculatedMass, kept.charge);
    body.varMods = kept.modifications.variable;
    body.summedMods = kept.modifications.summed;
    body.records.front().identification = identification;
    body.records.front().fileIndex = fileIndex;
    return body;
}

/// A text results file gives the title alone, without reading the rest of the query. Asked
/// through the file, each title would first look whether the file has changed; read in this
/// loop over the queries, the file looks as it does for any other loop, once a clock tick.
std::string titleOf(const zv_vorlexresfile_dat& file, int query) {
    if (query < 1 || query > file.getNumQueries())
        return {};
    const auto location = kestrix_internal::TextResultsAccess::locate(file, query);
    if (location.store == nullptr)
        return {};
    std::string buffer;
    return kestrix_internal::unescapeString(
        location.store->value(kestrix_internal::queryPart(location.query), "title", buffer));
}

} // namespace

int zv_ms1quantitation::fileIdOf(int query) const {
    int sourceQuery = 0;
    int fileId = 0;
    if (!summary_->getResfile().getSrcQueryAndFileIdForMultiFile(query, sourceQuery, fileId))
        return 0;
    return fileId;
}

std::optional<int> zv_ms1quantitation::averageChargeOf(int query) const {
    const zv_vorlexresfilebase& resfile = summary_->getResfile();
    const int numQueries = resfile.getNumQueries();
    if (!averageCharges_.empty() && query >= 1 && query <= numQueries) {
        const int cached = averageCharges_[static_cast<std::size_t>(query)];
        if (cached != kNotAskedYet)
            return cached == 0 ? std::nullopt : std::optional(cached);
    }
    const auto* text = dynamic_cast<const zv_vorlexresfile_dat*>(&resfile);
    const auto chargeOfTitle = [&](int number) {
        int charge = 0;
        const std::string title = text != nullptr
                                      ? titleOf(*text, number)
                                      : resfile.getInputQuery(number).getStringTitle(true);
        return kestrix_internal::averageChargeOfTitle(title, &charge, nullptr) ? charge : 0;
    };
    if (query < 1 || query > numQueries) {
        const int charge = chargeOfTitle(query);
        return charge == 0 ? std::nullopt : std::optional(charge);
    }
    if (averageCharges_.empty()) {
        averageCharges_.assign(static_cast<std::size_t>(numQueries) + 1, kNotAskedYet);
        // Peptides come in no order of query. A text results file reads every title in order
        // at once, which spares a visit to a far place of the file for each peptide's query.
        for (int number = 1; text != nullptr && number <= numQueries; ++number)
            averageCharges_[static_cast<std::size_t>(number)] = chargeOfTitle(number);
    }
    int& cached = averageCharges_[static_cast<std::size_t>(query)];
    if (cached == kNotAskedYet)
        cached = chargeOfTitle(query);
    return cached == 0 ? std::nullopt : std::optional(cached);
}

void zv_ms1quantitation::addHit(const zv_protein& hit) {
    const HitRef pair{hit.getHitNumber(), hit.getMemberNumber()};
    // Matches come hit by hit.
    if (!hits.empty() && hits.back() == pair)
        return;
    if (knownHits_.insert(pair).second)
        hits.push_back(pair);
}

void zv_ms1quantitation::addKeyToProtein(const std::string& accession, int db,
                                         const zv_peptide_quant_key& key) {
    if (!isValid() || accession.empty()) {
        addPeptideQuantKey(accession, db, key);
        return;
    }
    int id = -1;
    const bool idKey = key.getID(id);
    KESTRIX_LOG(this, zv_log::LOGMSG_CUSTQUANT_ADD_QUANT_KEY, id, accession);
    // Whoever else changed the key sets since we last did may have left the last protein's set
    // and the index behind.
    const bool unchangedByOthers = proteinKeysVersion() == ownProteinKeysVersion_;
    const bool indexCurrent = proteinsOfKeyBuilt_ && proteinsOfKeyVersion_ == proteinKeysVersion();
    // Matches come protein by protein, so the set is nearly always the last one's; and a match
    // comes once for each of its partners in turn, so the key is often the one just counted.
    const bool sameProtein = unchangedByOthers && lastProteinKeys_ != nullptr &&
                             lastProtein_.second == db && lastProtein_.first == accession;
    if (sameProtein && idKey && id == lastProteinKeyId_)
        return;
    auto& keySets = proteinKeys();
    if (!sameProtein) {
        lastProtein_ = {accession, db};
        lastProteinKeys_ = &keySets[lastProtein_];
    }
    if (lastProteinKeys_->insert(key).second && indexCurrent)
        proteinsOfKey_[key].push_back(lastProtein_);
    lastProteinKeyId_ = idKey ? id : -1;
    ownProteinKeysVersion_ = proteinKeysVersion();
    if (indexCurrent)
        proteinsOfKeyVersion_ = ownProteinKeysVersion_;
}

void zv_ms1quantitation::indexProteinsOfKeys() {
    proteinsOfKey_.clear();
    for (const auto& [protein, keys] : std::as_const(*this).proteinKeys()) {
        for (const zv_peptide_quant_key& key : keys)
            proteinsOfKey_[key].push_back(protein);
    }
    proteinsOfKeyVersion_ = proteinKeysVersion();
    proteinsOfKeyBuilt_ = true;
}

void zv_ms1quantitation::addKeySibling(const zv_peptide_quant_key& key,
                                       const zv_peptide_quant_key& sibling) {
    // The index is made when a sibling first needs it, and kept in step from then on; a caller
    // may have given or taken keys itself, which the index does not see.
    if (!proteinsOfKeyBuilt_ || proteinsOfKeyVersion_ != proteinKeysVersion())
        indexProteinsOfKeys();
    const auto proteins = proteinsOfKey_.find(key);
    if (proteins == proteinsOfKey_.end())
        return;
    // A copy: the sibling's own entry may be the one that grows.
    const std::vector<ProteinId> owners = proteins->second;
    for (const auto& [accession, db] : owners)
        addKeyToProtein(accession, db, sibling);
}

void zv_ms1quantitation::setPeptideStatus(int query, int rank, const std::string& component,
                                          zv_ms1quant_peptide_status::peptideStatus status) {
    const std::uint32_t place = peptideStatuses.placeOf(query, rank);
    if (place == StatusTable::kNone) {
        peptideStatuses.assign(query, rank, component, status);
        statusOrderStale_ = true;
        return;
    }
    // A peptide is met once for every partner and protein: its status mostly stays as it was.
    // A status that a caller holds is replaced all the same, so that it no longer shares ours.
    if (!peptideStatuses.holds(place, component, status))
        peptideStatuses.assign(query, rank, component, status);
}

zv_ms1quant_match zv_ms1quantitation::storeMatch(zv_ms1quant_match_body* body,
                                                 const std::string& matchText) {
    const zv_ms1quant_match match(body);
    // New keys come in ascending order, so the place at the end is nearly always right.
    matches.insert_or_assign(matches.end(), match.getKey(), match);
    matchesByText.insert_or_assign(matchText, match);
    matchOrderStale_ = true;
    return match;
}

void zv_ms1quantitation::addGroupKey(const std::string& groupText, const zv_peptide_quant_key& key,
                                     bool newGroupsCount) {
    // A match comes once for each of its partners in turn, each time with its group's text.
    const bool sameGroup = lastGroup_.keys != nullptr && lastGroup_.version == groupsVersion_ &&
                           *lastGroup_.text == groupText;
    if (!sameGroup) {
        const auto [group, made] = groups.try_emplace(groupText);
        if (made) {
            ++groupsVersion_;
            if (newGroupsCount)
                groupOrder.push_back(&*group);
        }
        lastGroup_.text = &group->first;
        lastGroup_.keys = &group->second;
    }
    if (lastGroup_.keys->insert(key).second)
        ++groupsVersion_;
    lastGroup_.version = groupsVersion_;
}

void zv_ms1quantitation::addMatchPeptide(const zv_protein* hit, const zv_peptide* peptide,
                                         const zv_quant_component& component,
                                         const std::string& identifiedComponent, int fileIndex) {
    const int query = peptide->getQuery();
    const int rank = peptide->getRank();
    // The partners copy what they need of a match's details. A summary that keeps no details
    // reads them from the file for the first partner; they serve the match's other partners,
    // which come next, and then go, so that a large search does not hold them all again.
    if (detailsRead_ && (detailsRead_->query != query || detailsRead_->rank != rank))
        releaseDetailsRead();
    const bool detailsHeld = kestrix_internal::holdsDetails(*peptide);
    const std::string name = component.getName();
    setPeptideStatus(query, rank, identifiedComponent.empty() ? name : identifiedComponent,
                     zv_ms1quant_peptide_status::PS_OK);

    // Most matches are met again, for another partner or protein, so their details are not
    // loaded unless a component is made of them; and the match's next partner comes next.
    if (!lastRead_)
        lastRead_ = std::make_unique<kestrix_internal::zv_ms1quant_peptide_read>();
    kestrix_internal::zv_ms1quant_peptide_read& read = *lastRead_;
    // A caller that changed the match since has made it hold its details, which then serve.
    const bool readBefore = read.match == peptide && read.query == query && read.rank == rank &&
                            read.values.kept && !detailsHeld;
    if (!readBefore) {
        read.keyTextsMade = false;
        read.match = nullptr;
        read.fileId = fileIdOf(query);
        read.sequence = peptide->getPeptideStr(true, zv_peptide::PSM_COMPLETE);
        kestrix_internal::readKeptValues(*summary_, *peptide, read.values);
        read.match = peptide;
        read.query = query;
        read.rank = rank;
    }
    const int fileId = read.fileId;
    const std::string& sequence = read.sequence;
    const kestrix_internal::KeptMatchValues& kept = read.values;
    labelFreeInto(read.nextLabelFree, read.summedRoom, sequence, kept.modifications.variable,
                  kept.modifications.summed, component);
    const std::string& labelFree = read.nextLabelFree;
    const std::optional<int> averageCharge = averageChargeOf(query);
    const int charge = averageCharge ? *averageCharge : kept.charge;

    // Kept from call to call, so that the texts need no memory of their own each time, and
    // made again only when what they are made of changes.
    std::string& groupText = groupTextBuffer_;
    std::string& matchText = matchTextBuffer_;
    if (!read.keyTextsMade || read.charge != charge || read.labelFree != labelFree) {
        read.keyTextsMade = false;
        getKeyStrings(fileId, sequence, labelFree, charge, groupText, matchText);
        read.labelFree.assign(labelFree);
        read.charge = charge;
        read.keyTextsMade = true;
    }

    zv_ms1quant_match match;
    const auto known = matchesByText.find(matchText);
    if (known != matchesByText.end())
        match = known->second;
    if (match.isEmpty()) {
        auto* body = new zv_ms1quant_match_body(*this);
        body->keyId = nextMatchId++;
        body->cacheRecordId = -1;
        body->dataSourceId = fileId;
        body->chargeState = charge;
        body->chargeType = zv_ms1quant_match::CHARGETYPE_ORIGINAL;
        body->peptideString = sequence;
        body->varMods = labelFree;
        body->readableVarMods = getReadableVarMods(labelFree);
        body->conciseVarMods = getReadableVarModsConcise(labelFree);
        match = storeMatch(body, matchText);
    }
    const zv_peptide_quant_key key = match.getKey();

    if (hit != nullptr) {
        addHit(*hit);
        match.addProteinHit(hit->getHitNumber(), hit->getMemberNumber());
    }
    addGroupKey(groupText, key, true);

    zv_ms1quant_match_component* partner = match.getBody()->getComponent(name);
    const bool identifiesHere = fileIndex == -1 || fileIndex == fileId;
    if (partner != nullptr && match.hasComponent(name)) {
        auto& first = partner->getBody().records.front();
        if (!identifiedComponent.empty() && identifiedComponent == partner->getComponent() &&
            (first.fileIndex == -1 || first.fileIndex == fileId))
            first.identification = ComponentBody::kIdentified;
    } else {
        const bool identified =
            identifiedComponent.empty() || (identifiedComponent == name && identifiesHere);
        if (kept.calculatedMass) {
            partner = match.getBody()->insertComponent(keptPartnerOf(
                component, kept, *kept.calculatedMass,
                identified ? ComponentBody::kIdentified : ComponentBody::kCreated, fileIndex));
        } else {
            partner = identified ? match.addIdentifiedComponent(*peptide, component, fileIndex)
                                 : match.addCreatedComponent(*peptide, component, fileIndex);
        }
        if (partner != nullptr && averageCharge)
            partner->getBody().recalcMoverz(*averageCharge);
    }
    if (partner != nullptr) {
        auto& peptides = partner->getBody().records.front().peptides;
        // A partner mostly gathers a few peptide matches; completing gives back what is spare.
        if (peptides.empty())
            peptides.reserve(kFirstPeptidesOfPartner);
        peptides.insert(zv_peptide_quant_key(query, rank));
    }

    if (hit != nullptr)
        addKeyToProtein(hit->getAccession(), hit->getDB(), key);
    if (!detailsHeld && kestrix_internal::holdsDetails(*peptide))
        detailsRead_ = DetailsRead{peptide, query, rank};
}

void zv_ms1quantitation::releaseDetailsRead() {
    if (detailsRead_)
        kestrix_internal::releaseDetails(*summary_, detailsRead_->query, detailsRead_->rank,
                                         detailsRead_->match);
    detailsRead_.reset();
}

zv_ms1quant_match zv_ms1quantitation::addMatchInferred(const zv_ms1quant_match& source,
                                                       int charge) {
    auto* body = new zv_ms1quant_match_body(*source.getBody(), charge);
    body->peptideRatios.clear();
    body->outliers.clear();
    body->usedForAverage.clear();
    body->excluded.clear();
    body->keyId = nextMatchId++;
    body->cacheRecordId = -1;
    body->chargeState = charge;
    body->chargeType = zv_ms1quant_match::CHARGETYPE_ALL;
    body->hits = source.getBody()->hits;

    std::string groupText;
    std::string matchText;
    getKeyStrings(body->dataSourceId, source.getPeptideString(), source.getLabelFreeVarMods(),
                  charge, groupText, matchText);
    const zv_ms1quant_match match = storeMatch(body, matchText);
    addGroupKey(groupText, match.getKey(), false);
    addKeySibling(source.getKey(), match.getKey());
    return match;
}

void zv_ms1quantitation::addMatchStatus(const zv_peptide* peptide,
                                        zv_ms1quant_peptide_status::peptideStatus status,
                                        const zv_protein* hit) {
    const int query = peptide->getQuery();
    const int rank = peptide->getRank();
    setPeptideStatus(query, rank, "", status);
    if (hit != nullptr)
        addHit(*hit);
}

bool zv_ms1quantitation::matchesNumberedInOrder() const {
    int counter = 0;
    return std::ranges::all_of(matches, [&](const auto& entry) {
        const auto& [key, match] = entry;
        return !match.isEmpty() && match.getBody()->keyId == counter++ && match.getKey() == key;
    });
}

void zv_ms1quantitation::renumberMatches() {
    // Matching numbers its matches from 0 as it makes them, so that they mostly stand at their
    // numbers already, and then neither they nor their groups and fits need to move.
    if (matchesNumberedInOrder()) {
        matchOrderStale_ = true;
        nextMatchId = std::max(nextMatchId, static_cast<int>(matches.size()));
        return;
    }
    std::map<zv_peptide_quant_key, zv_peptide_quant_key> renamed;
    std::map<zv_peptide_quant_key, zv_ms1quant_match> renumbered;
    int counter = 0;
    for (auto& [key, match] : matches) {
        if (match.getBody() != nullptr && match.getBody()->keyId != counter)
            match.setKey(counter);
        const zv_peptide_quant_key newKey =
            match.isEmpty() ? zv_peptide_quant_key(counter) : match.getKey();
        renamed.emplace(key, newKey);
        renumbered.emplace(newKey, match);
        ++counter;
    }
    matches = std::move(renumbered);
    matchOrderStale_ = true;

    // The groups and fits follow their matches to the new keys, so that a match added later
    // finds its own and not another's.
    const auto follow = [&](zv_peptide_quant_key& key) {
        const auto entry = renamed.find(key);
        if (entry != renamed.end())
            key = entry->second;
    };
    FitAccumulator fits;
    for (const auto& [key, sums] : mergedFits_) {
        zv_peptide_quant_key moved = key;
        follow(moved);
        fits.emplace(moved, sums);
    }
    mergedFits_ = std::move(fits);
    ++groupsVersion_;
    for (auto& [text, keys] : groups) {
        std::set<zv_peptide_quant_key> moved;
        for (zv_peptide_quant_key key : keys) {
            follow(key);
            moved.insert(key);
        }
        keys = std::move(moved);
    }
    // A key handed out later must not meet a renumbered one.
    nextMatchId = std::max(nextMatchId, counter);
}

void zv_ms1quantitation::markProteinRatioOutliers() {
    const zv_quant_method& method = getQuantitationMethod();
    for (const HitRef& hit : hits) {
        const zv_protein* protein = summary_->getHit(hit.first, hit.second);
        if (protein == nullptr)
            continue;
        const std::vector<zv_ms1quant_match> hitMatches =
            getMatchesForHit(protein->getHitNumber(), protein->getMemberNumber());
        for (int r = 0; r < method.getNumberOfReportRatios(); ++r) {
            const std::string name = method.getReportRatioByNumber(r)->getName();
            const zv_protein_quant_ratio ratio = proteinRatioOfHit(*protein, name, hitMatches);
            const zv_peptide_quant_key_vector outliers = ratio.getOutlierKeys();
            for (const zv_peptide_quant_key& key : outliers.toVector()) {
                const auto match = matches.find(key);
                if (match != matches.end()) {
                    zv_ms1quant_match handle = match->second;
                    handle.setHitRatioOutlier(name, protein->getHitNumber(),
                                              protein->getMemberNumber());
                }
            }
        }
    }
}

void zv_ms1quantitation::applyThresholdsAndComplete() {
    for (auto& [key, match] : matches) {
        zv_ms1quant_match handle = match;
        handle.applyThresholds();
    }
    calc_complete();
}

void zv_ms1quantitation::releaseSpareRoom() {
    for (auto& [key, match] : matches) {
        if (match.isEmpty())
            continue;
        for (zv_ms1quant_match_component& component : match.getBody()->components) {
            for (auto& record : component.getBody().records)
                record.peptides.compact();
        }
    }
}

void zv_ms1quantitation::calc_complete() {
    releaseDetailsRead();
    releaseSpareRoom();
    renumberMatches();
    initialiseAfterLoad();
    markProteinRatioOutliers();
    normalisePeptideRatios();
}

std::vector<zv_ms1quant_match> zv_ms1quantitation::selectMatchesForNormalisation(
    const zv_quant_normalisation& normalisation) const {
    std::vector<zv_ms1quant_match> selected;
    std::set<zv_peptide_quant_key> keys;
    if (const zv_quant_normalisation_proteins* proteins = normalisation.getProteins()) {
        for (int i = 0; i < proteins->getNumberOfProteins(); ++i) {
            const std::string listed = proteins->getProtein(i)->getAccession();
            if (listed.empty())
                continue;
            // "2::P12345" is the protein of database 2 only; "P12345" that of any database.
            const auto [accession, db] = kestrix_internal::splitDatabasePrefix(listed);
            const auto& mapping = proteinKeys();
            for (auto entry = mapping.lower_bound({accession, INT_MIN});
                 entry != mapping.end() && entry->first.first == accession; ++entry) {
                if (db == kestrix_internal::kAnyNormalisationDatabase || entry->first.second == db)
                    keys.insert(entry->second.begin(), entry->second.end());
            }
        }
    } else if (const zv_quant_normalisation_peptides* peptides = normalisation.getPeptides()) {
        std::set<std::string> sequences;
        for (int i = 0; i < peptides->getNumberOfPeptides(); ++i) {
            const std::string sequence = peptides->getPeptide(i)->getSequence();
            if (!sequence.empty())
                sequences.insert(kestrix_internal::toUpper(sequence));
        }
        for (const auto& [key, match] : matches) {
            if (sequences.contains(kestrix_internal::toUpper(match.getPeptideString())))
                keys.insert(key);
        }
    } else {
        for (const auto& [key, match] : matches)
            keys.insert(key);
    }
    for (const zv_peptide_quant_key& key : keys) {
        if (const zv_ms1quant_match* match = findStoredMatch(key))
            selected.push_back(*match);
    }
    return selected;
}

double zv_ms1quantitation::calculatePeptideNormalisationBase(const std::string& ratioName) const {
    const zv_quant_normalisation* normalisation = getQuantitationMethod().getNormalisation();
    if (normalisation == nullptr)
        return 1.0;
    const std::string method = normalisation->getMethod();
    if (method != "average" && method != "median")
        return 1.0;
    std::vector<double> values;
    for (const zv_ms1quant_match& match : selectMatchesForNormalisation(*normalisation)) {
        const zv_ms1quant_match_ratio ratio = match.getPeptideRatio(ratioName);
        if (ratio.isSet() && ratio.isValid() && ratio.isIncluded())
            values.push_back(ratio.getValue());
    }
    if (values.empty())
        return 1.0;
    const double base = method == "average" ? zv_quant_stats::geometricMean(values)
                                            : zv_quant_stats::unsortedMedian(values);
    return base > DBL_MIN ? base : 1.0;
}

void zv_ms1quantitation::normalisePeptideRatios() {
    const zv_quant_method& method = getQuantitationMethod();
    for (int r = 0; r < method.getNumberOfReportRatios(); ++r) {
        const std::string name = method.getReportRatioByNumber(r)->getName();
        setPeptideRatioNormalisationBase(name, calculatePeptideNormalisationBase(name));
    }
}

} // namespace zentavo
