// The protein search of the SQL summary cache over all results files of a summary.

#include "summary/sql_cache/sql_search.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace kestrix_internal {

namespace {

constexpr int kNotFound = -1;
constexpr int kAnyDatabase = -1;

} // namespace

int findProteinsInCache(SqlSearchContext& context, int startHit, std::string_view text,
                        int database, FIND_FLAGS item, unsigned int compareFlags,
                        std::vector<std::string>& accessions, std::vector<int>& databases) {
    // A start of 0 or below is raised to 1 whichever way the search runs, so the per-file searches
    // are not given a smaller one.
    const int start = std::max(startHit, 1);
    // The database number is translated once, before the loop, and the same value goes to the
    // search of every file. A value of -1 skips the translation and is passed on as it is.
    const int wanted =
        database == kAnyDatabase ? kAnyDatabase : context.referenceDatabaseOf(database);
    const int numberOfFiles = context.numberOfFiles();
    zv_sqlpp11_connection* connection = context.connection();
    if (numberOfFiles < 1 || !connection)
        return kNotFound;
    const bool reverse = (compareFlags & FC_REVERSE) != 0;
    // The lists are appended to: what the caller had in them stays.
    const std::size_t kept = accessions.size();
    // Holds the proteins added for the current best hit only. It has to be cleared whenever the
    // lists are cut back, or a protein of the new hit that the old one also had would be left out.
    // Entries the caller brought along are not in it, so they may be repeated.
    std::set<std::pair<int, std::string>> seen;
    int best = kNotFound;
    for (int index = 0; index < numberOfFiles; ++index) {
        std::string schema = context.attach(index);
        if (schema.empty())
            continue;
        const SearchedFile file{context, *connection, index, std::move(schema),
                                context.queryShift(index)};
        std::vector<std::string> fileAccessions;
        std::vector<int> fileDatabases;
        const int hit = item & FT_PEPTIDE_FIND_MASK
                            ? findProteinsInResfile(file, wanted, start, item, compareFlags, text,
                                                    fileAccessions, fileDatabases)
                            : searchProteinText(file, wanted, start, item, compareFlags, text,
                                                fileAccessions, fileDatabases);
        if (hit == kNotFound)
            continue;
        // With a best hit of 7 and a forward search, a file that finds 9 is skipped, one that
        // finds 4 replaces what was gathered, and one that finds 7 adds to it. In reverse, 9
        // replaces and 4 is skipped.
        if (best != kNotFound && hit != best) {
            if (reverse ? hit < best : hit > best)
                continue;
            accessions.resize(kept);
            databases.resize(kept);
            seen.clear();
        }
        best = hit;
        // Several files may hold one protein.
        for (std::size_t i = 0; i < fileAccessions.size(); ++i) {
            // The set takes its own copy of the accession here, which is why the string may be
            // moved into the result only after this test.
            if (!seen.emplace(fileDatabases[i], fileAccessions[i]).second)
                continue;
            accessions.push_back(std::move(fileAccessions[i]));
            databases.push_back(fileDatabases[i]);
        }
    }
    return best;
}

} // namespace kestrix_internal
