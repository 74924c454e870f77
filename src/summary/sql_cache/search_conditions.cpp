/*
 * Builds the WHERE conditions of peptide and protein searches as SQL text with its values kept
 * beside it. BoundSql adds a question mark and its value in one step, and joining two pieces joins
 * both parts, so values stay in the order of their marks. The static helpers make one condition
 * for each kind of search, and the add functions append it to a statement with AND. An empty
 * BoundSql means no restriction, while kNothing is a condition that no row meets. The aliases a,
 * b, c, d, f and h have to be set up by the statement that takes the condition, except where a
 * subquery here defines b itself.
 */
#include "summary/sql_cache/search_conditions.hpp"

#include "platform/string_utilities.hpp"
#include "summary/engine/find_walk.hpp"

#include <algorithm>

namespace kestrix_internal {

namespace {

// SQLite reads 0 as false. It stands for a search that can match nothing, where an empty condition
// would let every row through.
constexpr std::string_view kNothing = "0";

std::string substringPattern(std::string_view text) {
    return "%" + std::string(text) + "%";
}

bool eraseFirst(std::string& text, std::string_view word) {
    const std::size_t at = text.find(word);
    if (at != std::string::npos)
        text.erase(at, word.size());
    return at != std::string::npos;
}

/// The characters of the text, each once, in the order they first appear.
std::string distinctCharacters(std::string_view text) {
    std::string distinct;
    for (const char c : text) {
        if (distinct.find(c) == std::string::npos)
            distinct += c;
    }
    return distinct;
}

// The low end belongs to the window and the high end does not, so neighbouring windows share no
// mass. The value is written twice, along with its bound values: a calculatedMz holds 4 of them,
// which makes 4 + 1 + 4 + 1 = 10 in the finished condition.
BoundSql windowCondition(const BoundSql& value, MassWindow window) {
    BoundSql condition("((");
    condition << value << ">=";
    condition.bind(window.low) << ") AND (" << value << "<";
    condition.bind(window.high) << "))";
    return condition;
}

BoundSql windowCondition(std::string_view column, MassWindow window) {
    return windowCondition(BoundSql(column), window);
}

/// Any one of the characters, for FC_STRTOK. Sequences hold no NUL, so it is left out.
BoundSql anyCharacterCondition(std::string_view text) {
    std::string characters = distinctCharacters(text);
    std::erase(characters, '\0');
    if (characters.empty())
        return BoundSql(kNothing);
    // For "KRK" this gives two tests, one for K and one for R. The outer brackets are needed
    // because AND binds tighter than OR once the condition is joined to others.
    BoundSql condition("(");
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (i > 0)
            condition << " OR ";
        condition << likeCondition("a.sequence", substringPattern(characters.substr(i, 1)));
    }
    return condition << ")";
}

/// The m/z that the calculated mass of `a` gives at the charge of its query: the charge that
/// the query has for the match's kind, or else for any kind.
BoundSql calculatedMz(std::string_view schema, double protonMass) {
    // A mass of 1000 at charge 2 gives 500 plus the proton mass, and at charge -2 it gives 500
    // minus it. Charge 0 divides by zero, which is NULL in SQLite, so COALESCE moves on to the
    // second subquery; if that is NULL too, the match fails the window.
    const auto mzOfQuery = [&](std::string_view sameKind) {
        BoundSql mz("(SELECT a.peptide_mr/ABS(b.charge)+CASE WHEN b.charge>0 THEN ");
        mz.bind(protonMass) << " ELSE ";
        mz.bind(-protonMass) << " END FROM " << schema
                             << ".query__summary AS b WHERE (b.query_id=a.query_id)" << sameKind
                             << " LIMIT 1)";
        return mz;
    };
    BoundSql mz("COALESCE(");
    mz << mzOfQuery(" AND (b.psm_type=a.psm_type)") << "," << mzOfQuery("") << ")";
    return mz;
}

// An unknown comparison gives an empty condition, which andAlso drops, so the search is then not
// narrowed at all. The complete comparison uses = and by SQLite's defaults minds upper and lower
// case, while the LIKE forms ignore it for ASCII letters.
BoundSql peptideStringTerm(unsigned int compareFlags, std::string_view text) {
    switch (compareFlags & FC_MASK_STR_PART) {
    case FC_COMPLETESTR: {
        BoundSql condition("(a.sequence=");
        condition.bindText(std::string(text)) << ")";
        return condition;
    }
    case FC_SUBSTR:
        return likeCondition("a.sequence", substringPattern(text));
    case FC_STARTSTR:
        return likeCondition("a.sequence", std::string(text) + "%");
    case FC_STRTOK:
        return anyCharacterCondition(text);
    default:
        return {};
    }
}

BoundSql fixedModTerm(std::string residues) {
    // The terminus names are cut out before the residues are read, or their letters would count as
    // residues: "N_termK" leaves just K. The size test spares the search in texts too short to
    // hold a name.
    const bool nTerminal = residues.size() >= 6 && eraseFirst(residues, "N_term");
    const bool cTerminal = residues.size() >= 6 && eraseFirst(residues, "C_term");
    // The first term is always written, as a test or as 0, so that each later one can begin with
    // OR. With no residues and no terminus the result is (0), which matches nothing.
    BoundSql condition("(");
    condition << (nTerminal ? "(SUBSTR(a.varmods_string,1,1)='0')" : "0");
    if (cTerminal)
        condition << " OR (SUBSTR(a.varmods_string,-1,1)='0')";
    // A residue that the peptide lacks has no site: INSTR gives 0 for it.
    for (const char residue : distinctCharacters(residues)) {
        // A varmods string has one character for the N terminus ahead of the residues, hence the
        // +1. In PEKT the K is at 3, and its character is the fourth; '0' there means that no
        // variable modification takes the site.
        const std::string letter(1, residue);
        condition << " OR ((INSTR(a.sequence,";
        condition.bindText(letter) << ")>0) AND (SUBSTR(a.varmods_string,INSTR(a.sequence,";
        condition.bindText(letter) << ")+1,1)='0'))";
    }
    return condition << ")";
}

BoundSql peptideColumnTerm(FIND_FLAGS item, unsigned int compareFlags, std::string_view text,
                           const ConditionInputs& inputs) {
    switch (item) {
    case FT_PEPTIDE_CALC_MZ:
        return windowCondition(calculatedMz(inputs.schema, inputs.protonMass), getMassWindow(text));
    case FT_PEPTIDE_CALC_MR:
        return windowCondition("a.peptide_mr", getMassWindow(text));
    case FT_PEPTIDE_STRING:
        return peptideStringTerm(compareFlags, text);
    case FT_PEPTIDE_QUERY: {
        // The user's number counts across files, the stored one within its own: with a shift of
        // 1000, the text 1005 finds query_id 5. The braces choose the integer overload of bind,
        // since a plain int would fit the double one equally well.
        BoundSql condition("((a.query_id+");
        condition.bind(std::int64_t{inputs.queryShift}) << ")=";
        condition.bind(std::int64_t{strToInt(text)}) << ")";
        return condition;
    }
    case FT_PEPTIDE_VARMOD: {
        BoundSql condition("(");
        condition << likeCondition("a.varmods_string", substringPattern(text)) << " OR "
                  << likeCondition("a.summed_mods_string", substringPattern(text)) << ")";
        return condition;
    }
    case FT_PEPTIDE_FIXMOD:
        return fixedModTerm(inputs.fixedModResidues);
    default:
        return {};
    }
}

} // namespace

// Mark and value are added together here and in the other two overloads. Text appended by other
// means must hold no question mark of its own, or the values after it would shift.
BoundSql& BoundSql::bind(std::int64_t value) {
    sql_ += '?';
    values_.emplace_back(value);
    return *this;
}

BoundSql& BoundSql::bind(double value) {
    sql_ += '?';
    values_.emplace_back(value);
    return *this;
}

BoundSql& BoundSql::bindText(std::string text) {
    sql_ += '?';
    values_.emplace_back(std::move(text));
    return *this;
}

// Keeps the piece's values behind those already here, matching the order of the marks in the text.
// The piece must be another object, as a vector cannot insert its own range.
BoundSql& BoundSql::operator<<(const BoundSql& piece) {
    sql_ += piece.sql_;
    values_.insert(values_.end(), piece.values_.begin(), piece.values_.end());
    return *this;
}

// Writes AND in front, so the statement must already end in a complete condition.
BoundSql& BoundSql::andAlso(const BoundSql& condition) {
    if (!condition.empty())
        *this << " AND " << condition;
    return *this;
}

std::vector<SqlValue> BoundSql::values() const {
    std::vector<SqlValue> values;
    values.reserve(values_.size());
    for (const auto& value : values_)
        std::visit([&](const auto& v) { values.emplace_back(v); }, value);
    return values;
}

SqlRows BoundSql::run(zv_sqlpp11_connection& connection, int errorCode) const {
    const std::vector<SqlValue> bound = values();
    return connection.runWith(errorCode, sql_, bound);
}

MassWindow getMassWindow(std::string_view text) {
    const double value = strToDouble(text);
    const double halfWidth = roundingTolerance(text);
    return {value - halfWidth, value + halfWidth};
}

// Has to name the same items as the switch in peptideColumnTerm. An item missing there would get
// an empty condition and restrict nothing.
bool isPeptideColumnItem(FIND_FLAGS item) {
    switch (item) {
    case FT_PEPTIDE_CALC_MZ:
    case FT_PEPTIDE_CALC_MR:
    case FT_PEPTIDE_STRING:
    case FT_PEPTIDE_QUERY:
    case FT_PEPTIDE_VARMOD:
    case FT_PEPTIDE_FIXMOD:
        return true;
    default:
        return false;
    }
}

bool isObservedMassItem(FIND_FLAGS item) {
    return item == FT_PEPTIDE_EXP_MZ || item == FT_PEPTIDE_EXP_MR;
}

// The column goes into the SQL as it stands and must come from the code, while the pattern travels
// as a bound value. A % or _ in the pattern acts as a wildcard.
BoundSql likeCondition(std::string_view column, std::string pattern) {
    // SQLite would end the pattern at the NUL.
    if (pattern.find('\0') != std::string::npos)
        return BoundSql(kNothing);
    BoundSql condition;
    condition << column << " LIKE(";
    condition.bindText(std::move(pattern)) << ")";
    return condition;
}

BoundSql errTolModCondition(std::string_view text, double absoluteTolerance,
                            double relativeTolerance) {
    // A tolerance above -1 is taken as absolute; -1 or less selects the relative one. For a
    // modification of 16, a relative tolerance of 0.00001 and a peptide mass of 2000, the window
    // is 16 ± 0.02. The values are bound in the order value, tolerance, tolerance, value.
    const double value = strToDouble(text);
    if (absoluteTolerance > -1.0)
        return windowCondition("c.mass", {value - absoluteTolerance, value + absoluteTolerance});
    // The window grows with the calculated mass of the match.
    BoundSql condition("(((c.mass-");
    condition.bind(value) << ")>=(-(a.peptide_mr*";
    condition.bind(relativeTolerance) << "))) AND (c.mass<((a.peptide_mr*";
    condition.bind(relativeTolerance) << ")+";
    condition.bind(value) << ")))";
    return condition;
}

BoundSql varModNameCondition(std::string_view text) {
    // A varmods string names modifications 1 to 9 by their digit and 10 to 32 by the letters A
    // to W.
    BoundSql condition("(");
    // Number 12 becomes CHAR(67), the letter C. A number outside 1 to 32 makes the CASE NULL, and
    // the condition does not hold.
    condition << likeCondition("f.mod_name", substringPattern(text))
              << " AND (INSTR(a.varmods_string,CASE WHEN f.mod_num BETWEEN 1 AND 9 THEN "
                 "CAST(f.mod_num AS TEXT) WHEN f.mod_num BETWEEN 10 AND 32 THEN "
                 "CHAR(f.mod_num+55) END)>0))";
    return condition;
}

BoundSql libraryModCondition(std::string_view text) {
    return likeCondition("d.mod_name", substringPattern(text));
}

BoundSql proteinTextCondition(FIND_FLAGS item, std::string_view text) {
    // The description is tested first, so an item with both bits set searches titles only. With
    // neither, the condition is empty.
    if (item & FT_PROTEIN_DESCRIPTION)
        return likeCondition("h.title", substringPattern(text));
    if (item & FT_PROTEIN_ACCESSION)
        return likeCondition("h.accession_str", substringPattern(text));
    return {};
}

BoundSql observedMassCondition(FIND_FLAGS item, std::string_view text, std::string_view schema,
                               std::string_view localQuery) {
    // Any item but FT_PEPTIDE_EXP_MZ is read as a mass, so callers should ask isObservedMassItem
    // first. The schema and the query expression become part of the SQL text and are not bound.
    const std::string_view column = item == FT_PEPTIDE_EXP_MZ ? "b.observed_m_z" : "b.observed_mr";
    // The observed mass is the query's, whatever kind of match is asked about.
    BoundSql condition("EXISTS(SELECT 1 FROM ");
    condition << schema << ".query__summary AS b WHERE (b.query_id=" << localQuery << ") AND "
              << windowCondition(column, getMassWindow(text)) << ")";
    return condition;
}

void addPeptideCondition(BoundSql& statement, FIND_FLAGS item, unsigned int compareFlags,
                         std::string_view text, const ConditionInputs& inputs) {
    statement.andAlso(peptideColumnTerm(item, compareFlags, text, inputs));
}

void addPeptideStringCondition(BoundSql& statement, unsigned int compareFlags,
                               std::string_view text) {
    statement.andAlso(peptideStringTerm(compareFlags, text));
}

void addFixedModCondition(BoundSql& statement, std::string residues) {
    statement.andAlso(fixedModTerm(std::move(residues)));
}

} // namespace kestrix_internal
