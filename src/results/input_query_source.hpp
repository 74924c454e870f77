#pragma once

#include <array>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix_internal {

/// One attribute of a spectrum, with a value for each raw file that it was summed from.
struct IndexedValues {
    /// The index of the value that names no file.
    static constexpr int kNoIndex = -1;

    /// An empty value is left out.
    void add(int index, std::string_view value);
    /// The first value with that index; empty if there is none.
    std::string at(int index) const;

    std::vector<int> indexes;
    std::vector<std::string> values;
    /// Why the stored lists could not be read; their getters throw it.
    std::exception_ptr failure;
};

/// All of a query but its peaks, as `zv_inputquery` documents it. Texts keep their escapes.
struct QueryAttributes {
    std::string title;
    std::string charge;
    int index = 0;
    int numValues = 0;
    double minMass = 0;
    double maxMass = 0;
    double minIntensity = 0;
    double maxIntensity = 0;
    double ionMobility = 0;
    std::map<int, std::string> sequences;
    std::map<int, std::string> compositions;
    std::map<int, std::string> tags;
    double tolerance = 0;
    std::string toleranceUnit;
    std::string instrument;
    /// Whether `instrument` is stored with escapes; results databases store it plain.
    bool instrumentEscaped = true;
    std::string rules;
    bool hasInternals = false;
    double minInternalMass = 0;
    double maxInternalMass = 0;
    std::string localModifications;
    IndexedValues scans;
    IndexedValues rawScans;
    IndexedValues retentionTimes;
    std::string rawFile;
    std::string locus;
};

struct PeakList {
    /// "mass:intensity,mass:intensity"; empty where the format's peakListText() gives the text.
    std::string text;
    std::vector<std::pair<double, double>> peaks;
    /// Such as "2+". There may be fewer than peaks.
    std::vector<std::string> charges;
    /// The text with a charge after each peak, where the format gives it its own way (and not
    /// through peakListText()).
    std::optional<std::string> textWithCharges;
};

using PeakLists = std::array<PeakList, 3>;

/// What stands behind a `zv_inputquery`. Each format of results file supplies the two readers,
/// which run once, on first use by any thread.
class zv_inputquerybase {
public:
    explicit zv_inputquerybase(int query) : query_(query) {}
    virtual ~zv_inputquerybase() = default;

    int queryNumber() const { return query_; }

    const QueryAttributes& attributes() const {
        std::call_once(attributesRead_, [this] { attributes_ = readAttributes(); });
        return attributes_;
    }

    /// Numbered from 1; empty for a number that no list has.
    const PeakList& peakList(int number) const;

    /// The text of peak list `number`, with a charge after each peak if `withCharges` and the
    /// list has charges. Made from peakList() unless a format keeps the text apart, so that it
    /// need not read the peaks.
    virtual std::string peakListText(int number, bool withCharges) const;

private:
    virtual QueryAttributes readAttributes() const = 0;
    virtual PeakLists readPeakLists() const = 0;

    int query_;
    mutable std::once_flag attributesRead_;
    mutable QueryAttributes attributes_;
    mutable std::once_flag peakListsRead_;
    mutable PeakLists peakLists_;
};

/// A query of a file that could not be read.
class zv_inputquery_nil final : public zv_inputquerybase {
public:
    zv_inputquery_nil() : zv_inputquerybase(0) {}

private:
    QueryAttributes readAttributes() const override { return {}; }
    PeakLists readPeakLists() const override { return {}; }
};

} // namespace kestrix_internal
