#pragma once

#include "kestrix/ms1/time_align.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix_internal {

/// The attributes of one element of a "timeAlignment" document, whichever way it is read. A
/// required attribute that is absent or unreadable is recorded and read as 0 or empty.
class TimeAlignAttributes {
public:
    virtual ~TimeAlignAttributes() = default;
    virtual std::int32_t getInt(const char* name) = 0;
    /// From the bit-exact "_b" twin when there is one, else from the decimal text.
    virtual double getDouble(const char* name) = 0;
    /// Optional, false when absent.
    virtual bool getOptionalBool(const char* name) = 0;
    virtual std::string getText(const char* name) = 0;
};

/// Fills an alignment from the elements of a "timeAlignment" document in their order: the
/// steps that the document reader and the event reader share.
///
/// Raw-file numbers, bins and grid points outside the tables are recorded and their element
/// skipped; a bin size, a number of raw files or limits that cannot be right are recorded and
/// refuse the rest of the document.
class TimeAlignXmlFiller {
public:
    explicit TimeAlignXmlFiller(zentavo::zv_ms1quant_time_align_body& body);

    /// Reads "parameters" and makes the lists that the later elements fill.
    void parameters(TimeAlignAttributes& attributes);
    /// Reads a "rawfile"; true when its index was in range.
    bool rawfile(TimeAlignAttributes& attributes);
    /// Gives the raw files the fractions read so far.
    void setUpFractions();
    void limits(TimeAlignAttributes& attributes);
    void evaluation(TimeAlignAttributes& attributes);
    /// Shapes the tables, and puts back the average widths that shaping clears.
    void allocateArrays();
    /// Reads the raw file and bin of a "shifts" element; its children count only when true.
    bool beginShifts(TimeAlignAttributes& attributes);
    /// A "shift" child, or a "shiftFrom" when `fromConsensus`.
    void shift(TimeAlignAttributes& attributes, bool fromConsensus);
    void featureWidth(TimeAlignAttributes& attributes);

    std::int32_t numRawFiles() const { return body_.numRawFiles; }
    bool fractionsSetUp() const { return fractionsSetUp_; }
    bool allocated() const { return allocated_; }
    /// Whether the document declared what cannot be loaded; nothing is read after that.
    bool refused() const { return refused_; }

private:
    void recordRawFile(std::int32_t index);

    zentavo::zv_ms1quant_time_align_body& body_;
    std::vector<std::int32_t> fractions_;
    std::vector<double> averageWidths_;
    bool fractionsSetUp_ = false;
    bool allocated_ = false;
    bool refused_ = false;
    bool inShifts_ = false;
    std::size_t rawFile_ = 0;
    std::size_t binIndex_ = 0;
    std::int32_t bin_ = 0;
};

} // namespace kestrix_internal
