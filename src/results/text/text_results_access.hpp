#pragma once

#include "kestrix/results/text_results_file.hpp"
#include "results/text/key_lines.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrix_internal {

class PartStore;

/// Bulk reading of a text results file, for the library's own loops over every match.
///
/// These work alike in memory and through the index, and may run in several threads at once, each
/// with its own `KeyLines` or buffer. Query numbers run across appended files.
struct TextResultsAccess {
    using File = zentavo::zv_vorlexresfile_dat;

    /// Every line of one query in a peptides section, without a lock or a key lookup. The keys
    /// come without the leading "q12_", as "p1", "p1_terms", "p2" and so on, in the letter case of
    /// the file. If a key is repeated, the first line counts. With a `rank`, the lines whose keys
    /// name another rank are left out.
    static void readMatchLines(const File& file, File::section part, int query, KeyLines& lines,
                               int rank = 0);

    /// Every line of a section of the first file.
    static void readSection(const File& file, File::section part, KeyLines& lines);

    /// Every line of a query's section. Without `withPeaks`, the value of "Ions1" may be left out.
    static void readQuerySection(const File& file, int query, bool withPeaks, KeyLines& lines);

    /// getSectionValueStr() without the copy: a view into the file's memory or into `buffer`.
    static std::string_view sectionValue(const File& file, File::section part, std::string_view key,
                                         std::string& buffer);

    /// The body of a section of the first file, verbatim.
    static std::string sectionText(const File& file, File::section part);

    /// The `n`-th key (from 1) of a section; empty after the last. A walk that passes the same two
    /// hint variables each time, starting as 0, reads each line once.
    static std::string enumerateSectionKeys(const File& file, File::section part, int n,
                                            int* lastIndex = nullptr,
                                            std::int64_t* lastOffset = nullptr);

    // Reading lines where they stand in the file, as a summary that keeps only their offsets
    // does. The offsets are those of the file that holds the query; `KeyLines::offsetInFile()`
    // gives those of the lines from readMatchLines().

    /// The line that begins at `offset`, with its line end, of the file that holds `query`. A view
    /// into that file's mapping when it is held in memory, else into `buffer`. Empty if the offset
    /// is outside the file, or the file has changed since it was opened (which is recorded).
    static std::string_view lineAt(const File& file, int query, std::int64_t offset,
                                   std::string& buffer);

    /// The bytes from `begin` to `end` of the file that holds `query`, as lineAt() gives a line.
    static std::string_view textAt(const File& file, int query, std::int64_t begin,
                                   std::int64_t end, std::string& buffer);

    /// Where the lines of one query in a peptides section stand, in the file that holds it, as
    /// textAt() takes them: from the start of the first to the end of the last one's value. Only
    /// a file read through its index knows that without reading them, and only where they stand
    /// together; nothing otherwise.
    static std::optional<std::pair<std::int64_t, std::int64_t>>
    matchLinesAt(const File& file, File::section part, int query);

    /// Gives back the memory of every mapped page of the files, as a walk that holds no views
    /// it will use again may do, for instance after each hit. Views stay valid: their pages are
    /// read again from the file when they are touched. A file read through its index has none.
    /// The files also do this on their own each time some tens of megabytes have been read.
    static void releasePages(const File& file);

    /// Looks at once whether the files have changed since they were opened; otherwise a file
    /// held in memory looks at most once a clock tick (a few milliseconds) as it is read. A loop
    /// that starts reading may call this first. A change is recorded, and then nothing more is
    /// read from the file.
    static void lookAtFilesNow(const File& file);
    /// Whether the file that holds `query` still has the size and modification time it had when
    /// it was opened, for a caller who keeps what it read and must give it only while a read
    /// would give the same. Looked at once a clock tick, as reads do; a change is recorded.
    static bool isUnchanged(const File& file, int query);
    /// The same for the file and every file appended to it.
    static bool isWhollyUnchanged(const File& file);

    /// Whether the file is read through its index, where each read of a query's lines is a call
    /// to the system, rather than held in memory.
    static bool readsThroughIndex(const File& file);

    /// Asks the processor to start fetching what loading a match of `query` looks up first: its
    /// observed precursor and where its lines stand. For a caller that knows which matches it
    /// loads next; nothing is read from the file, and a query out of range is passed over.
    static void prefetchQuery(const File& file, int query);

    /// Supplies the answer of getObservedCharge(), which a summary cache knows already.
    static void restoreObservedCharge(const File& file, int query, int charge);
    /// Whether getObservedCharge() for the target side knows the charge of a query without a
    /// lookup, which is so only where the file's line for its precursor has been read.
    static bool knowsObservedCharge(const File& file, int query);

    struct Location {
        /// Null if the file could not be read.
        const PartStore* store;
        int query;
    };

    /// The file that holds a query and its number there; the first file if none does.
    static Location locate(const File& file, int query);
};

} // namespace kestrix_internal
