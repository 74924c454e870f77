#pragma once

#include "kestrix/logging/errors.hpp"
#include "results/database/dat28_generator.hpp"
#include "results/database/dat28_indexer.hpp"
#include "results/database/stored_text_stream.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zentavo {
class zv_inputquery;
}

namespace kestrix_internal {

class zv_sqlpp11_connection;

/// The text of a version 2.8 text results file made from a results database, one line at a
/// time: the stored text without its last line, a section for each query, the index section and
/// the last line. The boundary and the line end are those of the stored text.
class zv_vxq2dat28_impl : public zentavo::zv_errors {
public:
    /// Fills in the fields of a query's section, by query number. The fields are those of the
    /// query before, whose buffers serve again.
    using InputQueries = std::function<void(int query, QuerySectionFields& fields)>;

    enum PARSING_STATE : std::int32_t {
        PARSING_BLOB = 0,
        PARSING_QUERY_SECTIONS = 1,
        PARSING_INDEX_SECTION = 2,
        PARSING_EOF = 3,
    };

    /// Errors are also recorded in `parent`. `inputQuery` makes the input query of a number from
    /// 1 to `numQueries`.
    zv_vxq2dat28_impl(zentavo::zv_errs* parent, std::shared_ptr<zv_sqlpp11_connection> connection,
                      int numQueries, InputQueries inputQuery);

    /// The next line with its line end; empty at the end and after an error.
    std::string getNextLine();
    void rewind();

    void includeIndexSection(bool include) { includeIndex_ = include; }
    bool isIndexSectionIncluded() const { return includeIndex_; }
    void includeQuerySectionIonsLines(bool include) {
        generator_.includeQuerySectionIonsLines(include);
    }
    bool isQuerySectionIonsLinesIncluded() const {
        return generator_.isQuerySectionIonsLinesIncluded();
    }
    bool isConversionSupported() const { return storedText_.isConversionSupported(); }
    int getCurrentLineNumber() const { return lineNumber_; }

private:
    PARSING_STATE getParsingState() const { return state_; }
    /// The next line of the current state, which may move on to the next.
    std::string getLineOfState();
    /// Takes the next line where it is at hand, with nothing to trace, nothing to inspect and no
    /// state to leave; empty otherwise, and then the line is made the long way. A closing line
    /// that it meets is taken and dropped, as the long way drops it. Valid until the next line.
    std::string_view lineAtHand();
    void advanceLineNumber() { ++lineNumber_; }
    std::string moveToQuerySections();
    std::string moveToIndexSection();
    std::string moveToEof();
    std::string getNextBlobLine();
    /// Whether a line of the stored text is the closing line of the file.
    bool isEndLine(std::string_view line) const;
    std::string getNextQuerySectionLine();
    void generateNextQuerySection();
    std::string getNextIndexSectionLine();
    std::string getEofMarkerOnce();
    int getNumQueries() const { return numQueries_; }
    zentavo::zv_errs* getLogger() const { return getErrorHandler(); }
    /// Takes the errors of the stored text; false if it holds one.
    bool takeStoredTextErrors();
    /// Stops at a failure of the database while a query section was made; false if there was one.
    bool checkQueryReading();
    void noteMultipartHeader(const std::string& line);

    std::shared_ptr<zv_sqlpp11_connection> connection_;
    bool includeIndex_ = true;
    PARSING_STATE state_ = PARSING_BLOB;
    int lineNumber_ = 0;
    zv_vxq_legacy_blob_stream storedText_;
    zv_dat28generator generator_;
    std::string eofMarker_;
    int numQueries_;
    InputQueries inputQuery_;
    int currentQuery_ = 0;
    QuerySectionFields queryFields_;
    GeneratedLines queryLines_;
    zv_dat28indexer indexer_;
    std::vector<std::string> indexLines_;
    /// The index line to give next.
    std::size_t nextIndexLine_ = 0;
};

} // namespace kestrix_internal
