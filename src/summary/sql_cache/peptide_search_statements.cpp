/*
 * Builds the SQL for a peptide search in one results file and hands it to the reader that fits the
 * shape of its rows. peptideSearchStatement() picks the tables and the condition for the search
 * item, but leaves out hit bound and order. The readers then call statementForRun() for each run
 * of hits, which appends both to the same text. This works because every statement built here ends
 * inside an open WHERE clause, so further conditions can follow with AND.
 */
#include "summary/sql_cache/peptide_search_statements.hpp"

#include "platform/string_utilities.hpp"

namespace kestrix_internal {

namespace {

/// The rows of the list of this parameter set and file.
BoundSql listOfFile(const SearchedFile& file) {
    // The WHERE clause stays open for the item's condition and the hit bound. Both keys are
    // needed: the list table holds other parameter sets, and local_q is numbered within one file.
    BoundSql where(" WHERE (");
    where << kQpList << ".params_id=";
    where.bind(std::int64_t{file.context.paramsId()}) << ") AND (" << kQpList << ".query_shift=";
    where.bind(std::int64_t{file.queryShift}) << ")";
    return where;
}

/// SELECT and FROM of a statement whose rows are matches of `matchAlias`.
BoundSql matchRows(std::string_view matchAlias, std::string_view from) {
    BoundSql select("SELECT DISTINCT ");
    // searchPsmRows() reads these four columns by position, so their order must stay. DISTINCT
    // folds the repeats that a join gives when several modification rows belong to one match.
    select << kQpList << ".hit_id," << kQpList << ".local_q," << matchAlias << ".rank_id,"
           << matchAlias << ".psm_type FROM " << from;
    return select;
}

ConditionInputs conditionInputs(const SearchedFile& file, FIND_FLAGS item, std::string_view text) {
    const SqlSearchContext& context = file.context;
    ConditionInputs inputs{.schema = file.schema, .queryShift = file.queryShift};
    if (item == FT_PEPTIDE_FIXMOD)
        inputs.fixedModResidues = context.fixedModResidues(strToInt(text));
    inputs.protonMass = context.protonMass();
    inputs.absoluteTolerance = context.absoluteTolerance();
    inputs.relativeTolerance = context.relativeTolerance();
    return inputs;
}

} // namespace

std::optional<PeptideStatement> peptideSearchStatement(const SearchedFile& file, FIND_FLAGS item,
                                                       unsigned int compareFlags,
                                                       std::string_view text) {
    const std::string list(kQpList);
    const std::string listQuery = list + ".local_q";
    if (item == FT_PEPTIDE_QUERY || isObservedMassItem(item)) {
        BoundSql statement("SELECT ");
        statement << list << ".hit_id," << listQuery << "," << list << ".p FROM " << list
                  << listOfFile(file);
        if (item == FT_PEPTIDE_QUERY) {
            statement << " AND (" << listQuery << "=";
            // The text names a query of the whole summary, the list one of this file: with a shift
            // of 1000, query 1250 is looked up as local_q 250. searchQpListRows() adds the shift
            // back.
            statement.bind(std::int64_t{strToInt(text)} - file.queryShift) << ")";
        } else {
            statement.andAlso(observedMassCondition(item, text, file.schema, listQuery));
        }
        // The third column is already the rank in the summary, so these rows need no translation
        // through the hit's own list.
        return PeptideStatement{std::move(statement), PeptideStatement::Rows::List, list + ".p"};
    }

    const std::string peptides = makeAttachedTable(file, "psm__peptides", "a");
    BoundSql statement;
    std::string rankColumn = "a.rank_id";
    if (isPeptideColumnItem(item)) {
        // Joined by query alone, as a.rank_id is the rank in the results database and need not
        // equal the list's p. searchPsmRows() settles which hits really list the match.
        statement =
            matchRows("a", list + " INNER JOIN " + peptides + " ON (" + listQuery + "=a.query_id)");
        statement << listOfFile(file);
        addPeptideCondition(statement, item, compareFlags, text, conditionInputs(file, item, text));
    } else if (item == FT_PEPTIDE_ETMOD) {
        rankColumn = "c.rank_id";
        statement =
            matchRows("c", makeAttachedTable(file, "psm__et_mods", "c") + " INNER JOIN " + list +
                               " ON (c.query_id=" + listQuery + ") INNER JOIN " + peptides +
                               " ON ((c.query_id=a.query_id) AND (c.rank_id=a.rank_id) "
                               "AND (c.psm_type=a.psm_type))");
        statement << listOfFile(file);
        const ConditionInputs inputs = conditionInputs(file, item, text);
        statement.andAlso(
            errTolModCondition(text, inputs.absoluteTolerance, inputs.relativeTolerance));
    } else if (item == FT_PEPTIDE_SLMOD) {
        rankColumn = "e.rank_id";
        statement =
            matchRows("e", makeAttachedTable(file, "psm__sl_mods", "e") + " INNER JOIN " + list +
                               " ON (e.query_id=" + listQuery + ") INNER JOIN " +
                               makeAttachedTable(file, "search__spectral_library_mods", "d") +
                               " ON (e.mod_num=d.mod_num)");
        statement << listOfFile(file);
        statement.andAlso(libraryModCondition(text));
    } else if (item == FT_PEPTIDE_VARMOD_BYNAME) {
        // No ON clause ties the modifications to a match: each match meets every row of f, and
        // only the appended condition narrows the pairs.
        statement = matchRows("a", peptides + " INNER JOIN " + list +
                                       " ON (a.query_id=" + listQuery + ") CROSS JOIN " +
                                       makeAttachedTable(file, "search__variable_mods", "f"));
        statement << listOfFile(file);
        statement.andAlso(varModNameCondition(text));
    } else {
        return std::nullopt;
    }
    return PeptideStatement{std::move(statement), PeptideStatement::Rows::Matches,
                            std::move(rankColumn)};
}

BoundSql statementForRun(const PeptideStatement& statement, HitWalk::Run run, bool limitToOne) {
    const std::string hit = std::string(kQpList) + ".hit_id";
    BoundSql sql;
    sql << statement.selectFromWhere << " AND (" << hit << " BETWEEN ";
    // BETWEEN matches nothing if its lower bound is the larger one, so a run from hit 9 down to 4
    // is bound as 4 AND 9, and DESC restores its direction.
    sql.bind(std::int64_t{std::min(run.first, run.last)}) << " AND ";
    sql.bind(std::int64_t{std::max(run.first, run.last)})
        << ") ORDER BY " << hit << (run.descending() ? " DESC," : " ASC,") << kQpList
        << ".local_q ASC," << statement.rankColumn << " ASC";
    // Enough for searchQpListRows() with all ranks, which adds the higher ranks itself.
    // searchPsmRows() never asks for it, since its first row may belong to a hit that does not
    // list the match.
    if (limitToOne)
        sql << " LIMIT 1";
    return sql;
}

int findPeptidesInResfile(const SearchedFile& file, const std::vector<HitWalk::Run>& runs,
                          FIND_FLAGS item, unsigned int compareFlags, std::string_view text,
                          std::vector<int>& queries, std::vector<int>& ranks) {
    const auto statement = peptideSearchStatement(file, item, compareFlags, text);
    // An item without a statement gives the same answer as a search that finds nothing, and leaves
    // both lists untouched.
    if (!statement)
        return -1;
    if (statement->rows == PeptideStatement::Rows::List)
        return searchQpListRows(file, *statement, item, compareFlags, runs, queries, ranks);
    return searchPsmRows(file, *statement, runs, queries, ranks);
}

} // namespace kestrix_internal
