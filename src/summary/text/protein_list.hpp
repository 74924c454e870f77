#pragma once

// The proteins of a match follow the ";" of its main value: "ALBU":0:66:75:1,"AFAM":0:12:21:1 gives
// each one's accession, frame, start, end and multiplicity. The satellites "db" and "terms" list,
// in the same order, their databases and the residues on either side of the peptide.

#include "kestrix/summary/protein.hpp"
#include "summary/text/match_lines.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

/// A "db" value: two digits for each protein, so that "0102" is databases 1 and 2.
class DatabaseList {
public:
    explicit DatabaseList(std::string_view value);

    std::size_t size() const { return (digits_.size() + 1) / 2; }

    /// Proteins beyond the end of the list are in database 1.
    int operator[](std::size_t protein) const;

private:
    std::string_view digits_;
};

/// A library spectrum that a match was found with.
struct LibraryEntry {
    int database = 0;
    int number = 0;
    std::string checksum;
};

/// Reads an "id" value, "1:4711:ab12,1:4712:cd34", and skips malformed items.
std::vector<LibraryEntry> readLibraryEntries(std::string_view value);

/// Which of its proteins a spectral-library match is shown with.
///
/// Such a match may name proteins of the library itself, of the library's reference database and
/// of searched sequence databases. The reference proteins, if any, stand for the library's own.
/// Every protein of any other match is admitted.
class LibraryFilter {
public:
    /// `libraryOnly` is for a summary without sequence-database matches.
    LibraryFilter(const MatchSource& source, const DatabaseList& databases,
                  std::string_view libraryEntries, bool libraryOnly);

    /// The database under which a protein of `database` is shown, or nothing if it is left out.
    std::optional<int> admit(int database) const;

private:
    const zentavo::zv_vorlexresfile_dat* file_ = nullptr; ///< Null admits everything.
    std::optional<int> libraryOfEntries_;
    bool admitsSequences_ = true;
    bool admitsLibraries_ = true;
};

/// One place of a peptide in a protein.
struct ProteinEntry {
    std::string_view accession;
    int database = 1;
    zentavo::zv_protein_match_data::PEPPOS place;

    bool operator==(const ProteinEntry&) const = default;
};

/// Appends the proteins of one peptide as a summary loads them: a malformed entry ends the list,
/// and unknown flanking residues are '?'.
void readProteinsToLoad(const MatchSource& source, const MatchValues& values,
                        zentavo::zv_peptide::PSM part, std::vector<ProteinEntry>& entries);

/// Appends the proteins of one peptide as callers are told them: malformed and nameless entries
/// are skipped, and unknown flanking residues are '@'.
void readProteinsToList(const MatchSource& source, const MatchValues& values,
                        zentavo::zv_peptide::PSM part, std::vector<ProteinEntry>& entries);

/// Removes the entries that the filter leaves out, and moves others to the database it gives.
void applyFilter(const LibraryFilter& filter, std::vector<ProteinEntry>& entries);

/// Keeps the first of identical entries.
void removeRepeats(std::vector<ProteinEntry>& entries);

} // namespace kestrix_internal
