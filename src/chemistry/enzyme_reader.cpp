/*
 * Parses enzyme definitions line by line. read() runs readEntries(), which gathers comment lines
 * into blocks and hands each entry to readEntry(); that collects the lines in a Draft, and
 * buildCutters() turns the draft into cutters once the entry is complete. Errors go to the file's
 * error handler. Some are merely reported while others also stop the reading, and a stop marks the
 * file as partially read.
 */
#include "chemistry/enzyme_reader.hpp"

#include "config/file_source.hpp"
#include "platform/numbers.hpp"

#include <utility>

namespace kestrix_internal {

using zentavo::zv_enzyme;
using zentavo::zv_errs;

namespace {

constexpr std::size_t kLineLimit = 511;

/// The search engine takes no more cutters than this. A further one is reported but still read.
constexpr int kMaxCutters = 20;

/// An index from here on is a slip, and ends the reading.
constexpr int kAbsurdIndex = 1000;

/// Takes "[3]", and the blanks before it, off `text`. Without an index it takes only the blanks.
std::optional<int> takeBracketedNumber(std::string_view& text) {
    // The rest is parsed on a copy, so a failure costs `text` its blanks and nothing more. "
    // [3]:KR" gives 3 and leaves ":KR"; " :KR" gives no number but also leaves ":KR", which is why
    // a blank before the colon is accepted in lines without an index.
    text = trimLeft(text, kBlanks);
    std::string_view rest = text;
    if (!consumePrefix(rest, "[")) {
        return std::nullopt;
    }
    const auto number = readInteger(rest);
    rest.remove_prefix(number.length);
    if (!number || !consumePrefix(rest, "]")) {
        return std::nullopt;
    }
    text = rest;
    return number.value;
}

} // namespace

void EnzymeReader::read() {
    if (!readEntries()) {
        const zv_errs& errors = *file_.getErrorHandler();
        // This is what later makes save_file() refuse to overwrite the file.
        file_.partialRead_.set(errors, errors.getLastError());
    }
}

bool EnzymeReader::readEntries() {
    std::string comments;
    while (nextLine()) {
        if (isCommentOrBlank(line_)) {
            comments.append(line_) += '\n';
            continue;
        }
        // A block is added for each entry, even an empty one, so that block i keeps belonging to
        // entry i. The exchange empties the buffer for the next entry.
        file_.enzymes_.comments.append(std::exchange(comments, {}));
        if (!readEntry()) {
            return false;
        }
    }
    if (!comments.empty()) {
        file_.enzymes_.comments.append(comments);
    }
    // The loop also ends at an overlong line, so this tells that case from the true end of the
    // source.
    if (source_.overlongLine()) {
        report();
        return false;
    }
    return true;
}

bool EnzymeReader::nextLine() {
    const auto line = source_.getLine(kLineLimit);
    // At the end the previous line is kept, so that report() still has a line to show.
    line_ = line.value_or(line_);
    return line.has_value();
}

bool EnzymeReader::readEntry() {
    if (!startsWithIgnoringCase(line_, "Title:")) {
        // A server may answer with its status page in place of the file, which deserves a clearer
        // error than a missing title.
        if (isStatusPageHeading(line_)) {
            file_.getErrorHandler()->setError(zv_errs::ERR_KTX_VORLEX_NOT_RUNNING);
        } else {
            file_.getErrorHandler()->setError(zv_errs::ERR_KTX_MISSING_ENZYME_TITLE, line_);
        }
        return false;
    }
    Draft draft;
    // The title line is already in line_, hence the test at the end. An entry runs to a line
    // starting with '*' or to the end of the source, so the last one needs no '*'. Each line is
    // stored as text as well, which preserves those that readLine() does not recognise.
    do {
        draft.enzyme.appendText(line_.data());
        if (!readLine(draft)) {
            return false;
        }
    } while (nextLine() && !line_.starts_with('*'));

    // Waits for the whole entry because the lines of a cutter can come in any order.
    if (!buildCutters(draft)) {
        report();
        return false;
    }
    file_.appendEnzyme(&draft.enzyme);
    return true;
}

bool EnzymeReader::readLine(Draft& draft) {
    std::string_view rest = line_;
    if (consumePrefixIgnoringCase(rest, "Title:")) {
        draft.enzyme.title_ = takeField(rest, '\r');
        file_.noneFound_ |= isNoEnzyme(draft.enzyme.title_);
    } else if (consumePrefixIgnoringCase(rest, "Cleavage")) {
        return readResidues(draft, rest, &CutterDraft::cleave);
    } else if (consumePrefixIgnoringCase(rest, "Restrict")) {
        return readResidues(draft, rest, &CutterDraft::restrict);
    } else if (consumePrefixIgnoringCase(rest, "Cterm")) {
        return readSide(draft, rest, zv_enzyme::CTERM_CUTTER);
    } else if (consumePrefixIgnoringCase(rest, "Nterm")) {
        return readSide(draft, rest, zv_enzyme::NTERM_CUTTER);
    } else if (consumePrefixIgnoringCase(rest, "Independent:")) {
        return readFlag(rest, draft.enzyme.independent_);
    } else if (consumePrefixIgnoringCase(rest, "SemiSpecific:")) {
        return readFlag(rest, draft.enzyme.semiSpecific_);
    }
    return true;
}

bool EnzymeReader::readFlag(std::string_view value, bool& flag) {
    const int number = toInt(value);
    // Numbers other than 0 and 1 stop the reading instead of counting as true.
    if (number != 0 && number != 1) {
        report();
        return false;
    }
    flag = number == 1;
    return true;
}

bool EnzymeReader::readResidues(Draft& draft, std::string_view rest,
                                std::string CutterDraft::*residues) {
    CutterDraft* cutter = takeIndex(draft, rest);
    if (!cutter) {
        return false;
    }
    // A repeated line is reported but still used: "Cleavage:K" followed by "Cleavage:R" gives
    // "KR".
    if (!(cutter->*residues).empty()) {
        report();
    }
    if (consumePrefix(rest, ":")) {
        cutter->*residues += takeWord(rest);
    }
    return true;
}

bool EnzymeReader::readSide(Draft& draft, std::string_view rest, zv_enzyme::cuttertype type) {
    CutterDraft* cutter = takeIndex(draft, rest);
    if (!cutter) {
        return false;
    }
    // Unlike repeated residues, a second side for the same cutter stops the reading, even if it
    // names the same side.
    if (cutter->type != zv_enzyme::UNDEFINED_CUTTER) {
        report();
        return false;
    }
    cutter->type = type;
    return true;
}

/// The cutter that the line is about, or null if its index is impossible.
EnzymeReader::CutterDraft* EnzymeReader::takeIndex(Draft& draft, std::string_view& rest) {
    const std::optional<int> given = takeBracketedNumber(rest);
    // Lines without an index all describe cutter 0.
    const int index = given.value_or(0);
    if (index < 0 || index >= kAbsurdIndex) {
        report(index < 0 ? zv_errs::ERR_KTX_ENZYME_FILE_FORMAT
                         : zv_errs::ERR_KTX_ENZYME_TOO_MANY_RULES);
        return nullptr;
    }

    // Mixing lines with and without an index is reported, but reading goes on, and the first usage
    // remains the one that later lines are compared with.
    if (draft.usesIndexes && *draft.usesIndexes != given.has_value()) {
        report();
    } else if (index >= kMaxCutters) {
        report(zv_errs::ERR_KTX_ENZYME_TOO_MANY_RULES);
    } else {
        draft.usesIndexes = given.has_value();
    }
    // Growing the list fills skipped indexes with blank drafts, which buildCutters() looks for.
    // The comparison function avoids the sign trouble of comparing int with size_t.
    if (std::cmp_greater_equal(index, draft.cutters.size())) {
        draft.cutters.resize(index + 1);
    }
    // The next resize can invalidate this pointer, so callers must finish with it before they take
    // another index.
    return &draft.cutters[index];
}

/// False if a cutter is incomplete or an index was skipped.
bool EnzymeReader::buildCutters(Draft& draft) {
    bool afterGap = false;
    for (const CutterDraft& cutter : draft.cutters) {
        if (cutter.type == zv_enzyme::UNDEFINED_CUTTER) {
            // Residues without a Cterm or Nterm line make the cutter incomplete.
            if (!cutter.cleave.empty() || !cutter.restrict.empty()) {
                return false;
            }
            // A blank draft is a fault only if a real cutter follows. With indexes 0 and 2 in use,
            // draft 1 is blank and draft 2 makes the result false.
            afterGap = true;
        } else if (afterGap || cutter.cleave.empty()) {
            return false;
        } else {
            // insertCutter() is used rather than addCutter() because the entry's lines were
            // already stored by appendText().
            draft.enzyme.insertCutter(cutter.type, cutter.cleave, cutter.restrict);
        }
    }
    return true;
}

void EnzymeReader::report(int error) {
    file_.getErrorHandler()->setError(error, file_.fileName_, line_);
}

} // namespace kestrix_internal
