#pragma once

// The SQL conditions of the searches of the SQL summary cache.
//
// A search joins the cache's protein-inference tables with the tables of one results database,
// attached to the cache connection under a schema name. The results tables stand under fixed
// aliases: a psm__peptides, b query__summary, c psm__et_mods, d search__spectral_library_mods,
// e psm__sl_mods, f search__variable_mods, g psm__proteins, h protein__data. Every value that
// comes from the caller or the search is a bound parameter, never part of the SQL text.
//
// Texts compare as SQLite compares them: `=` exactly, LIKE without regard to the case of ASCII
// letters, and '%' and '_' in a search text keep their LIKE meaning.

#include "sql/shared_connection.hpp"
#include "summary/engine/vocabulary.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrix_internal {

using enum zv_vorlexresults::FIND_COMPARE_FLAGS;
using enum zv_vorlexresults::FIND_FLAGS;

/// SQL text with the values of its `?` parameters, in order.
class BoundSql {
public:
    BoundSql() = default;
    explicit BoundSql(std::string_view sql) : sql_(sql) {}

    BoundSql& operator<<(std::string_view sql) {
        sql_ += sql;
        return *this;
    }
    /// Appends a `?` for the value.
    BoundSql& bind(std::int64_t value);
    BoundSql& bind(double value);
    BoundSql& bindText(std::string text);
    /// Appends the text and the values of another piece.
    BoundSql& operator<<(const BoundSql& piece);
    /// Appends " AND " and the condition, when there is one.
    BoundSql& andAlso(const BoundSql& condition);

    bool empty() const { return sql_.empty(); }
    const std::string& sql() const { return sql_; }
    /// Views of the values, valid while this object is unchanged.
    std::vector<SqlValue> values() const;

    /// Runs it; no rows if the connection is not usable or the statement fails, which the
    /// connection records under `errorCode`.
    SqlRows run(zv_sqlpp11_connection& connection, int errorCode) const;

private:
    std::string sql_;
    std::vector<std::variant<std::int64_t, double, std::string>> values_;
};

/// Values in [low, high).
struct MassWindow {
    double low;
    double high;
};

/// The window that a number in a search text stands for: its value, give or take half a unit in
/// its last decimal (at most six decimals).
MassWindow getMassWindow(std::string_view text);

/// Items compared with a column of the peptide matches.
bool isPeptideColumnItem(FIND_FLAGS item);
/// Items compared with the observed mass of the query.
bool isObservedMassItem(FIND_FLAGS item);

/// What the conditions need to know of the search besides the text.
struct ConditionInputs {
    /// Schema of the attached results database.
    std::string_view schema;
    /// Added to a query number of the results file to give the summary's query number.
    int queryShift = 0;
    /// The residues of a fixed modification, for FT_PEPTIDE_FIXMOD.
    std::string fixedModResidues;
    /// Hydrogen less electron, for FT_PEPTIDE_CALC_MZ.
    double protonMass = 0;
    /// The peptide tolerance in daltons, or -1; and per dalton of peptide mass, or -1.
    double absoluteTolerance = -1;
    double relativeTolerance = -1;
};

/// Adds the condition of a peptide-column item on the match `a`; nothing for other items.
void addPeptideCondition(BoundSql& statement, FIND_FLAGS item, unsigned int compareFlags,
                         std::string_view text, const ConditionInputs& inputs);
/// Adds: the sequence of `a` compared as the string part of the flags says; nothing for an
/// unknown string part.
void addPeptideStringCondition(BoundSql& statement, unsigned int compareFlags,
                               std::string_view text);
/// Adds: a site of the fixed modification on `a` carries no variable modification.
void addFixedModCondition(BoundSql& statement, std::string residues);
/// The mass shift of the error-tolerant modification `c` of the match `a`.
BoundSql errTolModCondition(std::string_view text, double absoluteTolerance,
                            double relativeTolerance);
/// A variable modification `f` of that name on the match `a`.
BoundSql varModNameCondition(std::string_view text);
/// A spectral-library modification `d` of that name.
BoundSql libraryModCondition(std::string_view text);
/// The title or the accession of the protein `h`; empty for an item that names neither.
BoundSql proteinTextCondition(FIND_FLAGS item, std::string_view text);
/// The observed mass of the query in column `localQuery`, in the schema's query__summary.
BoundSql observedMassCondition(FIND_FLAGS item, std::string_view text, std::string_view schema,
                               std::string_view localQuery);

/// `column` LIKE the pattern; false for a pattern with a NUL, which no stored text holds.
BoundSql likeCondition(std::string_view column, std::string pattern);

} // namespace kestrix_internal
