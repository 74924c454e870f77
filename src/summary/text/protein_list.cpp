/*
 * Turns the text kept for one match into ProteinEntry values and then narrows that list. Both
 * readers walk three parallel lists by one index: the places after the ";", the databases and the
 * flanking residues. LibraryFilter decides per database, and applyFilter uses it to drop or
 * renumber entries. Repeats are judged by database too, so entries that the filter moves into one
 * database can only be recognised as identical if removeRepeats runs afterwards. Accessions are
 * string views, so the text they point into must outlive the entries.
 */
#include "summary/text/protein_list.hpp"

#include "summary/text/field_reader.hpp"

#include <algorithm>
#include <set>
#include <tuple>

namespace kestrix_internal {

using zentavo::zv_errs;
using zentavo::zv_peptide;
using zentavo::zv_vorlexresfile_dat;

namespace {

/// The length of "K,A", and of the same with the ":" that separates it from the next.
constexpr std::size_t kTermsLength = 3;
constexpr std::size_t kTermsStride = 4;

std::string_view unlessAbsent(std::string_view value) {
    return isAbsent(value) ? std::string_view() : value;
}

// A whole match has its proteins in the main value, while each peptide of a cross-linked pair has
// them in its sequence value.
std::string_view valueWithProteins(const MatchValues& values, zv_peptide::PSM part) {
    return values[part == zv_peptide::PSM_COMPLETE ? MatchKey::Main : MatchKey::Sequence];
}

void readAccession(const MatchSource& source, FieldReader& fields, ProteinEntry& entry) {
    entry.accession = fields.quoted("accession", ':');
    // An empty name is only reported here. The callers differ in what follows: readProteinsToLoad
    // keeps the entry, readProteinsToList drops it.
    if (entry.accession.empty())
        source.report(zv_errs::ERR_NULL_ACC_PEP_SUM);
}

// Each call moves the reader on, so the order of these lines is the order of the fields in the
// text.
void readPlace(FieldReader& fields, ProteinEntry& entry) {
    entry.place.frame = fields.integer("frame", ':');
    entry.place.start = fields.integer("start", ':');
    entry.place.end = fields.integer("end", ':');
    entry.place.multiplicity = fields.integer("multiplicity");
}

bool listsReference(const zv_vorlexresfile_dat& file, const DatabaseList& databases) {
    // An empty list stands for database 1, as in DatabaseList::operator[], so that database is
    // asked whether it is a library with a reference.
    if (databases.size() == 0)
        return file.getDatabaseType(1) == zentavo::SL && file.getReferenceDatabaseNumberOfSL(1) > 1;
    for (std::size_t i = 0; i < databases.size(); ++i) {
        if (file.getDatabaseType(databases[i]) == zentavo::SLREF)
            return true;
    }
    return false;
}

// Must cover every field that operator== compares, or removeRepeats would treat long and short
// lists differently. With the start ahead of the accession, strings are compared only when the
// starts are equal.
auto identityOf(const ProteinEntry& entry) {
    const auto& place = entry.place;
    return std::tuple(place.start, entry.accession, entry.database, place.end, place.multiplicity,
                      place.psm, place.residueBefore, place.residueAfter, place.frame);
}

} // namespace

DatabaseList::DatabaseList(std::string_view value) : digits_(unlessAbsent(value)) {}

int DatabaseList::operator[](std::size_t protein) const {
    // For "0102" the size is (4 + 1) / 2 = 2, so protein 1 reads "02" and protein 2 falls back to
    // 1. The bound also keeps substr within the text when the length is odd.
    return protein < size() ? toInt(digits_.substr(2 * protein, 2)) : 1;
}

std::vector<LibraryEntry> readLibraryEntries(std::string_view value) {
    std::vector<LibraryEntry> entries;
    for (std::string_view item : split(value, ',')) {
        // Two colons are needed for three parts. "1:4711:ab12" gives database 1, number 4711 and
        // the remainder "ab12", which may contain further colons.
        if (std::ranges::count(item, ':') < 2)
            continue;
        const int database = toInt(takeField(item, ':'));
        const int number = toInt(takeField(item, ':'));
        entries.push_back({database, number, std::string(item)});
    }
    return entries;
}

LibraryFilter::LibraryFilter(const MatchSource& source, const DatabaseList& databases,
                             std::string_view libraryEntries, bool libraryOnly) {
    if (source.type != zv_peptide::PSM_LIBRARY)
        return;
    file_ = &source.file;
    admitsSequences_ = !libraryOnly;
    // The first entry alone supplies the database for reference proteins. Without entries the
    // library's own proteins stay admitted and reference proteins keep their own number.
    if (const auto entries = readLibraryEntries(libraryEntries); !entries.empty()) {
        libraryOfEntries_ = entries.front().database;
        admitsLibraries_ = !listsReference(source.file, databases);
    }
}

std::optional<int> LibraryFilter::admit(int database) const {
    const auto onlyIf = [&](bool admitted) {
        return admitted ? std::optional(database) : std::nullopt;
    };
    if (!file_)
        return database;
    switch (file_->getDatabaseType(database)) {
    case zentavo::AA:
        // A protein database that serves as some library's reference is admitted even in a
        // library-only summary; a nucleic acid one is not.
        return onlyIf(admitsSequences_ ||
                      !file_->getSLDatabaseNumbersOfReference(database).empty());
    case zentavo::NA:
        return onlyIf(admitsSequences_);
    case zentavo::SL:
        return onlyIf(admitsLibraries_);
    case zentavo::SLREF:
        return libraryOfEntries_.value_or(database);
    default:
        return database;
    }
}

void readProteinsToLoad(const MatchSource& source, const MatchValues& values, zv_peptide::PSM part,
                        std::vector<ProteinEntry>& entries) {
    const std::string_view value = valueWithProteins(values, part);
    const std::size_t semicolon = value.find(';');
    if (semicolon == std::string_view::npos)
        return;
    const DatabaseList databases(values[MatchKey::Databases]);
    const std::string_view allTerms = unlessAbsent(values[MatchKey::Terms]);
    FieldReader terms(allTerms);
    FieldReader fields(value.substr(semicolon + 1));

    // An entry without usable flanking residues keeps those of the entry before it.
    ProteinEntry entry{.accession = {}, .place = {.psm = part}};
    for (std::size_t i = 0; !fields.atEnd(); ++i) {
        entry.database = databases[i];
        // One item is taken on each pass, whether usable or not, to keep the residues in step with
        // the places. For "K,A" the residues are characters 0 and 2. A missing list is not
        // reported, only a short item in a list that exists.
        if (const std::string_view flanks = terms.text("terms", ':');
            flanks.size() >= kTermsLength) {
            entry.place.residueBefore = flanks[0];
            entry.place.residueAfter = flanks[2];
        } else if (!allTerms.empty()) {
            source.report(zv_errs::ERR_MALFORMED_TERMS, allTerms);
        }
        readAccession(source, fields, entry);
        readPlace(fields, entry);
        if (fields.missing())
            source.report(zv_errs::ERR_ACCINPEPTIDESTR, fields.missing(), entry.accession);
        else
            entries.push_back(entry);
    }
}

void readProteinsToList(const MatchSource& source, const MatchValues& values, zv_peptide::PSM part,
                        std::vector<ProteinEntry>& entries) {
    const std::string_view value = valueWithProteins(values, part);
    // Without a ";" find returns npos, and adding 1 wraps to 0, so the whole value is taken as the
    // list.
    const std::string_view list = value.substr(value.find(';') + 1);
    if (isAbsent(list))
        return;
    const DatabaseList databases(values[MatchKey::Databases]);
    const std::string_view terms = unlessAbsent(values[MatchKey::Terms]);
    FieldReader fields(list);

    for (std::size_t i = 0; !fields.atEnd(); ++i) {
        ProteinEntry entry{.accession = {}, .database = databases[i], .place = {.psm = part}};
        // In "K,A:R,G", entry 1 needs 4 * 1 + 3 = 7 characters, which are there, and reads 'R' at
        // 4 and 'G' at 6. Entry 2 would need 11 and gets '@' on both sides.
        const bool hasFlanks = terms.size() >= kTermsStride * i + kTermsLength;
        entry.place.residueBefore = hasFlanks ? terms[kTermsStride * i] : '@';
        entry.place.residueAfter = hasFlanks ? terms[kTermsStride * i + 2] : '@';
        readAccession(source, fields, entry);
        readPlace(fields, entry);
        if (fields.missing())
            source.report(zv_errs::ERR_ACCINPEPTIDESTR, "frame,start,end or mult", entry.accession);
        else if (!entry.accession.empty())
            entries.push_back(entry);
    }
}

void applyFilter(const LibraryFilter& filter, std::vector<ProteinEntry>& entries) {
    std::erase_if(entries,
                  [&](const ProteinEntry& entry) { return !filter.admit(entry.database); });
    // The answer depends on the database alone, so every entry that survived the first pass gets a
    // value again and the dereference is valid.
    for (ProteinEntry& entry : entries)
        entry.database = *filter.admit(entry.database);
}

void removeRepeats(std::vector<ProteinEntry>& entries) {
    // Nearly every list is short, and then comparing each with each is far cheaper than a set.
    constexpr std::size_t kShortList = 32;
    const bool isShort = entries.size() <= kShortList;
    // The tuples hold copies of the fields, so overwriting entries below does not disturb the set.
    // It stays empty for a short list.
    std::set<decltype(identityOf(ProteinEntry()))> seen;
    // Everything before `kept` is distinct and in its original order. It never gets ahead of the
    // entry being read, so no unread entry is overwritten.
    auto kept = entries.begin();
    for (const ProteinEntry& entry : entries) {
        if (isShort ? std::find(entries.begin(), kept, entry) == kept
                    : seen.insert(identityOf(entry)).second)
            *kept++ = entry;
    }
    entries.erase(kept, entries.end());
}

} // namespace kestrix_internal
