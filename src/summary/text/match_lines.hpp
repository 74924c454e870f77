#pragma once

// A match in a peptides section is a main line and some satellite lines:
//
//     q12_p1=0,1162.62,0.001,6,LVNELTEFAK,12,000000000000,62.4,0001002000000000000,0,0;"ALBU":0:66:75:1
//     q12_p1_terms=K,T
//
// A crosslinked match has the satellites of each peptide twice, with "_1" and "_2" after the key.

#include "kestrix/results/text_results_file.hpp"
#include "kestrix/summary/peptide.hpp"
#include "results/text/key_lines.hpp"
#include "summary/engine/match_table.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix_internal {

/// The lines that loading a match reads. The rarer ones are looked up when someone asks.
enum class MatchKey : std::uint8_t {
    Main,
    Terms,
    Databases,
    LibraryEntries,
    Sequence,
    LinkedSites,
    PrimaryNl,
    Substitutions,
    Component,
    SummedMods,
    SummedModsNl,
    LocalMods,
    LocalModsNl,
    MonoLink,
    LoopLinks,
    Count
};

/// The values of a whole match, or of one peptide of a crosslinked one; empty where there is no
/// line.
class MatchValues {
public:
    std::string_view operator[](MatchKey key) const { return values_[static_cast<int>(key)]; }
    void set(MatchKey key, std::string_view value) { values_[static_cast<int>(key)] = value; }

private:
    std::array<std::string_view, static_cast<int>(MatchKey::Count)> values_;
};

/// Where a match stands in the file.
struct MatchSource {
    const zentavo::zv_vorlexresfile_dat& file;
    zentavo::zv_peptide::PSM_TYPE type;
    int query;
    int rank; ///< Within its own section, whatever its rank in a summary.
    /// For a match read again: what is wrong with its lines was recorded when it was first read.
    bool quiet = false;

    zentavo::zv_vorlexresfile_dat::section section() const {
        return zentavo::zv_vorlexresfile_dat::getPeptideSection(type);
    }

    /// The main value, or the satellite with this name.
    std::string value(std::string_view satellite = {},
                      zentavo::zv_peptide::PSM part = zentavo::zv_peptide::PSM_COMPLETE) const;

    /// Records an error whose text ends with the query, the rank and the section.
    template <typename... Details>
    void report(int error, const Details&... details) const {
        if (!quiet)
            file.setError(error, details..., query, rank,
                          zentavo::zv_vorlexresfile_dat::getSectionName(section()));
    }
};

/// The lines of all ranks of one query in one section, or of one match only.
class QueryLines {
public:
    void read(const MatchSource& source);
    /// Reads the lines of the match's rank only, which spares splitting those of the others.
    void readRank(const MatchSource& source);
    /// Reads only the lines that `extent` spans, which must have come from extentOf() for the same
    /// query and section. False, with nothing read, if they cannot be read or hold no main line
    /// of the rank.
    bool readAt(const MatchSource& source, const MatchLineExtent& extent);
    /// The same with the lines' text at hand, as read ahead from the file.
    bool readFrom(const MatchSource& source, const MatchLineExtent& extent, std::string_view text);
    /// The same with the text in `owner`, which the lines keep rather than copy; with no owner,
    /// the caller keeps the text as long as the lines are used.
    bool readFrom(const MatchSource& source, const MatchLineExtent& extent, std::string_view text,
                  std::shared_ptr<const std::string> owner);
    /// Forgets the lines, and whatever text they kept.
    void clear();
    int query() const { return query_; }

    /// Where the lines of one rank stand in the file; empty if the reader does not say.
    MatchLineExtent extentOf(int rank) const;

    /// The query's charge, for whoever has read it: all ranks share it.
    mutable std::optional<int> charge;

    /// The views last as long as this object holds the query.
    MatchValues values(int rank,
                       zentavo::zv_peptide::PSM part = zentavo::zv_peptide::PSM_COMPLETE) const;
    /// Whatever is quoted in the main lines, in place of `accessions`: a quick guess at the
    /// proteins of all ranks.
    void quotedAccessions(std::vector<std::string_view>& accessions) const;
    /// The sequence fields of the main lines of whole matches, in place of `sequences`: a quick
    /// guess at the sequences of all ranks.
    void sequenceFields(std::vector<std::string_view>& sequences) const;

private:
    struct Line {
        int rank;
        MatchKey key;
        std::uint8_t part;
        std::string_view value;
        std::int64_t offset; ///< -1 if the reader does not say
        std::int64_t end;    ///< of the value; likewise
    };

    void takeLines(int query);
    /// Splits the lines of `text`, which starts at `offset` and lies in `text_`'s buffer or
    /// `heldText_`.
    bool takeMatchLines(const MatchSource& source, std::string_view text, std::int64_t offset);

    KeyLines text_;
    /// The text that the lines view where it is not in `text_`'s buffer.
    std::shared_ptr<const std::string> heldText_;
    std::vector<Line> lines_;
    int query_ = 0;
};

/// Keeps the query last read from each section, so that its ranks share one fetch.
class RecentQueries {
public:
    /// The lines stay as they are while the pointer is held, even if handling one match leads to
    /// loading another.
    std::shared_ptr<const QueryLines> linesOf(const MatchSource& source);
    /// The lines of one match, read where `extent` says that they stand; the query's lines if
    /// that fails. The same promise holds.
    std::shared_ptr<const QueryLines> linesAt(const MatchSource& source,
                                              const MatchLineExtent& extent);
    /// The lines of one match, found among those of its query. The same promise holds.
    std::shared_ptr<const QueryLines> linesOfRank(const MatchSource& source);
    /// The lines of all ranks of the match's query, read where `extent` says that the query's
    /// lines stand, as readAt() reads; as linesOf() reads them if that fails. The same promise
    /// holds.
    std::shared_ptr<const QueryLines> linesOfQueryAt(const MatchSource& source,
                                                     const MatchLineExtent& extent);
    /// The lines of one match from `text`, which holds what `extent` spans; the query's lines if
    /// they are held, or if `text` does not hold the match. The same promise holds.
    std::shared_ptr<const QueryLines> linesIn(const MatchSource& source,
                                              const MatchLineExtent& extent, std::string_view text,
                                              std::shared_ptr<const std::string> owner);
    /// Lets go of the text of the last match read, where nobody holds its lines: a read ahead
    /// that is about to start may then take that room again.
    void letGoOfMatch();

private:
    /// The query's lines if they are held or the walk takes the matches of each query in turn;
    /// else the match's own, which `readOne(QueryLines&)` reads, or the query's if it fails.
    template <typename ReadOne>
    std::shared_ptr<const QueryLines> linesOfOne(const MatchSource& source, ReadOne readOne);

    std::array<std::shared_ptr<QueryLines>, zentavo::zv_vorlexresfile_dat::SEC_NUMSECTIONS> recent_;
    std::shared_ptr<QueryLines> match_;
    /// Sections and queries: of the match last asked for, and of the last query read whole.
    std::pair<int, int> lastMatchRead_{-1, 0};
    std::pair<int, int> wholeQueryRead_{-1, 0};
    /// How many matches that read has served.
    int wholeQueryUses_ = 0;
    bool readsWholeQueries_ = false;
};

/// The `field`-th (from 0) comma-separated field of a value; empty if there are fewer.
std::string fieldOf(std::string_view value, int field);

enum class RangeEnd { Start, End };

/// One end of the mass-shift range "12,40" of an error-tolerant tag. -1 for an empty value, and
/// also, with a warning, for a malformed one.
int tagDeltaRange(const zentavo::zv_vorlexresfile_dat& file, std::string_view value, RangeEnd end);

} // namespace kestrix_internal
