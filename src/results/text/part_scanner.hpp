#pragma once

#include "results/text/format.hpp"
#include "results/text/source_file.hpp"

#include <cstdint>
#include <string_view>

namespace kestrix_internal {

/// Receives the parts of a file in order. Offsets are those of the file, and views last until
/// blockDone() returns. A part with an unknown name and a repeated section are passed over.
class PartVisitor {
public:
    /// The body starts at `offset`, the first line after the title that is not blank.
    virtual void partBegins(PartId part, std::string_view title, std::int64_t offset) = 0;
    /// A line of the body that is not blank, without its line end.
    virtual void bodyLine(std::string_view line, std::int64_t offset) = 0;
    /// `offset` is that of the line that ends the part, or the end of the file.
    virtual void partEnds(std::int64_t offset) = 0;
    /// All lines of `block` have been handed over. Returns whether to go on.
    virtual bool blockDone(std::string_view block, std::int64_t offset) = 0;

protected:
    ~PartVisitor() = default;
};

struct ScanResult {
    bool readFailed = false;
    /// Nothing if the file bears neither signature.
    std::optional<Envelope> envelope;
    /// The closing boundary of a MIME file is missing.
    bool cutShort = false;
    /// A part whose title is the last line of a MIME file.
    std::optional<PartId> partWithoutEnd;
};

/// Finds the parts in one pass. The signature must start within `signatureLimit` bytes; whatever
/// precedes it is ignored.
ScanResult scanParts(const SourceFile& file, std::int64_t signatureLimit, PartVisitor& visitor);

} // namespace kestrix_internal
