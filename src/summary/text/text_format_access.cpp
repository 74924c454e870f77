/*
 * Looks up values by key in the sections of a text results file and turns them into numbers,
 * descriptions and lists for the engine behind resultsBase(). initialise() has to run first, since
 * it picks the sections and notes which summary sections exist. Protein lookups try the proteins
 * section, then the hits of the summary section through an index built on first need. Counts and
 * plugholes are kept per query: the summary cache may fill a section before the file is asked, and
 * setQmatch() and setPlughole() write to the same store. Error-tolerant and tag strings come from
 * the engine and are parsed here.
 */
#include "summary/text/text_format_access.hpp"

#include <algorithm>
#include <limits>

#include "kestrix/server_config/unigene.hpp"
#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "results/text/text_results_access.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {
namespace {

using Section = zv_vorlexresults_dat::Section;
using enum zv_vorlexresfile_dat::section;

/// By QMATCH_PLUGHOLE_INDEX_SECTIONS.
constexpr std::array kSummarySections = {SEC_SUMMARY,           SEC_DECOYSUMMARY,
                                         SEC_ERRTOLSUMMARY,     SEC_LIBRARYSUMMARY,
                                         SEC_CROSSLINK_SUMMARY, SEC_ERRTOLDECOYSUMMARY};

// Marks a slot of QueryValues that nothing has filled. The same number serves the int and the
// double tables, and -1 is exact in both, so comparing with == works.
constexpr int kNotRead = -1;

/// Far more than a search reports. A damaged count must not decide how long a scan takes.
constexpr int kMostHits = 100'000;

/// The fields of a tag, after its number.
enum TagField { kTagStart = 1, kTagEnd = 2, kTagSeries = 3 };

// The position in kSummarySections is the index, so the order of that array has to follow the
// enum: SEC_ERRTOLSUMMARY gives 2 and SEC_CROSSLINK_SUMMARY gives 4. A section that is not in the
// array, such as SEC_PROTEINS, gives nothing.
std::optional<QMATCH_PLUGHOLE_INDEX_SECTIONS> indexSectionOf(Section section) {
    const auto found = std::ranges::find(kSummarySections, section);
    if (found == kSummarySections.end())
        return std::nullopt;
    return static_cast<QMATCH_PLUGHOLE_INDEX_SECTIONS>(found - kSummarySections.begin());
}

// The setters use the value directly as an array index, so a number outside the enum's range has
// to be turned away first.
bool isIndexSection(QMATCH_PLUGHOLE_INDEX_SECTIONS section) {
    return section >= 0 && section < zv_vorlexresults::QMATCH_PLUGHOLE_SEC_LAST;
}

/// The key of a protein in the proteins section.
std::string proteinKey(const char* accession, int db) {
    // Only databases after the first carry a prefix: accession ABC has the key "ABC" in quotes for
    // database 1, and 02::"ABC" for database 2.
    return concat(db > 1 ? formatText("%02d::", db) : "", '"', viewOf(accession), '"');
}

/// The description in `mass,"description"`.
std::string_view descriptionIn(std::string_view value) {
    // For 1234.5,"Some protein" this drops everything up to and including the opening quote, then
    // the closing quote, which leaves Some protein. Later commas belong to the description, as
    // only the first one is looked for.
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos)
        return value;
    // The min() keeps a value that ends at its comma from being cut past its end; it becomes
    // empty, and then there is no closing quote to remove.
    value.remove_prefix(std::min(comma + 2, value.size()));
    if (!value.empty())
        value.remove_suffix(1);
    return value;
}

/// Reads `id:"accession",id:"accession",id`, in which the first id is that of `accession`.
void parseTaxonomy(std::string_view text, std::string_view accession, std::vector<int>& ids,
                   std::vector<std::string>& accessions) {
    // Each accession read belongs to the id that follows it, so it is carried into the next round.
    // With accession A and the text 9606:"B",10090 the first round stores 9606 for A and reads B,
    // and the second stores 10090 for B. The two lists grow together, so equal positions belong
    // together.
    while (!text.empty()) {
        const std::string_view id = takeField(text, ':');
        if (!accession.empty() && !id.empty()) {
            ids.push_back(toInt(id));
            accessions.emplace_back(accession);
        }
        consumePrefix(text, "\"");
        accession = takeField(text, '"');
        consumePrefix(text, ",");
    }
}

/// The numbers at the start of `text` that are separated by colons.
std::vector<int> leadingNumbers(std::string_view text) {
    // Stops at the first thing that is not a colon after a number, so 1:3:5:2,2:7:9:1 gives 1, 3,
    // 5, 2 and leaves the next tag alone. `text` is a copy, so the caller's view does not move.
    std::vector<int> numbers;
    while (const auto number = readInteger(text)) {
        numbers.push_back(number.value);
        text.remove_prefix(number.length);
        if (!consumePrefix(text, ":"))
            break;
    }
    return numbers;
}

} // namespace

// Keeps a reference to the results file, which therefore has to outlive this object. The sections
// still have their defaults at this point, and no UniGene index is open until initialise().
zv_vorlexresults_dat::zv_vorlexresults_dat(const zv_vorlexresfile_dat& resfile,
                                           const zv_vorlexresults_params& params)
    : zv_vorlexresults_implbase(resfile, params), file_(resfile),
      unigeneIndexFile_(params.getUnigeneIndexFile()) {}

// Defined here because the header only declares zv_unigene_dat, and the unique_ptr needs the
// complete type to delete it.
zv_vorlexresults_dat::~zv_vorlexresults_dat() = default;

// The kind of summary and of peptides, and the decoy settings, are asked of the engine, so it must
// be able to answer these before this is called.
void zv_vorlexresults_dat::initialise() {
    const zv_vorlexresultsbase& engine = resultsBase();
    summarySection_ = zv_vorlexresfile_dat::getSummarySection(engine.typeSummary());
    peptideSection_ = zv_vorlexresfile_dat::getPeptideSection(engine.typePeptides());
    mixtureSection_ = engine.isDecoyMixture() ? SEC_DECOYMIXTURE : SEC_MIXTURE;
    proteinsSection_ = engine.isDecoyProteins() ? SEC_DECOYPROTEINS : SEC_PROTEINS;
    // Fills the flags in the order of kSummarySections, the order that indexSectionOf() counts in.
    // Until this has run every flag is false and getQmatch() answers 0 for any section.
    std::ranges::transform(kSummarySections, sectionExists_.begin(),
                           [&](Section section) { return file_.doesSectionExist(section); });

    if (engine.tooOld())
        file_.setError(zv_errs::ERR_OLDRESULTSFILE, file_.getVorlexVer());
    // UniGene clusters need a search of exactly one database. With several, an error is set on the
    // file and `unigene_` stays null, so getUnigeneDesc() returns empty strings.
    if (!unigeneIndexFile_.empty()) {
        if (engine.numDatabases() == 1)
            unigene_ = std::make_unique<zentavo::zv_unigene_dat>(file_, unigeneIndexFile_.c_str());
        else
            file_.setError(zv_errs::ERR_UNIGENE_MULTIDB);
    }
    file_.outputKeepAlive(zv_vorlexresfilebase::KA_ASSIGNPROTEINS_AP, 0, "", 0, 0);
}

// Proteins. Those that the proteins section lacks may be among the hits of the summary section.

std::string zv_vorlexresults_dat::hitValue(int hit, const char* suffix) const {
    // Hit 3 with the suffix _text has the key h3_text; an empty suffix gives the hit's main line.
    return file_.getSectionValueStr(summarySection_,
                                    concat('h', std::to_string(hit), suffix).c_str());
}

std::optional<int> zv_vorlexresults_dat::findHit(const char* accession, int db) const {
    // The first call walks all the hits once, and later calls only search the map. An accession
    // that is not found costs no second walk, because the optional is set even if the map stays
    // empty.
    if (!hitOfAccession_) {
        hitOfAccession_.emplace();
        const int numHits = std::min(file_.getNumHits(summarySection_), kMostHits);
        for (int hit = 1; hit <= numHits; ++hit) {
            const std::string line = hitValue(hit, "");
            // The accession is what stands before the first comma, so a line without one names no
            // protein and is passed over.
            if (!contains(line, ','))
                continue;
            const std::string database = hitValue(hit, "_db");
            // A hit without a _db value counts as database 1. If an accession occurs twice in the
            // same database, try_emplace() keeps the first hit.
            hitOfAccession_->try_emplace(
                {database.empty() ? 1 : toInt(database), line.substr(0, line.find(','))}, hit);
        }
    }
    const auto found = hitOfAccession_->find({db, std::string(viewOf(accession))});
    return found != hitOfAccession_->end() ? std::optional(found->second) : std::nullopt;
}

std::string zv_vorlexresults_dat::getUnigeneDesc(const char* accession) const {
    // A null accession, a summary without UniGene clusters and an accession missing from the index
    // all end in an empty string.
    const zentavo::zv_unigene_entry* entry =
        unigene_ && accession ? unigene_->findEntry(accession) : nullptr;
    return entry ? entry->getGene() + ' ' + entry->getTitle() : std::string();
}

bool zv_vorlexresults_dat::getProteinDescriptionAndMass(const char* accession, int db, double& mass,
                                                        std::string& description) const {
    // Both outputs are cleared before the check, so a caller never sees values left from an
    // earlier protein, even when the call fails.
    mass = 0;
    description.clear();
    if (!resultsBase().checkCreated(
            "kestrix_internal::zv_vorlexresults_dat::getProteinDescriptionAndMass", CT_INFERENCING))
        return false;

    const std::string value =
        file_.getSectionValueStr(proteinsSection_, proteinKey(accession, db).c_str());
    if (!value.empty()) {
        // The value has the form mass,"description", and the number at its start is the mass.
        mass = toDouble(value);
        description = descriptionIn(value);
    } else if (const auto hit = findHit(accession, db)) {
        constexpr std::size_t kMassField = 3;
        const std::string line = hitValue(*hit, "");
        const std::vector<std::string_view> fields = split(line, ',');
        // The mass is the fourth field of the hit's line, as in ABC,x,y,41234.5. A shorter line
        // leaves it at 0, while the description still comes from the separate _text value.
        if (fields.size() > kMassField)
            mass = toDouble(fields[kMassField]);
        description = hitValue(*hit, "_text");
    }
    // Success depends on the description alone: `mass` may have been set although this returns
    // false.
    return !description.empty();
}

double zv_vorlexresults_dat::getProteinMass(const char* accession, int db) const {
    double mass = 0;
    std::string description;
    // Checks under its own name first, so that an error names the function the caller used. The
    // result of the inner call is ignored, since a mass without a description still counts.
    if (resultsBase().checkCreated("kestrix_internal::zv_vorlexresults_dat::getProteinMass",
                                   CT_INFERENCING))
        getProteinDescriptionAndMass(accession, db, mass, description);
    return mass;
}

void zv_vorlexresults_dat::getProteinTaxonomyIDs(const char* accession, int db,
                                                 std::vector<int>& taxonomyIds,
                                                 std::vector<std::string>& accessions) const {
    taxonomyIds.clear();
    accessions.clear();
    if (!resultsBase().checkCreated("kestrix_internal::zv_vorlexresults_dat::getProteinTaxonomyIDs",
                                    CT_INFERENCING))
        return;

    std::string value =
        file_.getSectionValueStr(proteinsSection_, (proteinKey(accession, db) + "_tax").c_str());
    // The _tax value of the proteins section wins; the hit is consulted only if that is empty.
    // Both go through the same parser, so they share one format.
    if (value.empty()) {
        if (const auto hit = findHit(accession, db))
            value = hitValue(*hit, "_tax");
    }
    parseTaxonomy(value, viewOf(accession), taxonomyIds, accessions);
}

// Queries. A summary cache, if there is one, is asked for a whole section at its first use.

namespace {

/// The value of `name` followed by the query's number in a summary section, as
/// getSectionValueStr() gives it. That looks at the file on every call, which a summary that
/// asks for each query's values one by one can do without: it looks once, at the first, and the
/// file's own reads look again as time passes.
std::string sectionValueOf(const zv_vorlexresfile_dat& file, Section section, std::string_view name,
                           int query) {
    // Query 12 and the name qmatch make the key qmatch12. The result is copied into a string of
    // its own before `buffer` goes out of scope.
    std::string key(name);
    key += std::to_string(query);
    std::string buffer;
    return std::string(TextResultsAccess::sectionValue(file, section, key, buffer));
}

} // namespace

template <typename Value>
Value& zv_vorlexresults_dat::QueryValues<Value>::of(int query, int numQueries) {
    // Allocates at the first use of a section; after that the size already fits and nothing
    // changes. Queries count from 1 and slots from 0, so callers must have passed isQuery(), or
    // query 0 would index far outside the vector.
    values.resize(static_cast<std::size_t>(numQueries), kNotRead);
    return values[static_cast<std::size_t>(query - 1)];
}

bool zv_vorlexresults_dat::isQuery(int query) const {
    return query >= 1 && query <= resultsBase().numQueries();
}

int zv_vorlexresults_dat::getQmatch(int query) const {
    return saturatingCast(static_cast<double>(file_.getQmatch(query, resultsBase().typeSummary())));
}

int zv_vorlexresults_dat::getQmatch(int query, PSM_TYPE type) const {
    return getQmatch(query, zv_vorlexresfile_dat::getSummarySection(type));
}

int zv_vorlexresults_dat::getQmatch(int query, Section section) const {
    // An unknown query, a section without an index and a section that the file lacks all count 0
    // candidates, without touching the store.
    const auto index = indexSectionOf(section);
    if (!isQuery(query) || !index || !sectionExists_[*index])
        return 0;
    // The flag is set before the cache is asked, so a call that came back here meanwhile would not
    // ask again. What the cache does not supply stays at kNotRead and is read from the file below,
    // one query at a time.
    if (!std::exchange(qmatch_[*index].askedCache, true)) {
        resultsBase().getQmatchValuesFromCacheFile(*index);
        TextResultsAccess::lookAtFilesNow(file_);
    }

    int& candidates = qmatch_[*index].of(query, resultsBase().numQueries());
    if (candidates == kNotRead) {
        // Turning a negative count into the largest int also keeps -1 out of the store, where it
        // would look unread and be fetched again on each call.
        const int written = toInt(sectionValueOf(file_, section, "qmatch", query));
        // A negative count has overflowed in the search engine.
        candidates = written < 0 ? std::numeric_limits<int>::max() : written;
    }
    return candidates;
}

double zv_vorlexresults_dat::getQplughole(int query, PSM_TYPE type) const {
    return getQplughole(query, zv_vorlexresfile_dat::getSummarySection(type));
}

double zv_vorlexresults_dat::getQplughole(int query, Section section) const {
    const auto index = indexSectionOf(section);
    // Unlike getQmatch() this does not look at `sectionExists_`, but it leaves out the library
    // summary, which gets 0.
    if (!isQuery(query) || !index || section == SEC_LIBRARYSUMMARY)
        return 0;
    if (!std::exchange(qplughole_[*index].askedCache, true)) {
        resultsBase().getPlugholeValuesFromCacheFile(*index);
        TextResultsAccess::lookAtFilesNow(file_);
    }

    double& plughole = qplughole_[*index].of(query, resultsBase().numQueries());
    if (plughole == kNotRead)
        plughole = toDouble(sectionValueOf(file_, section, "qplughole", query));
    return plughole;
}

bool zv_vorlexresults_dat::setQmatch(int query, QMATCH_PLUGHOLE_INDEX_SECTIONS section,
                                     int value) const {
    if (!isQuery(query) || !isIndexSection(section))
        return false;
    // Replaces whatever the slot holds, and later reads return it without looking at the file.
    // Storing -1 would mark the slot as unread again.
    qmatch_[section].of(query, resultsBase().numQueries()) = value;
    return true;
}

bool zv_vorlexresults_dat::setPlughole(int query, QMATCH_PLUGHOLE_INDEX_SECTIONS section,
                                       double value) const {
    if (!isQuery(query) || !isIndexSection(section))
        return false;
    qplughole_[section].of(query, resultsBase().numQueries()) = value;
    return true;
}

// The error-tolerant modification of a match, which is written "delta,neutral loss,name".

/// Empty, with an error, if the text has fewer than `numFields` fields.
std::string zv_vorlexresults_dat::errTolText(int query, int rank, std::string* modString,
                                             int numFields) const {
    // `modString` works both ways: text that the caller passes in is used as it is, and an empty
    // string is filled with what the engine returns. A caller who wants both delta and name can so
    // pass one string to both getters and have it looked up once.
    std::string text = modString && !modString->empty()
                           ? *modString
                           : resultsBase().getErrTolModString(query, rank);
    if (modString)
        *modString = text;
    // Three fields need at least two commas, so 15.99,0,Oxidation passes for a name and 15.99,0
    // does not. More commas are accepted. Empty text is no error: it means that there is no such
    // modification.
    if (!text.empty() && std::ranges::count(text, ',') < numFields - 1) {
        file_.setError(zv_errs::ERR_MALFORMED_ERR_TOL, text);
        return {};
    }
    return text;
}

double zv_vorlexresults_dat::getErrTolModDelta(int query, int rank, std::string* modString,
                                               std::string* deltaText) const {
    const std::string text = errTolText(query, rank, modString, 2);
    // `deltaText` receives the digits as written, without rounding through a double, and is left
    // untouched if there is no usable text.
    if (deltaText && !text.empty())
        *deltaText = text.substr(0, text.find(','));
    return toDouble(text);
}

double zv_vorlexresults_dat::getErrTolModNeutralLoss(int query, int rank) const {
    const std::string text = errTolText(query, rank, nullptr, 2);
    std::string_view rest = text;
    // Drops the delta, so that the number now at the start of `rest` is the neutral loss.
    takeField(rest, ',');
    return toDouble(rest);
}

std::string zv_vorlexresults_dat::getErrTolModName(int query, int rank,
                                                   std::string* modString) const {
    const std::string text = errTolText(query, rank, modString, 3);
    std::string_view rest = text;
    // Only two fields are dropped and the whole remainder is the name, so a name that contains
    // commas stays in one piece.
    takeField(rest, ',');
    takeField(rest, ',');
    return std::string(rest);
}

std::vector<double> zv_vorlexresults_dat::parseNeutralLosses(std::string_view list) const {
    std::vector<double> losses;
    std::string_view item;
    // An empty item sets an error but does not end the loop, so the losses around it are still
    // returned and the result may be shorter than the list.
    for (std::size_t position = 0; !list.empty() && getNextSubStr(list, position, item);) {
        if (item.empty())
            file_.setError(zv_errs::ERR_MALFORMED_ERR_TOL, item);
        else
            losses.push_back(toDouble(item));
    }
    return losses;
}

std::vector<double> zv_vorlexresults_dat::getErrTolModMasterNeutralLoss(int query, int rank) const {
    return parseNeutralLosses(resultsBase().getErrTolModMasterString(query, rank));
}

std::vector<double> zv_vorlexresults_dat::getErrTolModSlaveNeutralLoss(int query, int rank) const {
    return parseNeutralLosses(resultsBase().getErrTolModSlaveString(query, rank));
}

std::vector<double> zv_vorlexresults_dat::getErrTolModPepNeutralLoss(int query, int rank) const {
    return parseNeutralLosses(resultsBase().getErrTolModPepString(query, rank));
}

std::vector<double> zv_vorlexresults_dat::getErrTolModReqPepNeutralLoss(int query, int rank) const {
    return parseNeutralLosses(resultsBase().getErrTolModReqPepString(query, rank));
}

// Sequence tags, which are written "number:start:end:series" and separated by commas.

int zv_vorlexresults_dat::tagField(int query, int rank, int tagNumber, int field) const {
    // Looking for the end (field 2) of tag 2 in 1:3:5:2,2:7:9:1 passes over the first tag, whose
    // number is 1, and returns 9 from the second. The tag's own number is at position 0, which is
    // why the fields count from 1.
    const std::string tags = resultsBase().getTagString(query, rank);
    for (std::string_view rest = tags; !rest.empty(); takeField(rest, ',')) {
        const std::vector<int> numbers = leadingNumbers(rest);
        // A tag too short for the wanted field sets an error and the search goes on with the next.
        // The test depends on the field: 2:7:9 is long enough for start and end, but not for the
        // series.
        if (std::ssize(numbers) <= field)
            file_.setError(zv_errs::ERR_MALFORMED_TAG, rest);
        else if (numbers.front() == tagNumber)
            return numbers[static_cast<std::size_t>(field)];
    }
    return -1;
}

int zv_vorlexresults_dat::getTagStart(int query, int rank, int tagNumber) const {
    return tagField(query, rank, tagNumber, kTagStart);
}

int zv_vorlexresults_dat::getTagEnd(int query, int rank, int tagNumber) const {
    return tagField(query, rank, tagNumber, kTagEnd);
}

int zv_vorlexresults_dat::getTagSeries(int query, int rank, int tagNumber) const {
    return tagField(query, rank, tagNumber, kTagSeries);
}

// Library and local modifications

std::vector<int> zv_vorlexresults_dat::getSlModifiedPositions(const zv_peptide& match, int query,
                                                              int rank, bool& anyMods) const {
    const std::string mods = resultsBase().getLibraryModString(query, rank);
    // Lets the caller tell a match without library modifications from one whose text gave no
    // positions.
    anyMods = !mods.empty();
    return parseIntList(static_cast<int>(sequenceOf(match).size()), mods);
}

const std::string& zv_vorlexresults_dat::lookupParsedLocalModsStr(const zv_peptide* match) const {
    // Dereferences `match`, so it must not be null.
    return lookupParsedLocalModsStr(match->getQuery(), match->getLocalModsStr());
}

const std::string&
zv_vorlexresults_dat::lookupParsedLocalModsStr(int query, std::string_view localMods) const {
    return rememberParsedLocalMods(query, localMods);
}

const std::vector<std::string>& zv_vorlexresults_dat::lookupParsedIT_MODS(int query) const {
    // The text is read and unescaped inside the lambda, so the file is touched only if
    // rememberLocalModNames() calls it.
    return rememberLocalModNames(
        query, [&] { return unescapeString(file_.getQuerySectionValueStr(query, "IT_MODS")); });
}

std::unique_ptr<zv_peptide_implbase>
zv_vorlexresults_dat::buildPeptideImpl(const peptide_impl_args& args,
                                       const zentavo::zv_linker_site_vector& loopLinks,
                                       bool keep) const {
    return zv_peptide_implbase::reloading(args, loopLinks, &resultsBase(), keep);
}

std::unique_ptr<zv_peptide_implbase> zv_vorlexresults_dat::buildPeptideImpl(
    const peptide_impl_args& args, const linearPeptideData_t& complete,
    const linearPeptideData_t& alpha, const linearPeptideData_t& beta,
    const zentavo::zv_linker_site& link, bool keep) const {
    return zv_peptide_implbase::reloading(args, complete, alpha, beta, link, &resultsBase(), keep);
}

} // namespace kestrix_internal
