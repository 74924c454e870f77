// What a results database holds: kinds of query and match, query values and stored files.

#include "kestrix/chemistry/crosslinking/config_file.hpp"
#include "kestrix/chemistry/enzyme_file.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/quant_config/config_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/server_config/taxonomy_file.hpp"
#include "platform/string_utilities.hpp"
#include "platform/value_conversion.hpp"
#include "results/database/database_state.hpp"
#include "results/database/statements.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// Whether a statement gives a row in this file or in one of the appended files.
bool anyFileHasRow(const DatabaseFileState& state, std::string_view sql, SqlValues values = {}) {
    // Stops at the first file with a row, so later files are not queried once the answer is known.
    for (const zv_vorlexresfile_vxq* file : state.files) {
        if (file->sqlite3_connection().run(sql, values))
            return true;
    }
    return false;
}

/// Adds to `found` the kinds of match from `lowest` to `highest` that the peptide matches of
/// `file` have. Each kind found leaves two smaller ranges to look in.
void addMatchKinds(const zv_vorlexresfile_vxq& file, int lowest, int highest,
                   std::array<bool, kPsmTypes>& found) {
    // An empty range ends the recursion. It arises when the kind found lies at an edge of its
    // range.
    if (lowest > highest)
        return;
    // The statement is done with before it is run again for the smaller ranges.
    const std::int64_t kind = file.sqlite3_connection().selectInteger(
        statements::kAnyMatchOfKinds, {lowest, highest}, std::int64_t{lowest} - 1);
    // No row, or a table that compares its values in an unusual way.
    if (kind < lowest || kind > highest)
        return;
    // If 3 is found in 0 to 5, the search goes on in 0 to 2 and 4 to 5. Each kind is met at most
    // once per file, so k kinds take at most 2k + 1 calls, however many matches the file holds.
    found[static_cast<std::size_t>(kind)] = true;
    addMatchKinds(file, lowest, static_cast<int>(kind) - 1, found);
    addMatchKinds(file, static_cast<int>(kind) + 1, highest, found);
}

bool hasAnyPeptideSummaryMatches(DatabaseFileState& state, zv_psm_types::PSM_TYPE type) {
    // Held during the scan as well as the read, since both the file counter and the table of kinds
    // are shared.
    const std::lock_guard lock(state.matchKindsLock);
    // Goes on where the last call stopped, so a file is scanned once and files appended since then
    // are picked up. The counter moves only after a file's kinds have been added.
    for (; state.matchKindsFiles < state.files.size(); ++state.matchKindsFiles)
        addMatchKinds(*state.files[state.matchKindsFiles], 0, kPsmTypes - 1, state.matchKinds);
    // The range is checked before the type is used as an index into the table; a type outside it
    // gives false.
    return type >= 0 && type < kPsmTypes && state.matchKinds[type];
}

/// Resets `target`, and reads the stored file of that name into it if there is one.
template <typename ConfigFile, typename Prepare>
bool loadStored(const zv_vorlexresfile_vxq& file, std::string_view key, ConfigFile* target,
                Prepare prepare) {
    if (target == nullptr)
        return false;
    // The reset comes before the lookup, so when no file is stored the target holds defaults and
    // not its earlier content.
    target->defaultValues();
    // Runs after the reset, which could undo it, and before the buffer is read, which may need
    // what it sets.
    prepare(*target);
    const SqlRows row = file.sqlite3_connection().run(statements::kConfigFile, {key});
    if (!row)
        return false;
    // The result tells that a stored file was found, not how reading its text went.
    target->read_buffer(row.text(0).c_str());
    return true;
}

template <typename ConfigFile>
bool loadStored(const zv_vorlexresfile_vxq& file, std::string_view key, ConfigFile* target) {
    return loadStored(file, key, target, [](ConfigFile&) {});
}

bool loadUnimod(const zv_vorlexresfile_vxq& file, std::string_view key, zv_umod_configfile* target,
                bool useSchema) {
    return loadStored(file, key, target, [&](zv_umod_configfile& configuration) {
        // The schema file name is set only on request; otherwise the configuration keeps its
        // default.
        if (useSchema)
            configuration.setSchemaFileName(
                file.getXMLschemaFilePath(zv_vorlexresfilebase::XML_SCHEMA_UNIMOD).c_str());
    });
}

} // namespace

// Looks only at the search parameters of this file, whereas anyPMF asks the appended files too.
// The same holds for isMSMS and anyMSMS, and for isSQ and anySQ.
bool zv_vorlexresfile_vxq::isPMF() const {
    return params().getSEARCH() == "PMF";
}

bool zv_vorlexresfile_vxq::isMSMS() const {
    return params().getSEARCH() == "MIS";
}

bool zv_vorlexresfile_vxq::isSQ() const {
    return params().getSEARCH() == "SQ";
}

bool zv_vorlexresfile_vxq::isErrorTolerant() const {
    return params().getERRORTOLERANT();
}

bool zv_vorlexresfile_vxq::anyPMF() const {
    // The query is handed over as a function, so it is up to the holder in the state whether it
    // has to run.
    return state_->anyPmf.get([&] { return anyFileHasRow(*state_, statements::kAnyPmf); });
}

bool zv_vorlexresfile_vxq::anyMSMS() const {
    return state_->anyMsms.get([&] { return anyFileHasRow(*state_, statements::kAnyMsms); });
}

bool zv_vorlexresfile_vxq::anySQ() const {
    return state_->anySq.get([&] { return anyFileHasRow(*state_, statements::kAnySq); });
}

bool zv_vorlexresfile_vxq::anyTag() const {
    return state_->anyTag.get([&] { return anyFileHasRow(*state_, statements::kAnyTag); });
}

bool zv_vorlexresfile_vxq::anyFastaMatches(bool decoy) const {
    // Decoy matches are a kind of their own, so the flag chooses which kind to look up and does
    // not filter one kind.
    return hasAnyPeptideSummaryMatches(*state_, decoy ? zv_psm_types::PSM_DECOY
                                                      : zv_psm_types::PSM_STANDARD);
}

bool zv_vorlexresfile_vxq::anySpectralLibraryMatches(bool decoy) const {
    // No decoy kind is looked up for library matches, so asking for decoys gives false without
    // touching the files. Crosslinked matches below work the same way.
    return !decoy && hasAnyPeptideSummaryMatches(*state_, zv_psm_types::PSM_LIBRARY);
}

bool zv_vorlexresfile_vxq::anyErrorTolerantMatches(bool decoy) const {
    return hasAnyPeptideSummaryMatches(*state_, decoy ? zv_psm_types::PSM_ERRTOLDECOY
                                                      : zv_psm_types::PSM_ERRTOL);
}

bool zv_vorlexresfile_vxq::anyCrosslinkedMatches(bool decoy) const {
    return !decoy && hasAnyPeptideSummaryMatches(*state_, zv_psm_types::PSM_CROSSLINK);
}

// Queries count from 1, so 0 is out of range. A failure is recorded under the name of the calling
// method, and the caller then returns its own fallback value.
bool zv_vorlexresfile_vxq::checkQuery(int query, const char* function) const {
    if (query >= 1 && query <= numQueries_)
        return true;
    setError(zv_errs::ERR_QUERYOUTOFRANGE, function, query, numQueries_);
    return false;
}

double zv_vorlexresfile_vxq::getObservedMass(int query) const {
    if (!checkQuery(query, "getObservedMass"))
        return 0;
    const QueryInfoData* info = cachedQueryInfo(*this, query);
    // The observed value is read from the entry for standard matches, as no kind is asked for
    // here.
    return info ? info->types[zv_psm_types::PSM_STANDARD].observedMz : 0;
}

double zv_vorlexresfile_vxq::getObservedIntensity(int query) const {
    if (!checkQuery(query, "getObservedIntensity"))
        return 0;
    const QueryInfoData* info = cachedQueryInfo(*this, query);
    return info ? info->types[zv_psm_types::PSM_STANDARD].intensity : 0;
}

int zv_vorlexresfile_vxq::getObservedCharge(int query, bool decoy) const {
    // Tells a query number out of range apart from a query without cached information, which gives
    // 0.
    constexpr int kUnknownCharge = -100;
    if (!checkQuery(query, "getObservedCharge"))
        return kUnknownCharge;
    const QueryInfoData* info = cachedQueryInfo(*this, query);
    const auto type = decoy ? zv_psm_types::PSM_DECOY : zv_psm_types::PSM_STANDARD;
    return info ? info->types[type].charge : 0;
}

double zv_vorlexresfile_vxq::getObservedMrValue(int query, bool decoy) const {
    if (!checkQuery(query, "getObservedMrValue"))
        return 0;
    const QueryInfoData* info = cachedQueryInfo(*this, query);
    const auto type = decoy ? zv_psm_types::PSM_DECOY : zv_psm_types::PSM_STANDARD;
    return info ? info->types[type].observedMr : 0;
}

std::int64_t zv_vorlexresfile_vxq::getQmatch(int query, zv_psm_types::PSM_TYPE psmType) const {
    if (!checkQuery(query, "getQmatch"))
        return 0;
    const QueryInfoData* info = cachedQueryInfo(*this, query);
    // The kind comes from the caller and is used as an index, so it is checked here; the methods
    // above choose between fixed kinds. A kind out of range gives 0 without recording an error,
    // unlike a query out of range.
    if (info == nullptr || psmType < 0 || psmType >= kPsmTypes)
        return 0;
    return info->types[psmType].qmatch;
}

double zv_vorlexresfile_vxq::getQplughole(int query, zv_psm_types::PSM_TYPE psmType) const {
    if (!checkQuery(query, "getQplughole"))
        return 0;
    const QueryInfoData* info = cachedQueryInfo(*this, query);
    // Same checks as in getQmatch, so a plughole of 0 can also mean that there is no information
    // or no such kind.
    if (info == nullptr || psmType < 0 || psmType >= kPsmTypes)
        return 0;
    return info->types[psmType].plughole;
}

bool zv_vorlexresfile_vxq::hasRT() const {
    const SqlRows row = state_->connectionInUse->run(statements::kFirstRetentionTime);
    // A row alone is not enough: its first column must also hold a value.
    return row && !row.isNull(0);
}

bool zv_vorlexresfile_vxq::hasEnzyme() const {
    return true;
}

bool zv_vorlexresfile_vxq::getQuantitation(zv_quant_configfile* configuration) const {
    return loadStored(*this, "quantitation", configuration);
}

bool zv_vorlexresfile_vxq::hasQuantitation() const {
    // The stored configuration is read in full into an object that is then dropped; only whether
    // it was found counts.
    zv_quant_configfile scratch;
    return getQuantitation(&scratch);
}

bool zv_vorlexresfile_vxq::getUnimod(zv_umod_configfile* configuration, bool useSchema) const {
    return loadUnimod(*this, "unimod", configuration, useSchema);
}

bool zv_vorlexresfile_vxq::getUnimodXL(zv_umod_configfile* configuration, bool useSchema) const {
    // Differs from getUnimod only in the key, so the two configurations are stored side by side.
    return loadUnimod(*this, "unimod_xl", configuration, useSchema);
}

bool zv_vorlexresfile_vxq::getCrosslinking(zv_crosslinking_configfile* configuration) const {
    return loadStored(*this, "crosslinking", configuration);
}

// The second parameter is unnamed and plays no part; the enzymes come from the database alone.
bool zv_vorlexresfile_vxq::getEnzyme(zv_enzymefile* enzymes, const char*) const {
    return loadStored(*this, "enzyme", enzymes);
}

bool zv_vorlexresfile_vxq::getTaxonomy(zv_taxonomyfile* taxonomy) const {
    // Unlike the configuration files above, the target is not reset: entries are appended to those
    // it already has.
    if (taxonomy == nullptr)
        return false;
    bool any = false;
    std::vector<std::string> pieces;
    for (auto row = sqlite3_connection().run(statements::kTaxonomy); row; row.next()) {
        // A new choice for each row keeps the taxonomy numbers of one entry from carrying over
        // into the next.
        zv_taxonomychoice choice;
        choice.setTitle(row.text(0).c_str());
        // Column 1 lists the taxonomies to include and column 2 those to exclude, separated by
        // commas: "1, 2" in column 1 adds the numbers 1 and 2 to the included ones.
        splitAndTrim(row.textView(1), pieces, ",");
        for (const std::string& piece : pieces)
            choice.appendIncludeTaxonomy(strToInt(piece));
        splitAndTrim(row.textView(2), pieces, ",");
        for (const std::string& piece : pieces)
            choice.appendExcludeTaxonomy(strToInt(piece));
        taxonomy->appendEntry(&choice);
        any = true;
    }
    return any;
}

int zv_vorlexresfile_vxq::getNumHitsInProteinSummary(zv_psm_types::PSM_TYPE psmType) const {
    // With appended files there is no single answer from this file's table, so -1 is returned, as
    // it is when the table gives no row.
    if (getNumberOfResfiles() > 1)
        return -1;
    const SqlRows row = sqlite3_connection().run(statements::kLastHit, {int{psmType}});
    // The 64-bit number is limited before it is narrowed to int: 3000000000 becomes 2147483647 and
    // does not wrap, and anything below -1 becomes -1.
    return row ? static_cast<int>(
                     std::clamp<std::int64_t>(row.integer(0), -1, std::numeric_limits<int>::max()))
               : -1;
}

} // namespace zentavo
