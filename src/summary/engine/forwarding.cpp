// The questions that an engine passes on to the access object of its results format.

#include "summary/engine/results_engine.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

// Like the other forwards here, this uses access_ without a test, so the access object must be in
// place before the first call. The engine keeps no copy of the answer.
double zv_vorlexresultsbase::getProteinMass(const char* accession, int db) const {
    return access_->getProteinMass(accession, db);
}

// Both vectors go through as they are. Nothing is cleared here, so what becomes of earlier
// contents is up to the access object.
void zv_vorlexresultsbase::getProteinTaxonomyIDs(const char* accession, int db,
                                                 std::vector<int>& taxonomyIds,
                                                 std::vector<std::string>& accessions) const {
    access_->getProteinTaxonomyIDs(accession, db, taxonomyIds, accessions);
}

// A format that does not override this gives an empty list, whatever the arguments.
QueryRankList zv_vorlexresultsbase::getQPlistForAccession(int db, const std::string& accession,
                                                          bool ignored,
                                                          std::int64_t proteinId) const {
    return access_->getQPlistForAccession(db, accession, ignored, proteinId);
}

// The base implementation returns false and leaves the protein untouched, so a caller must be
// ready to get the matches another way.
bool zv_vorlexresultsbase::loadPepMatchesForProteinFromCache(zv_protein* protein,
                                                             bool wholeFamily) {
    return access_->loadPepMatchesForProteinFromCache(protein, wholeFamily);
}

int zv_vorlexresultsbase::getQmatch(int query) const {
    return access_->getQmatch(query);
}

// The type of the second argument alone picks between this overload and the one for a section, so
// a change of enumeration at a call site changes the lookup.
int zv_vorlexresultsbase::getQmatch(int query, PSM_TYPE type) const {
    return access_->getQmatch(query, type);
}

int zv_vorlexresultsbase::getQmatch(int query, zv_vorlexresfile_dat::section section) const {
    return access_->getQmatch(query, section);
}

// Unlike getQmatch(), there is no form that takes the query alone: the caller has to name the kind
// of match or the section.
double zv_vorlexresultsbase::getQplughole(int query, PSM_TYPE type) const {
    return access_->getQplughole(query, type);
}

double zv_vorlexresultsbase::getQplughole(int query, zv_vorlexresfile_dat::section section) const {
    return access_->getQplughole(query, section);
}

// Can be const because the value goes to the access object and no member of the engine changes.
// The section is a QMATCH_PLUGHOLE_INDEX_SECTIONS here, not one of the types that the getters
// take.
bool zv_vorlexresultsbase::setQmatch(int query, QMATCH_PLUGHOLE_INDEX_SECTIONS section,
                                     int value) const {
    return access_->setQmatch(query, section, value);
}

bool zv_vorlexresultsbase::setPlughole(int query, QMATCH_PLUGHOLE_INDEX_SECTIONS section,
                                       double value) const {
    return access_->setPlughole(query, section, value);
}

int zv_vorlexresultsbase::getTagStart(int query, int rank, int tagNumber) const {
    return access_->getTagStart(query, rank, tagNumber);
}

int zv_vorlexresultsbase::getTagEnd(int query, int rank, int tagNumber) const {
    return access_->getTagEnd(query, rank, tagNumber);
}

int zv_vorlexresultsbase::getTagSeries(int query, int rank, int tagNumber) const {
    return access_->getTagSeries(query, rank, tagNumber);
}

// modString is a second output, handed on without a null test.
std::string zv_vorlexresultsbase::getErrTolModName(int query, int rank,
                                                   std::string* modString) const {
    return access_->getErrTolModName(query, rank, modString);
}

// Gives the delta as a number, with modString and deltaText as further outputs through pointers.
double zv_vorlexresultsbase::getErrTolModDelta(int query, int rank, std::string* modString,
                                               std::string* deltaText) const {
    return access_->getErrTolModDelta(query, rank, modString, deltaText);
}

double zv_vorlexresultsbase::getErrTolModNeutralLoss(int query, int rank) const {
    return access_->getErrTolModNeutralLoss(query, rank);
}

// The neutral loss lists come back by value, so the caller may keep or change them without
// touching the access object.
std::vector<double> zv_vorlexresultsbase::getErrTolModMasterNeutralLoss(int query, int rank) const {
    return access_->getErrTolModMasterNeutralLoss(query, rank);
}

std::vector<double> zv_vorlexresultsbase::getErrTolModSlaveNeutralLoss(int query, int rank) const {
    return access_->getErrTolModSlaveNeutralLoss(query, rank);
}

std::vector<double> zv_vorlexresultsbase::getErrTolModPepNeutralLoss(int query, int rank) const {
    return access_->getErrTolModPepNeutralLoss(query, rank);
}

std::vector<double> zv_vorlexresultsbase::getErrTolModReqPepNeutralLoss(int query, int rank) const {
    return access_->getErrTolModReqPepNeutralLoss(query, rank);
}

// anyMods has to be looked at before the positions are used, since the vector alone does not tell
// whether they mean anything.
std::vector<int> zv_vorlexresultsbase::getSlModifiedPositions(const zv_peptide& match, int query,
                                                              int rank, bool& anyMods) const {
    return access_->getSlModifiedPositions(match, query, rank, anyMods);
}

// The text belongs to the access object. Copy it if it has to outlive that object.
const std::string& zv_vorlexresultsbase::lookupParsedLocalModsStr(const zv_peptide* match) const {
    return access_->lookupParsedLocalModsStr(match);
}

// Where the format relies on rememberParsedLocalMods(), a text is parsed once for each query, and
// an empty one gives the shared empty string.
const std::string&
zv_vorlexresultsbase::lookupParsedLocalModsStr(int query, std::string_view localMods) const {
    return access_->lookupParsedLocalModsStr(query, localMods);
}

// Does nothing unless the format overrides the empty default.
void zv_vorlexresultsbase::debugCheckReloadablePeps() const {
    access_->debugCheckReloadablePeps();
}

// Ownership of the new object passes to the caller. The loop links select this overload, for
// linear matches; keep decides whether the reloadable part stays in memory.
std::unique_ptr<zv_peptide_implbase>
zv_vorlexresultsbase::buildPeptideImpl(const peptide_impl_args& args,
                                       const zentavo::zv_linker_site_vector& loopLinks,
                                       bool keep) const {
    return access_->buildPeptideImpl(args, loopLinks, keep);
}

// The crosslinked overload takes the complete peptide as well as its alpha and beta parts, and a
// single link in place of the loop links.
std::unique_ptr<zv_peptide_implbase> zv_vorlexresultsbase::buildPeptideImpl(
    const peptide_impl_args& args, const linearPeptideData_t& complete,
    const linearPeptideData_t& alpha, const linearPeptideData_t& beta,
    const zentavo::zv_linker_site& link, bool keep) const {
    return access_->buildPeptideImpl(args, complete, alpha, beta, link, keep);
}

} // namespace kestrix_internal
