/*
 * Parses a mod file line by line. `read` gathers comments between entries and passes each title
 * line to `readEntry`, which fills a `Draft` until a line with "*" ends it. Body lines set values
 * on the draft, and `finishEntry` moves it into the file. The first error stops the reading,
 * except for a duplicate title, and entries finished before it stay in the file.
 */
#include "chemistry/modifications/reader.hpp"

#include "chemistry/modifications/site_kinds.hpp"
#include "config/file_source.hpp"
#include "platform/numbers.hpp"

#include <limits>
#include <utility>

namespace kestrix_internal {

using namespace zentavo;

namespace {

constexpr std::size_t kLineLimit = 511;
constexpr std::string_view kTitleKey = "Title:";

constexpr double kUnlimited = std::numeric_limits<double>::infinity();

struct MassRange {
    double min = -kUnlimited;
    double max = kUnlimited;
};

constexpr MassRange kAnyMass;
constexpr MassRange kNotNegative{.min = 0};
// Just the upper end is limited here and in the next range, so negative losses are accepted.
constexpr MassRange kNeutralLossRange{.max = 8000};
constexpr MassRange kPepNeutralLossRange{.max = 16000};

/// Takes a monoisotopic and an average mass off `text`; nothing unless both are there and in range.
std::optional<MassPair> takeMasses(std::string_view& text, MassRange range) {
    MassPair masses;
    for (const MASS_TYPE type : {MASS_TYPE_MONO, MASS_TYPE_AVE}) {
        const auto number = readDouble(text);
        // Written as a negated test so that NaN is rejected too: its comparisons are false, and
        // the negation turns that into a failure.
        if (!number || !(number.value >= range.min && number.value <= range.max)) {
            return std::nullopt;
        }
        // The text is shortened as numbers are taken, so a failure on the second has already
        // consumed the first. Callers reject the line in that case.
        text.remove_prefix(number.length);
        masses[type] = number.value;
    }
    return masses;
}

// Appends both masses or neither, which keeps the two lists the same length. What follows the
// masses stays in `text` for the caller.
bool takeMassesInto(ByMassType<std::vector<double>>& lists, std::string_view& text,
                    MassRange range) {
    const auto masses = takeMasses(text, range);
    if (masses) {
        appendTo(lists, *masses);
    }
    return masses.has_value();
}

} // namespace

template <class... Arguments>
bool ModificationReader::fail(int error, const Arguments&... arguments) {
    file_.getErrorHandler()->setError(error, arguments...);
    return false;
}

bool ModificationReader::rejectLine(std::string_view line) {
    return fail(zv_errs::ERR_KTX_IN_MODS_FILE, file_.fileName_, line);
}

bool ModificationReader::read() {
    std::string comments;
    while (const auto line = source_.getLine(kLineLimit)) {
        // Catches a status page that arrives in place of the file's content, so that it is not
        // reported as a bad line.
        if (isStatusPageHeading(*line)) {
            return fail(zv_errs::ERR_KTX_VORLEX_NOT_RUNNING);
        }
        if (source_.overlongLine()) {
            return rejectLine(*line);
        }
        if (isCommentOrBlank(*line)) {
            comments.append(*line) += '\n';
            continue;
        }
        if (!startsWithIgnoringCase(*line, kTitleKey)) {
            return rejectLine(*line);
        }
        // Appended for each entry even when empty, so that the nth comment block belongs before
        // the nth entry. The exchange leaves `comments` empty for the next one.
        file_.modifications_.comments.append(std::exchange(comments, {}));
        if (!readEntry(*line)) {
            return false;
        }
    }
    if (!comments.empty()) {
        file_.modifications_.comments.append(comments);
    }
    return true;
}

bool ModificationReader::readEntry(std::string_view titleLine) {
    Draft draft;
    // Needed before the first site line, whose delta is computed against this table.
    draft.mod.masses_ = file_.masses_;
    draft.mod.title_ = trimRight(titleLine.substr(kTitleKey.size()));
    if (contains(draft.mod.title_, ',')) {
        return fail(zv_errs::ERR_KTX_NO_COMMAS_IN_MOD_NAME, file_.fileName_, draft.mod.title_);
    }
    // The line is kept as it was read, so that the entry's text retains its original wording.
    draft.mod.appendText(titleLine.data());

    while (const auto line = source_.getLine(kLineLimit)) {
        if (source_.overlongLine()) {
            return rejectLine(*line);
        }
        // Trailing blanks after the asterisk are allowed, but a line such as "*x" is rejected.
        if (line->starts_with('*')) {
            return trimRight(*line) == "*" ? finishEntry(draft) : rejectLine(*line);
        }
        draft.mod.appendText(line->data());
        // Comments and blank lines inside an entry stay in its text without being parsed.
        if (!isCommentOrBlank(*line) && !readBodyLine(draft, trimRight(*line))) {
            return rejectLine(trimRight(*line));
        }
    }
    return fail(zv_errs::ERR_KTX_MISSING_DEFINITION_END);
}

bool ModificationReader::finishEntry(Draft& draft) {
    const std::string& title = draft.mod.title_;
    // Titles are compared without regard to case. A duplicate records an error, yet the entry is
    // still adopted and reading goes on.
    if (!lowerCaseTitles_.insert(toLower(title)).second) {
        file_.getErrorHandler()->setError(zv_errs::ERR_KTX_DUPLICATE_MOD, title, file_.fileName_);
    }
    // Types that combine residues with a terminus count as terminus lines, so several of them may
    // stand together, but none beside a plain residue line.
    if (draft.hasResidueLine && draft.hasTerminusLine) {
        return fail(zv_errs::ERR_KTX_RESIDUE_AND_TERMINUS_MOD, title, file_.fileName_);
    }
    // `title` refers into the draft and must not be used after this move.
    file_.modifications_.entries.adopt(std::make_unique<zv_modification>(std::move(draft.mod)));
    return true;
}

/// Sets the values directly, since the setters would rewrite the lines.
bool ModificationReader::readBodyLine(Draft& draft, std::string_view line) {
    zv_modification& mod = draft.mod;
    // Tested before the split at the colon, since this line needs no value.
    if (startsWithIgnoringCase(line, "Hidden")) {
        mod.hidden_ = true;
        return true;
    }
    const std::string_view key = takeField(line, ':');
    if (equalsIgnoringCase(key, "NeutralLoss")) {
        if (!takeMassesInto(mod.neutralLosses_, line, kNeutralLossRange)) {
            return false;
        }
        // The number after the masses means "optional", the reverse of the stored flag:
        // "NeutralLoss:97.976896 97.9952 1" stores false, and a 0 there stores true.
        mod.neutralLossRequired_.push_back(toInt(line) == 0);
        return true;
    }
    if (equalsIgnoringCase(key, "Ignore")) {
        return takeMassesInto(mod.ignoreMasses_, line, kNotNegative);
    }
    if (equalsIgnoringCase(key, "ReqPepNeutralLoss")) {
        return takeMassesInto(mod.requiredPepLosses_, line, kPepNeutralLossRange);
    }
    if (equalsIgnoringCase(key, "PepNeutralLoss")) {
        return takeMassesInto(mod.pepLosses_, line, kPepNeutralLossRange);
    }
    for (int type = 0; type < MOD_TYPE_______LAST; ++type) {
        if (equalsIgnoringCase(key, kSiteKinds[type].key)) {
            return readSiteLine(draft, type, line);
        }
    }
    return false;
}

/// The last site line of an entry decides its type and delta.
bool ModificationReader::readSiteLine(Draft& draft, int type, std::string_view values) {
    zv_modification& mod = draft.mod;
    int residue = -1;
    if (kSiteKinds[type].hasResidues) {
        residue = values.empty() ? -1 : residueIndex(values.front());
        if (residue < 0) {
            return false;
        }
        values.remove_prefix(1);
        mod.residues_.set(residue);
    }
    // A residue's mass must not be negative, while a terminus may have a negative one.
    const auto masses = takeMasses(values, type == MOD_TYPE_RESIDUE ? kNotNegative : kAnyMass);
    if (!masses) {
        return false;
    }

    // Set before the terminus calls below, which use it to choose between the N and C side.
    mod.type_ = type;
    // Clears what an earlier site line stored, so after an "Nterm" and then a "Cterm" line just
    // the C-terminal mass remains. Residue bits and residue masses accumulate instead.
    mod.nTerminus_ = mod.cTerminus_ = {};
    if (type == MOD_TYPE_RESIDUE) {
        draft.hasResidueLine = true;
        mod.residueMasses_[residue] = *masses;
        // For "M 147.035400 147.1955" and a table mass of 131.040485, the monoisotopic delta is
        // 15.994915.
        mod.delta_ = *masses - mod.unmodifiedResidue(residue);
    } else {
        draft.hasTerminusLine = true;
        mod.storeTerminus(*masses);
        mod.delta_ = *masses - mod.unmodifiedTerminus();
    }
    return true;
}

} // namespace kestrix_internal
