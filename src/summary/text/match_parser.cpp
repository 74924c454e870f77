/*
 * Turns the comma-separated text of one match into the fields of a peptide record, or into link
 * sites. Callers fetch the values first and pass them in with the match's source, which carries
 * the file, query and type and takes the error reports. The linear and crosslinked readers take
 * fields strictly in file order and ask once at the end whether one was missing, so a record may
 * be partly filled when they return false. The link readers check ranges as well, and return
 * nothing rather than a partial link.
 */
#include "summary/text/match_parser.hpp"

#include "kestrix/results/search_params.hpp"
#include "platform/string_utilities.hpp"
#include "summary/text/field_reader.hpp"

#include <array>
#include <utility>

namespace kestrix_internal {

using zentavo::zv_errs;
using zentavo::zv_linker_site;
using zentavo::zv_linker_site_vector;
using zentavo::zv_peptide;
using zentavo::zv_vorlexresfile_dat;

namespace {

// Names the missing field in the report. One call after the last read covers the whole value, so
// the readers need no check after each field.
bool allFieldsRead(const MatchSource& source, const FieldReader& fields) {
    if (fields.missing())
        source.report(zv_errs::ERR_PEPTIDESTR, fields.missing());
    return !fields.missing();
}

// The neutral loss values are looked up only when the modifications they belong to are present;
// otherwise those fields of `peptide` keep what they held before.
void takeSatellites(const MatchValues& values, peptide_impl_args& peptide) {
    peptide.primaryNl = values[MatchKey::PrimaryNl];
    peptide.ambiguity = values[MatchKey::Substitutions];
    peptide.component = values[MatchKey::Component];
    peptide.monoLink = values[MatchKey::MonoLink];
    peptide.summedMods = values[MatchKey::SummedMods];
    if (!peptide.summedMods.empty())
        peptide.summedModsNl = values[MatchKey::SummedModsNl];
    peptide.localMods = values[MatchKey::LocalMods];
    if (!peptide.localMods.empty())
        peptide.localModsNl = values[MatchKey::LocalModsNl];
}

// Positions count from 0: a length of 7 admits 0 to 6, and a length of 0 admits nothing. cmp_less
// compares the signed and the unsigned number by value.
bool isWithin(int position, std::size_t length) {
    return position >= 0 && std::cmp_less(position, length);
}

struct LinkEnd {
    zv_peptide::PSM part;
    int position;
    int modification;
};

// For "1:3:A" the part is 1, the position 3 and the letter A. The position is checked against the
// length of the peptide that the part names, so 3 is refused where that length is 3. Each refusal
// is reported here, and the caller need not report it again.
std::optional<LinkEnd> readLinkEnd(const MatchSource& source, std::string_view item,
                                   int alphaLength, int betaLength) {
    const auto reject = [&](const char* what) {
        source.report(zv_errs::ERR_RESFILE_LINKED_SITES, what);
        return std::nullopt;
    };
    FieldReader fields(item);
    const int part = fields.integer("peptide index", ':');
    const int position = fields.integer("linker position", ':');
    const std::string_view letter = fields.text("varmod index", ':');
    if (fields.missing())
        return reject(fields.missing());

    // Compared as a plain number first, so that the cast to the enum below only ever sees one of
    // these two values.
    const bool inAlpha = part == zv_peptide::PSM_CROSSLINK_ALPHA;
    if (!inAlpha && part != zv_peptide::PSM_CROSSLINK_BETA)
        return reject("peptide index");
    if (!isWithin(position, inAlpha ? alphaLength : betaLength))
        return reject(inAlpha ? "linker position in alpha" : "linker position in beta");
    // An empty letter has no front() to read. It counts as 0, which the next check refuses along
    // with characters that stand for no modification.
    const int modification = letter.empty() ? 0 : varModCharToNumber(letter.front());
    if (modification <= 0)
        return reject("varmod idx");
    return LinkEnd{static_cast<zv_peptide::PSM>(part), position, modification};
}

// Both ends lie in the same peptide, so the item gives only two positions. The modification comes
// from the characters of `varMods` at those positions, which is why both must be in range before
// either is looked up.
std::optional<zv_linker_site> readLoopLink(const MatchSource& source, std::string_view item,
                                           zv_peptide::PSM part, std::string_view varMods) {
    const auto reject = [&](const char* what) {
        source.report(zv_errs::ERR_RESFILE_LOOPLINKED_SITES, what);
        return std::nullopt;
    };
    constexpr const char* kStart = "looplink start position";
    constexpr const char* kEnd = "looplink end position";
    FieldReader fields(item);
    const int start = fields.integer(kStart, ':');
    const int end = fields.integer(kEnd);
    if (fields.missing())
        return reject(fields.missing());
    if (!isWithin(start, varMods.size()))
        return reject(kStart);
    if (!isWithin(end, varMods.size()))
        return reject(kEnd);

    // Either end may carry the modification, and the start wins if both do. For "2:5" the
    // character at 2 is tried, then the one at 5 if the first gives 0; the link is refused if both
    // do.
    int modification = varModCharToNumber(varMods[start]);
    if (modification == 0)
        modification = varModCharToNumber(varMods[end]);
    if (modification == 0)
        return reject("varmod number");
    return zv_linker_site(part, part, start, end, modification, modification,
                          source.file.params().getVarModsDelta(modification));
}

} // namespace

// Standard and decoy matches get the charge from the file itself. For the other types it is parsed
// from the summary section, where query 12 has the key "qexp12". An empty value gives
// kUnreadableCharge, with an error unless the source is quiet.
int readCharge(const MatchSource& source) {
    if (source.type == zv_peptide::PSM_STANDARD || source.type == zv_peptide::PSM_DECOY)
        return source.file.getObservedCharge(source.query, source.type == zv_peptide::PSM_DECOY);

    const auto summary = source.type == zv_peptide::PSM_LIBRARY
                             ? zv_vorlexresfile_dat::SEC_SUMMARY
                             : zv_vorlexresfile_dat::getSummarySection(source.type);
    const std::string key = "qexp" + std::to_string(source.query);
    const std::string value = source.file.getSectionValueStr(summary, key.c_str());
    if (value.empty()) {
        if (!source.quiet)
            source.file.setError(zv_errs::ERR_RESFILE_MISSING_QEXP, key,
                                 zv_vorlexresfile_dat::getSectionName(summary), "loadPepRes");
        return kUnreadableCharge;
    }
    return extractObservedCharge(value);
}

// The order of these reads is the format: moving one shifts every later field.
// readLinearMatchScore() counts the same fields by position, so a change here needs one there too.
bool readLinearMatch(const MatchSource& source, const MatchValues& values,
                     peptide_impl_args& match) {
    reloadableData_t& spectrum = match.reloadableData;
    FieldReader fields(values[MatchKey::Main]);
    match.missedCleavages = fields.integer("missed cleavages");
    match.mrCalc = fields.real("mr calc");
    spectrum.delta = fields.real("delta");
    spectrum.numIonsMatched = fields.integer("ions matched");
    match.peptide = fields.text("sequence");
    spectrum.peaksUsedFromIons1 = fields.integer("peaks used from ions1");
    match.varMods = fields.text("var mods str");
    match.ionsScore = fields.real("ions score");
    spectrum.seriesUsed = fields.text("series used");
    spectrum.peaksUsedFromIons2 = fields.integer("peaks used from ions2");
    spectrum.peaksUsedFromIons3 = fields.integer("peaks used from ions3", ';');
    // Taken before the check for missing fields, so the satellites are filled in even when the
    // result is false.
    takeSatellites(values, match);
    return allFieldsRead(source, fields);
}

std::optional<LinearMatchScore> readLinearMatchScore(std::string_view value) {
    // The fields that readLinearMatch() reads, all with a comma after them but the last.
    constexpr int kScoreField = 7;
    constexpr int kNumFields = 11;
    // Where each field starts. In "0,812.4,..." the commas at 1 and 7 give starts[1] = 2 and
    // starts[2] = 8, so field 0 is the one character before the first comma.
    std::array<std::size_t, kNumFields> starts{};
    for (int field = 1; field < kNumFields; ++field) {
        const std::size_t comma = value.find(',', starts[field - 1]);
        if (comma == std::string_view::npos)
            return std::nullopt;
        starts[field] = comma + 1;
    }
    // Needs the start of the following field to know where this one ends, so it cannot be used for
    // the last field.
    const auto fieldText = [&](int field) {
        return value.substr(starts[field], starts[field + 1] - 1 - starts[field]);
    };
    return LinearMatchScore{toInt(fieldText(0)), toDouble(fieldText(kScoreField))};
}

// Sets only what the two peptides share, such as delta and score. Sequence, mass and modifications
// come from readLinkedPeptide(), called for a peptide's own values.
bool readCrosslinkedMatch(const MatchSource& source, std::string_view value,
                          peptide_impl_args& match) {
    reloadableData_t& spectrum = match.reloadableData;
    FieldReader fields(value);
    spectrum.delta = fields.real("delta");
    spectrum.numIonsMatched = fields.integer("ions matched");
    spectrum.peaksUsedFromIons1 = fields.integer("peaks used from ions1");
    match.ionsScore = fields.real("ions score");
    spectrum.seriesUsed = fields.text("series used");
    spectrum.peaksUsedFromIons2 = fields.integer("peaks from ions 2");
    spectrum.peaksUsedFromIons3 = fields.integer("peaks from ions 3");
    return allFieldsRead(source, fields);
}

bool readLinkedPeptide(const MatchSource& source, const MatchValues& values,
                       peptide_impl_args& peptide) {
    FieldReader fields(values[MatchKey::Sequence]);
    peptide.missedCleavages = fields.integer("missed cleavages");
    peptide.mrCalc = fields.real("mr calc");
    peptide.peptide = fields.text("sequence");
    peptide.varMods = fields.text("var mods string", ';');
    takeSatellites(values, peptide);
    return allFieldsRead(source, fields);
}

std::optional<zv_linker_site> readLink(const MatchSource& source, std::string_view value,
                                       int alphaLength, int betaLength) {
    const auto reject = [&](const char* what) {
        source.report(zv_errs::ERR_RESFILE_LINKED_SITES, what);
        return std::nullopt;
    };
    // An empty value is an error here, whereas readLoopLinks() takes it to mean that there are no
    // links.
    if (value.empty())
        return reject("linked_sites");
    if (contains(value, ';'))
        return reject("just one link");
    const std::vector<std::string_view> ends = split(value, ',');
    if (ends.size() != 2)
        return reject("number of linked sites");

    // The second end is read only if the first was accepted, so one bad link gives one report, and
    // `from` is known to be set wherever `to` is.
    const auto from = readLinkEnd(source, ends[0], alphaLength, betaLength);
    const auto to = from ? readLinkEnd(source, ends[1], alphaLength, betaLength) : std::nullopt;
    if (!to)
        return std::nullopt;
    // The ends may name different modifications as long as their deltas are exactly equal, since
    // the link has a single mass.
    const double mass = source.file.params().getVarModsDelta(from->modification);
    if (mass != source.file.params().getVarModsDelta(to->modification))
        return reject("linker masses");
    return zv_linker_site(from->part, to->part, from->position, to->position, from->modification,
                          to->modification, mass);
}

zv_linker_site_vector readLoopLinks(const MatchSource& source, std::string_view value,
                                    zv_peptide::PSM part, std::string_view varMods) {
    zv_linker_site_vector links;
    const int length = static_cast<int>(varMods.size());
    const bool inBeta = part == zv_peptide::PSM_CROSSLINK_BETA;
    // Set before the early return, so that an empty result carries the length too. Any part other
    // than beta counts as the first peptide.
    links.setVarModsStrLengths(inBeta ? 0 : length, inBeta ? length : 0);
    if (value.empty())
        return links;
    // A malformed item is reported and left out, and the rest are still read. With a `varMods` of
    // 8 characters, "2:5,7:9" can give only the link 2:5, because 9 is out of range.
    for (FieldReader items(value); !items.atEnd();) {
        const std::string_view item = items.text("looplinked site specification");
        if (const auto link = readLoopLink(source, item, part, varMods))
            links.push(*link);
    }
    return links;
}

} // namespace kestrix_internal
