#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zentavo {
class zv_inputquery;
}

namespace kestrix_internal {

/// The start of the line that names the boundary of a multipart text results file.
inline constexpr std::string_view kMultipartHeaderPrefix =
    "Content-Type: multipart/mixed; boundary=";
/// The start of the line that names a section of it.
inline constexpr std::string_view kSectionHeaderPrefix =
    "Content-Type: application/x-Vorlex; name=";

/// What the section of one query is written from, as the query's getters give it: texts keep
/// their escapes but for the local modifications, which are unescaped.
struct QuerySectionFields {
    /// Values that may each carry the index of the raw file they come from; -1 for none.
    struct IndexedList {
        std::vector<int> indexes;
        std::vector<std::string> values;
    };

    int query = 0;
    std::string title;
    std::string locus;
    std::string rawFile;
    /// Scan numbers, raw scans and retention times.
    std::array<IndexedList, 3> indexedLists;
    int index = -1;
    std::string charge;
    std::string localModifications;
    std::string instrument;
    std::string rules;
    bool hasInternals = false;
    double minInternalMass = 0;
    double maxInternalMass = 0;
    double massMin = 0;
    double massMax = 0;
    double intMin = 0;
    double intMax = 0;
    int numVals = 0;
    int numUsed = 0;
    double ionMobility = 0;
    /// The three peak lists without their charges.
    std::array<std::string, 3> ions;
    /// The charges of each list's peaks, "0,2,0"; empty when all are 0.
    std::array<std::string, 3> peakCharges;
    /// Sequence qualifiers, compositions and tags, from the first; at most as many as a section
    /// holds.
    std::array<std::vector<std::string>, 3> qualifiers;
    double pepTol = 0;
    std::string pepTolUnits;
};

/// The fields of a query read through its public getters.
QuerySectionFields querySectionFields(const zentavo::zv_inputquery& query);

/// Lines written one after another into one buffer, and taken from the front in turn.
class GeneratedLines {
public:
    /// Forgets every line; the buffers are kept for the next ones.
    void clear() {
        text_.clear();
        ends_.clear();
        next_ = 0;
    }
    /// The buffer that lines are appended to.
    std::string& text() { return text_; }
    /// Ends the line appended since the last one ended.
    void endLine() { ends_.push_back(text_.size()); }

    /// Whether every line has been taken.
    bool allTaken() const { return next_ == ends_.size(); }
    /// The next line; valid until the lines change.
    std::string_view take() {
        const std::size_t start = next_ == 0 ? 0 : ends_[next_ - 1];
        const std::size_t end = ends_[next_++];
        return std::string_view(text_).substr(start, end - start);
    }
    /// The lines not yet taken, each a string of its own.
    std::vector<std::string> remaining() const;

private:
    std::string text_;
    std::vector<std::size_t> ends_;
    std::size_t next_ = 0;
};

/// Writes the query sections of a version 2.8 text results file, and the framing of its parts.
/// Every line ends with the file's line end; until `reset` names it, that is "\n" and the
/// boundary is unknown.
class zv_dat28generator {
public:
    /// `lineEnd` is "\n", "\r\n" or empty.
    void reset(const std::string& lineEnd, const std::string& boundary);
    bool isInitialised() const { return !sectionDivider_.empty(); }

    /// A blank line.
    const std::string& emptyLine() const { return lineEnd_; }
    /// "--" and the boundary: the line that starts each section.
    const std::string& mimeSectionDivider_nl() const { return sectionDivider_; }
    /// "--", the boundary and "--": the last line of the file.
    const std::string& mimeFormatEndLine_nl() const { return endLine_; }
    /// The header line of the section of query `query`.
    std::string queryMimeSectionStart_nl(int query) const;

    /// With false, the peak lists are written empty and their charges are left out.
    void includeQuerySectionIonsLines(bool include) { includeIons_ = include; }
    bool isQuerySectionIonsLinesIncluded() const { return includeIons_; }

    /// The lines of the query's section, from its divider to its last value.
    std::vector<std::string> getQuerySectionLines(const zentavo::zv_inputquery& query) const;
    std::vector<std::string> getQuerySectionLines(const QuerySectionFields& query) const;
    /// The same lines, appended to `lines`.
    void writeQuerySection(const QuerySectionFields& query, GeneratedLines& lines) const;

    /// Whether `line` is the multipart header; if so, gives its line end and its boundary as
    /// written. Otherwise both come back empty.
    static bool inspectLineForMimeStart(const std::string& line, std::string& lineEnd,
                                        std::string& boundary);

    /// key=value lines. A number is written as "%f" writes it, without its trailing zeros but with
    /// one digit after the point. A line break in a text is written escaped, "%0D" and "%0A", so
    /// that no value can end its line early.
    std::string keyval_nl(std::string_view key, int value) const;
    std::string keyval_nl(std::string_view key, double value) const;
    std::string keyval_nl(std::string_view key, std::string_view value) const;
    /// key[index]=value
    std::string keyval_indexed_nl(std::string_view key, int index, std::string_view value) const;
    /// key<number>=value
    std::string keyval_numbered_nl(std::string_view key, int number, std::string_view value) const;

private:
    void writeIonLines(const QuerySectionFields& query, GeneratedLines& lines) const;

    std::string lineEnd_ = "\n";
    std::string sectionDivider_;
    std::string endLine_;
    bool includeIons_ = true;
};

/// "%f" without trailing zeros, keeping one digit after the point: 100 is "100.0", 0.25 "0.25".
std::string dat28Number(double value);

} // namespace kestrix_internal
