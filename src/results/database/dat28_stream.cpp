/*
 * Produces the text results file of a database as a pull stream: each call of getNextLine gives
 * one line, and a state decides which part it comes from. Apart from rewind, the state moves
 * forward from stored text to query sections, index section and end, and the call that exhausts
 * one part goes on into the next. The boundary and line end found in the stored text shape what is
 * generated later, so the header has to pass before the first query section. Lines of the first
 * two parts go through the indexer with their numbers, which the index section then lists.
 * Recorded errors stop the stream.
 */
#include "results/database/dat28_stream.hpp"

#include "kestrix/results/input_query.hpp"
#include "logging/log_macros.hpp"
#include "platform/text.hpp"
#include "sql/shared_connection.hpp"

#include <stdexcept>
#include <utility>

namespace kestrix_internal {
namespace {

using zentavo::zv_errs;
using zentavo::zv_log;

constexpr const char* kGetNextLine = "kestrix_internal::zv_vxq2dat28_impl::getNextLine";
constexpr const char* kGetNextBlobLine = "kestrix_internal::zv_vxq2dat28_impl::getNextBlobLine";
constexpr const char* kGenerate = "kestrix_internal::zv_vxq2dat28_impl::generateNextQuerySection";
constexpr const char* kInspect = "kestrix_internal::zv_vxq2dat28_impl::inspectLineForMimeStart";

} // namespace

// The connection is copied into connection_ and then moved into storedText_. Members are
// initialised in the order of their declaration, so connection_ must stay declared before
// storedText_, or it would copy a pointer already moved from.
zv_vxq2dat28_impl::zv_vxq2dat28_impl(zv_errs* parent,
                                     std::shared_ptr<zv_sqlpp11_connection> connection,
                                     int numQueries, InputQueries inputQuery)
    : connection_(connection), storedText_(std::move(connection)), numQueries_(numQueries),
      inputQuery_(std::move(inputQuery)) {
    // Forwarding comes first, so that errors taken from the stored text just below reach the
    // parent too.
    getErrorHandler()->forwardToParentInstance(parent);
    if (!takeStoredTextErrors())
        return;
    // This is not an error: the state is the end and eofMarker_ is still empty, so getNextLine
    // gives an empty line at once.
    if (!storedText_.isConversionSupported()) {
        state_ = PARSING_EOF;
        KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextLine,
                    "(moving to EOF)");
    }
}

bool zv_vxq2dat28_impl::takeStoredTextErrors() {
    if (storedText_.isValid())
        return true;
    appendErrors(storedText_);
    return false;
}

std::string zv_vxq2dat28_impl::getNextLine() {
    // Nearly every line is a line of the stored text or of a query section at hand, which is
    // handed out as it is when nobody traces.
    if (!(mayBeLogged<zv_log::LOGMSG_REPORT_FUNCTION_ENTRY>() ||
          mayBeLogged<zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH>()) &&
        isValid()) {
        // An empty view means that the line must be made the long way, not that the text has
        // ended. The lines given here belong to the first two states and come after the multipart
        // header, so they are indexed without the tests made further down.
        if (const std::string_view atHand = lineAtHand(); !atHand.empty()) {
            std::string line(atHand);
            // The number goes to the indexer before it advances, which makes the first line number
            // 0. The long way keeps the same order.
            indexer_.indexThisLine(line, lineNumber_);
            advanceLineNumber();
            return line;
        }
    }
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY, kGetNextLine);
    if (!isValid())
        return {};
    std::string line = getLineOfState();
    if (!line.empty()) {
        if (!generator_.isInitialised())
            noteMultipartHeader(line);
        // The state is read after the line was made. A line that has just moved the stream to the
        // index section is therefore not indexed, while the first line of the first query section
        // is.
        if (state_ == PARSING_BLOB || state_ == PARSING_QUERY_SECTIONS)
            indexer_.indexThisLine(line, lineNumber_);
        advanceLineNumber();
    }
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextLine, line);
    return line;
}

std::string_view zv_vxq2dat28_impl::lineAtHand() {
    std::string_view line;
    switch (state_) {
    case PARSING_BLOB:
        // Until the multipart header has passed, each line is inspected.
        if (!generator_.isInitialised() || !storedText_.takeLineAtHand(line) ||
            (line.starts_with("--") && isEndLine(line)))
            return {};
        // The test for two hyphens comes before isEndLine, so that lines beginning otherwise are
        // spared the comparison.
        return line;
    case PARSING_QUERY_SECTIONS:
        // With no line left the state stays as it is; getNextQuerySectionLine then makes the next
        // section or moves on.
        return queryLines_.allTaken() ? std::string_view() : queryLines_.take();
    default:
        return {};
    }
}

std::string zv_vxq2dat28_impl::getLineOfState() {
    // Each line is made where it is returned, and never moved.
    switch (getParsingState()) {
    case PARSING_BLOB:
        return getNextBlobLine();
    case PARSING_QUERY_SECTIONS:
        return getNextQuerySectionLine();
    case PARSING_INDEX_SECTION:
        return getNextIndexSectionLine();
    case PARSING_EOF:
        return getEofMarkerOnce();
    }
    return {};
}

// Called for each line until the generator is initialised. A line that is not the header changes
// nothing; the header sets up the generator and the indexer, and stores the closing line that the
// end state gives out.
void zv_vxq2dat28_impl::noteMultipartHeader(const std::string& line) {
    std::string lineEnd;
    std::string boundary;
    if (!zv_dat28generator::inspectLineForMimeStart(line, lineEnd, boundary))
        return;
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS3, kInspect, line,
                lineEnd.size() == 2 ? "CR LF" : "LF", boundary);
    generator_.reset(lineEnd, boundary);
    indexer_.setBoundaryString(boundary);
    indexer_.setLineTerminator(lineEnd);
    eofMarker_ = generator_.mimeFormatEndLine_nl();
}

std::string zv_vxq2dat28_impl::getNextBlobLine() {
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY, kGetNextBlobLine);
    for (std::string_view line;;) {
        // The errors of the stream are taken when its lines end, which a failure makes them do.
        if (!storedText_.getNextBlobLine(line)) {
            if (!takeStoredTextErrors())
                return {};
            KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextBlobLine,
                        "(moving to query sections)");
            // The same call returns the first generated line, since an empty return here would
            // look like the end to the caller.
            return moveToQuerySections();
        }
        if (!isEndLine(line))
            return std::string(line);
        KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextBlobLine,
                    "(filtering out MIME format end line)");
    }
}

bool zv_vxq2dat28_impl::isEndLine(std::string_view line) const {
    // The closing line comes again at the very end, after the generated sections; the stored
    // one may lack its line end.
    const std::string& endLine = generator_.mimeFormatEndLine_nl();
    const std::string& lineEnd = generator_.emptyLine();
    // With no closing line to compare with, every stored line is kept.
    if (endLine.empty())
        return false;
    if (line == endLine)
        return true;
    // Matches the closing line without its line end. If the closing line is "--x--" with CR LF, 7
    // characters, a stored "--x--" of 5 fits because 5 + 2 = 7.
    return line.size() + lineEnd.size() == endLine.size() && endLine.starts_with(line) &&
           endLine.ends_with(lineEnd);
}

std::string zv_vxq2dat28_impl::moveToQuerySections() {
    state_ = PARSING_QUERY_SECTIONS;
    if (!generator_.isInitialised()) {
        // Without its multipart header, sections could be neither divided nor found.
        getErrorHandler()->setError(zv_errs::ERR_KTX_LEGACY_DATA_READ_ERROR,
                                    "the stored text has no multipart header");
        return {};
    }
    return getNextQuerySectionLine();
}

std::string zv_vxq2dat28_impl::getNextQuerySectionLine() {
    if (queryLines_.allTaken())
        generateNextQuerySection();
    // A failed section can leave no lines, just as the end of the queries does. Validity is tested
    // first, or a failure would pass for the end and be followed by an index section.
    if (!isValid())
        return {};
    if (queryLines_.allTaken()) {
        KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextLine,
                    "(moving to index section)");
        return moveToIndexSection();
    }
    return std::string(queryLines_.take());
}

void zv_vxq2dat28_impl::generateNextQuerySection() {
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY, kGenerate);
    queryLines_.clear();
    // Queries count from 1 and currentQuery_ starts at 0. With 3 queries the fourth call reaches 4
    // and leaves queryLines_ empty, which tells the caller that the sections are done.
    if (++currentQuery_ > getNumQueries()) {
        KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGenerate,
                    "reached the end");
        return;
    }
    try {
        inputQuery_(currentQuery_, queryFields_);
        // Checked before anything is written, so that fields read from a failed database do not
        // become lines.
        if (!checkQueryReading())
            return;
        generator_.writeQuerySection(queryFields_, queryLines_);
    } catch (const std::exception& error) {
        // A list of numbers in the database that does not read as numbers.
        getErrorHandler()->setError(
            zv_errs::ERR_KTX_LEGACY_DATA_SQL_ERROR,
            concat("query ", std::to_string(currentQuery_), ": ", error.what()));
        return;
    }
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGenerate,
                std::to_string(currentQuery_));
}

bool zv_vxq2dat28_impl::checkQueryReading() {
    // After a failure the database gives only defaults, which would pass for values.
    if (connection_->ok())
        return true;
    const zv_errs* errors = connection_->errorList();
    const std::string reason = errors && errors->getNumberOfErrors() > 0
                                   ? errors->getErrorText()
                                   : std::string("the database can no longer be read");
    getErrorHandler()->setError(zv_errs::ERR_KTX_LEGACY_DATA_SQL_ERROR, reason);
    return false;
}

std::string zv_vxq2dat28_impl::moveToIndexSection() {
    state_ = PARSING_INDEX_SECTION;
    // A line for each section: held once, moved out of the indexer, and handed out by moving.
    indexLines_ = indexer_.takeIndexSectionLines();
    nextIndexLine_ = 0;
    return getNextIndexSectionLine();
}

std::string zv_vxq2dat28_impl::getNextIndexSectionLine() {
    // With the index left out, the collected lines are passed over and the closing line follows
    // directly.
    if (includeIndex_ && nextIndexLine_ < indexLines_.size())
        return std::move(indexLines_[nextIndexLine_++]);
    indexLines_ = {};
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextLine,
                "(moving to EOF)");
    return moveToEof();
}

std::string zv_vxq2dat28_impl::moveToEof() {
    state_ = PARSING_EOF;
    return getEofMarkerOnce();
}

std::string zv_vxq2dat28_impl::getEofMarkerOnce() {
    // The first call gives the closing line and leaves the marker empty, so later calls give the
    // empty line that means the end.
    return std::exchange(eofMarker_, {});
}

void zv_vxq2dat28_impl::rewind() {
    // A database whose stored text cannot be converted stays at its end.
    state_ = storedText_.isConversionSupported() ? PARSING_BLOB : PARSING_EOF;
    lineNumber_ = 0;
    storedText_.reset();
    eofMarker_.clear();
    currentQuery_ = 0;
    queryLines_.clear();
    indexer_.reset();
    indexLines_.clear();
    nextIndexLine_ = 0;
    // The generator is replaced, so that the multipart header is looked for again. The choice
    // about ions lines lives in the generator and has to be carried across; includeIndex_ is a
    // member here and simply stays.
    const bool includeIons = generator_.isQuerySectionIonsLinesIncluded();
    generator_ = zv_dat28generator();
    generator_.includeQuerySectionIonsLines(includeIons);
    clearAllErrors();
}

} // namespace kestrix_internal
