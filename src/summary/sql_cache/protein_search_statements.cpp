// The statements of the protein search in one results file.
//
// The cache names a protein by a key that packs the index of its results file with its id there.
// A protein that several files hold has the key of one of them, so a match of another file
// finds its protein among a hit's proteins by database and accession.
//
// A hit stored as a fraction, in a damaged cache, lies within the bounds of a search but names no
// hit, as a statement for one hit by its number never finds it: its rows are passed over.

#include "platform/string_utilities.hpp"
#include "summary/sql_cache/sql_search.hpp"

#include <map>
#include <set>
#include <tuple>

namespace kestrix_internal {

namespace {

constexpr int kNotFound = -1;
constexpr int kAnyDatabase = -1;

using ProteinName = std::pair<int, std::string>;

bool isPassedOver(std::int64_t group, unsigned int compareFlags) {
    return (group == zv_protein::GROUP_SUBSET && (compareFlags & FC_PROTEIN_IGN_SUBSETS)) ||
           (group == zv_protein::GROUP_COMPLETE && (compareFlags & FC_PROTEIN_IGN_SAMESETS)) ||
           (group == zv_protein::GROUP_FAMILY && (compareFlags & FC_PROTEIN_IGN_FAMILY));
}

BoundSql addDbAndHitBound(int database, int startHit, unsigned int compareFlags,
                          std::string_view hitColumn) {
    BoundSql bound;
    if (database != kAnyDatabase) {
        bound << " AND (h.db_id=";
        bound.bind(std::int64_t{database}) << ")";
    }
    bound << " AND (" << hitColumn << (compareFlags & FC_REVERSE ? "<=" : ">=");
    bound.bind(std::int64_t{startHit}) << ")";
    return bound;
}

std::string_view direction(unsigned int compareFlags) {
    return compareFlags & FC_REVERSE ? " DESC" : " ASC";
}

/// The proteins of the first hit in the statement's rows that has a protein that the group
/// flags do not pass over; appended. Rows give hit, database, accession and group.
int collectFirstHitProteins(const SearchedFile& file, const BoundSql& statement,
                            unsigned int compareFlags, std::vector<std::string>& accessions,
                            std::vector<int>& databases) {
    int found = kNotFound;
    for (SqlRows rows = statement.run(file.connection, file.context.errorCode()); rows;
         rows.next()) {
        const std::optional<std::int64_t> hit = rows.wholeNumber(0);
        if (!hit || isPassedOver(rows.integer(3), compareFlags))
            continue;
        const int rowHit = low32(*hit);
        if (found == kNotFound)
            found = rowHit;
        else if (rowHit != found)
            break;
        accessions.push_back(rows.text(2));
        databases.push_back(low32(rows.integer(1)));
    }
    return found;
}

/// FROM and the criterion of a peptide item, on the list rows of this file; none for an item
/// that no statement takes. `matchAlias` gets the table whose rank and PSM type the rows give.
std::optional<BoundSql> peptideItemRows(const SearchedFile& file, FIND_FLAGS item,
                                        unsigned int compareFlags, std::string_view text,
                                        std::string& matchAlias) {
    const std::string list(kQpList);
    const std::string listQuery = list + ".local_q";
    const std::string peptides = makeAttachedTable(file, "psm__peptides", "a");
    const std::string proteinsOf = " INNER JOIN " + makeAttachedTable(file, "psm__proteins", "g");
    const std::string sameMatch = "(g.query_id=%.query_id) AND (g.rank_id=%.rank_id) AND "
                                  "(g.psm_type=%.psm_type)";
    const auto joinProteinsTo = [&](std::string_view alias, bool sameSequence) {
        std::string on = sameMatch;
        for (std::size_t at = on.find('%'); at != std::string::npos; at = on.find('%', at))
            on.replace(at, 1, alias);
        if (sameSequence)
            on += " AND (g.sequence_idx=" + std::string(alias) + ".sequence_idx)";
        return proteinsOf + " ON (" + on + ")";
    };
    const SqlSearchContext& context = file.context;
    BoundSql from;
    BoundSql criterion;
    std::optional<ConditionInputs> peptideInputs;
    matchAlias = "a";
    if (isPeptideColumnItem(item)) {
        from << list << " INNER JOIN " << peptides << " ON (" << listQuery << "=a.query_id)"
             << joinProteinsTo("a", true);
        ConditionInputs inputs{.schema = file.schema, .queryShift = file.queryShift};
        if (item == FT_PEPTIDE_FIXMOD)
            inputs.fixedModResidues = context.fixedModResidues(strToInt(text));
        inputs.protonMass = context.protonMass();
        peptideInputs = inputs;
    } else if (isObservedMassItem(item)) {
        matchAlias = "g";
        from << list << proteinsOf << " ON (" << listQuery << "=g.query_id)";
        criterion = observedMassCondition(item, text, file.schema, listQuery);
    } else if (item == FT_PEPTIDE_ETMOD) {
        from << list << " INNER JOIN " << peptides << " ON (" << listQuery << "=a.query_id)"
             << " INNER JOIN " << makeAttachedTable(file, "psm__et_mods", "c")
             << " ON ((a.query_id=c.query_id) AND (a.rank_id=c.rank_id) AND "
                "(a.psm_type=c.psm_type))"
             << joinProteinsTo("a", true);
        criterion =
            errTolModCondition(text, context.absoluteTolerance(), context.relativeTolerance());
    } else if (item == FT_PEPTIDE_SLMOD) {
        matchAlias = "e";
        from << list << " INNER JOIN " << makeAttachedTable(file, "psm__sl_mods", "e") << " ON ("
             << listQuery << "=e.query_id) INNER JOIN "
             << makeAttachedTable(file, "search__spectral_library_mods", "d")
             << " ON (e.mod_num=d.mod_num)" << joinProteinsTo("e", false);
        criterion = libraryModCondition(text);
    } else if (item == FT_PEPTIDE_VARMOD_BYNAME) {
        from << list << " INNER JOIN " << peptides << " ON (" << listQuery << "=a.query_id)"
             << " CROSS JOIN " << makeAttachedTable(file, "search__variable_mods", "f")
             << joinProteinsTo("a", false);
        criterion = varModNameCondition(text);
    } else {
        return std::nullopt;
    }
    from << " INNER JOIN " << makeAttachedTable(file, "protein__data", "h")
         << " ON (h.protein_id=g.protein_id) WHERE (" << list << ".params_id=";
    from.bind(std::int64_t{context.paramsId()}) << ") AND (" << list << ".query_shift=";
    from.bind(std::int64_t{file.queryShift}) << ")";
    if (peptideInputs)
        addPeptideCondition(from, item, compareFlags, text, *peptideInputs);
    from.andAlso(criterion);
    return from;
}

/// A protein that a match of the file gives.
struct MatchProtein {
    FileMatch match;
    ProteinName protein;
};

/// The hits whose rows the statement gives, in its order, and then the rows of each one: the
/// rows of one hit are read whole before its proteins are looked up, which may attach another
/// results file.
class PeptideItemSearch {
public:
    PeptideItemSearch(const SearchedFile& file, BoundSql rows, std::string matchAlias, int database,
                      int startHit, unsigned int compareFlags)
        : file_(file), rows_(std::move(rows)), matchAlias_(std::move(matchAlias)),
          database_(database), startHit_(startHit), compareFlags_(compareFlags) {}

    int run(std::vector<std::string>& accessions, std::vector<int>& databases) {
        for (const int hit : candidateHits()) {
            if (appendProteinsOf(hit, accessions, databases))
                return hit;
        }
        return kNotFound;
    }

private:
    std::string hitColumn() const { return std::string(kQpList) + ".hit_id"; }

    std::vector<int> candidateHits() const {
        BoundSql statement("SELECT DISTINCT ");
        statement << hitColumn() << " FROM " << rows_
                  << addDbAndHitBound(database_, startHit_, compareFlags_, hitColumn())
                  << " ORDER BY " << hitColumn() << direction(compareFlags_);
        std::vector<int> hits;
        for (SqlRows rows = statement.run(file_.connection, file_.context.errorCode()); rows;
             rows.next()) {
            if (const std::optional<std::int64_t> hit = rows.wholeNumber(0))
                hits.push_back(low32(*hit));
        }
        return hits;
    }

    std::vector<MatchProtein> proteinsOfMatches(int hit) const {
        // A match's proteins come in the order of the key of psm__proteins, which a results
        // database without keys does not give by itself. The rows of one protein of one match
        // are neighbours in that order, and the first of them stands for the key's later
        // columns: the columns ordered by are selected so that DISTINCT may order by them, and
        // a protein listed twice for one match is kept once.
        constexpr std::string_view kProteinOrder = "g.sequence_idx,g.psm_type,g.protein_id,g.rowid";
        BoundSql statement("SELECT DISTINCT ");
        statement << kQpList << ".local_q," << matchAlias_ << ".rank_id," << matchAlias_
                  << ".psm_type,h.db_id,h.accession_str," << kProteinOrder << " FROM " << rows_
                  << addDbAndHitBound(database_, startHit_, compareFlags_, hitColumn()) << " AND ("
                  << hitColumn() << "=";
        statement.bind(std::int64_t{hit}) << ") ORDER BY " << kQpList << ".local_q ASC,"
                                          << matchAlias_ << ".rank_id ASC," << kProteinOrder;
        std::vector<MatchProtein> proteins;
        std::set<std::pair<FileMatch, ProteinName>> seen;
        for (SqlRows rows = statement.run(file_.connection, file_.context.errorCode()); rows;
             rows.next()) {
            MatchProtein row{
                {low32(rows.integer(0)), low32(rows.integer(1)), low32(rows.integer(2))},
                {low32(rows.integer(3)), rows.text(4)}};
            if (seen.emplace(row.match, row.protein).second)
                proteins.push_back(std::move(row));
        }
        return proteins;
    }

    /// The hit's proteins with their groups.
    std::map<ProteinName, std::int64_t> proteinsOfHit(int hit) const {
        BoundSql statement("SELECT ");
        statement << kAccessions << ".protein_id," << kProteinData << ".\"group\" FROM "
                  << kAccessions << " INNER JOIN " << kProteinData << " ON ((" << kProteinData
                  << ".params_id=" << kAccessions << ".params_id) AND (" << kProteinData
                  << ".protein_id=" << kAccessions << ".protein_id)) WHERE (" << kAccessions
                  << ".params_id=";
        statement.bind(std::int64_t{file_.context.paramsId()})
            << ") AND (" << kAccessions << ".hit_id=";
        statement.bind(std::int64_t{hit}) << ") ORDER BY " << kAccessions << ".protein_index";
        std::vector<std::pair<std::int64_t, std::int64_t>> keys;
        for (SqlRows rows = statement.run(file_.connection, file_.context.errorCode()); rows;
             rows.next())
            keys.emplace_back(rows.integer(0), rows.integer(1));
        std::map<ProteinName, std::int64_t> proteins;
        for (const auto& [key, group] : keys) {
            if (const auto name = nameOf(key))
                proteins.emplace(*name, group);
        }
        return proteins;
    }

    std::optional<ProteinName> nameOf(std::int64_t key) const {
        if (key < 0)
            return std::nullopt;
        const int index = static_cast<int>((key >> kProteinKeyFileShift) & kProteinKeyFileMask);
        std::string schema = file_.schema;
        if (index != file_.index) {
            // The file searched is used again first: attaching another file must not make it
            // the one used longest ago, which would be detached while its rows are still read.
            file_.context.attach(file_.index);
            schema = file_.context.attach(index);
        }
        if (schema.empty())
            return std::nullopt;
        BoundSql statement("SELECT h.db_id,h.accession_str FROM ");
        statement << schema << ".protein__data AS h WHERE (h.protein_id=";
        statement.bind(key & kProteinKeyIdMask) << ")";
        SqlRows rows = statement.run(file_.connection, file_.context.errorCode());
        if (!rows)
            return std::nullopt;
        return ProteinName(low32(rows.integer(0)), rows.text(1));
    }

    bool appendProteinsOf(int hit, std::vector<std::string>& accessions,
                          std::vector<int>& databases) const {
        std::multimap<FileMatch, ProteinName> byMatch;
        for (MatchProtein& row : proteinsOfMatches(hit))
            byMatch.emplace(row.match, std::move(row.protein));
        if (byMatch.empty())
            return false;
        const std::map<ProteinName, std::int64_t> ofHit = proteinsOfHit(hit);
        bool any = false;
        // The hit's own matches in the order of its list.
        for (const ListedMatch& listed : qpListRowsOfHit(file_, hit)) {
            if (!listed.source)
                continue;
            const auto [first, last] = byMatch.equal_range(
                {listed.localQuery, listed.source->rank, listed.source->psmType});
            for (auto at = first; at != last; ++at) {
                const auto member = ofHit.find(at->second);
                if (member == ofHit.end() || isPassedOver(member->second, compareFlags_))
                    continue;
                accessions.push_back(at->second.second);
                databases.push_back(at->second.first);
                any = true;
            }
        }
        return any;
    }

    const SearchedFile& file_;
    const BoundSql rows_;
    const std::string matchAlias_;
    const int database_;
    const int startHit_;
    const unsigned int compareFlags_;
};

} // namespace

int searchProteinText(const SearchedFile& file, int database, int startHit, FIND_FLAGS item,
                      unsigned int compareFlags, std::string_view text,
                      std::vector<std::string>& accessions, std::vector<int>& databases) {
    const std::string hit = std::string(kAccessions) + ".hit_id";
    BoundSql statement("SELECT ");
    statement << hit << ",h.db_id,h.accession_str," << kProteinData << ".\"group\" FROM "
              << kAccessions << " INNER JOIN " << makeAttachedTable(file, "protein__data", "h")
              << " ON (h.protein_id=(" << kAccessions << ".protein_id&";
    statement.bind(kProteinKeyIdMask)
        << ")) INNER JOIN " << kProteinData << " ON ((" << kProteinData
        << ".params_id=" << kAccessions << ".params_id) AND (" << kProteinData
        << ".protein_id=" << kAccessions << ".protein_id)) WHERE (" << kAccessions << ".params_id=";
    statement.bind(std::int64_t{file.context.paramsId()})
        << ") AND (((" << kAccessions << ".protein_id>>" << std::to_string(kProteinKeyFileShift)
        << ")&" << std::to_string(kProteinKeyFileMask) << ")=";
    statement.bind(std::int64_t{file.index}) << ")";
    statement.andAlso(proteinTextCondition(item, text));
    // A hit's proteins by accession and database, as a text summary gives them.
    statement << addDbAndHitBound(database, startHit, compareFlags, hit) << " ORDER BY " << hit
              << direction(compareFlags) << ",h.accession_str ASC,h.db_id ASC";

    return collectFirstHitProteins(file, statement, compareFlags, accessions, databases);
}

int findProteinsInResfile(const SearchedFile& file, int database, int startHit, FIND_FLAGS item,
                          unsigned int compareFlags, std::string_view text,
                          std::vector<std::string>& accessions, std::vector<int>& databases) {
    std::string matchAlias;
    auto rows = peptideItemRows(file, item, compareFlags, text, matchAlias);
    if (!rows)
        return kNotFound;
    return PeptideItemSearch(file, std::move(*rows), std::move(matchAlias), database, startHit,
                             compareFlags)
        .run(accessions, databases);
}

} // namespace kestrix_internal
