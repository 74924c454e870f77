#pragma once

#include "results/database/dat28_generator.hpp"
#include "results/input_query_source.hpp"

namespace zentavo {
class zv_vorlexresfile_vxq;
}

namespace kestrix_internal {

/// One query of a results database, read through the query caches of its file.
class zv_inputquery_vxq final : public zv_inputquerybase {
public:
    /// `file` must outlive the object.
    zv_inputquery_vxq(const zentavo::zv_vorlexresfile_vxq& file, int query)
        : zv_inputquerybase(query), file_(&file) {}

private:
    QueryAttributes readAttributes() const override;
    PeakLists readPeakLists() const override;
    /// Straight from the stored columns, without reading the peaks.
    std::string peakListText(int number, bool withCharges) const override;

    const zentavo::zv_vorlexresfile_vxq* file_;
};

/// The peaks of one stored list: pairs "mass:intensity" separated by one character each, from
/// `start`. A number without a mass before it is a mass with intensity 0.
PeakList parsePeakList(const std::string& text, const std::string& charges, std::size_t start);

/// The fields of the section of one query of a results database, taken straight from the
/// calling thread's query cache; the same as `querySectionFields` of its input query gives.
/// Throws where the stored scans or retention times have indexes that are not numbers.
QuerySectionFields storedQuerySection(const zentavo::zv_vorlexresfile_vxq& file, int query);
/// The same into `fields`, whatever they held before; their buffers are used again.
void storedQuerySection(const zentavo::zv_vorlexresfile_vxq& file, int query,
                        QuerySectionFields& fields);

} // namespace kestrix_internal
