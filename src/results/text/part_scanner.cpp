/*
 * Splits a results file into its parts in one pass, as a state machine fed line by line.
 * scanParts() cuts each block into lines and gives them to PartScanner::take(), which first looks
 * for a signature, then follows separators and titles, and calls the visitor as parts begin, go on
 * and end. Decisions that need the next line are held over in the state, so they also work across
 * blocks. finish() settles what is still open at the end of the file and must come last.
 */
#include "results/text/part_scanner.hpp"

#include <bitset>

namespace kestrix_internal {
namespace {

constexpr std::string_view kBoundaryPrefix = "--";
constexpr std::string_view kPartHeaderPrefix = "Content-Type:";

/// Follows the envelope line by line. Only the line after a boundary can name a part, so a title
/// or an embedded file may hold any text.
class PartScanner {
public:
    explicit PartScanner(PartVisitor& visitor) : visitor_(visitor) {}

    bool foundSignature() const { return state_ != State::BeforeSignature; }

    // `line` must not be empty, as its first character is read. The order of the steps matters: a
    // doubtful boundary is settled first, so that this line can be taken as a title, and a pending
    // part begins before the line is dispatched. A separator right after a title thus begins and
    // ends the part at the same offset, which makes it empty.
    void take(std::string_view line, std::int64_t offset) {
        if (doubtfulBoundary_)
            settleDoubtfulBoundary(line.starts_with(kPartHeaderPrefix));
        if (state_ == State::AfterTitle)
            beginPart(offset);

        if (state_ == State::BeforeSignature)
            takeSignature(line);
        else if (line.front() == separatorStart_ && isSeparator(line))
            takeSeparator(line, offset);
        else if (state_ == State::InPart)
            visitor_.bodyLine(line, offset);
        else if (state_ == State::AfterBoundary)
            takeTitle(line);
    }

    ScanResult finish(std::int64_t fileSize) {
        if (doubtfulBoundary_)
            settleDoubtfulBoundary(true);
        ScanResult result;
        if (!foundSignature())
            return result;
        result.envelope = envelope_;
        // The last separator must be a closing one, and no part may have begun or been named
        // since.
        const bool closed =
            sawClosingBoundary_ && state_ != State::InPart && state_ != State::AfterTitle;
        result.cutShort = envelope_ == Envelope::Mime && !closed;
        // Nothing closes a bracketed file, so a title at its very end is that of an empty part.
        if (state_ == State::AfterTitle && envelope_ == Envelope::Bracketed)
            beginPart(fileSize);
        if (state_ == State::AfterTitle)
            result.partWithoutEnd = part_;
        endPart(fileSize);
        return result;
    }

private:
    enum class State { BeforeSignature, OutsideParts, AfterBoundary, AfterTitle, InPart };

    // The signature may stand anywhere in the line. MIME is the default envelope, so only a
    // bracketed file has to change the fields.
    void takeSignature(std::string_view line) {
        if (contains(line, kMimeSignature)) {
            state_ = State::OutsideParts;
        } else if (contains(line, kBracketedSignature)) {
            state_ = State::OutsideParts;
            envelope_ = Envelope::Bracketed;
            separatorStart_ = '[';
        }
    }

    bool isSeparator(std::string_view line) const {
        return envelope_ == Envelope::Bracketed || line.starts_with(kBoundaryPrefix);
    }

    void takeSeparator(std::string_view line, std::int64_t offset) {
        if (envelope_ == Envelope::Bracketed) {
            // Any line that starts with '[' ends the part here, whether or not it names a known
            // one.
            endPart(offset);
            takeTitle(line);
            return;
        }
        // The prefix is cut off first, so that a bare "--" does not count as closing, while
        // "--abc--" does.
        sawClosingBoundary_ = trimRight(line).substr(kBoundaryPrefix.size()).ends_with("--");
        // In embedded XML this may be just the end of a comment. The next line will tell.
        if (state_ == State::InPart && bodyOf(part_.section) == Body::Text)
            doubtfulBoundary_ = offset;
        else
            takeBoundary(offset);
    }

    void settleDoubtfulBoundary(bool isBoundary) {
        if (isBoundary)
            takeBoundary(*doubtfulBoundary_);
        doubtfulBoundary_.reset();
    }

    void takeBoundary(std::int64_t offset) {
        endPart(offset);
        state_ = State::AfterBoundary;
    }

    void takeTitle(std::string_view line) {
        // Set first, so that after an unknown title or a repeated section all lines are ignored
        // until the next separator. Queries are exempt from the check for repeats.
        state_ = State::OutsideParts;
        const auto title = findTitle(line, envelope_);
        if (!title || (!title->part.isQuery() && seen_[title->part.section]))
            return;
        seen_[title->part.section] = true;
        part_ = title->part;
        title_ = title->text;
        state_ = State::AfterTitle;
    }

    void beginPart(std::int64_t offset) {
        visitor_.partBegins(part_, title_, offset);
        state_ = State::InPart;
    }

    // Leaves the state alone; a caller that goes on scanning must set the next one, or the part
    // would be ended twice.
    void endPart(std::int64_t offset) {
        if (state_ == State::InPart)
            visitor_.partEnds(offset);
    }

    PartVisitor& visitor_;
    State state_ = State::BeforeSignature;
    Envelope envelope_ = Envelope::Mime;
    char separatorStart_ = kBoundaryPrefix.front();
    PartId part_;
    // A copy, because the part begins only with the next line, which may be in another block, when
    // views into this one no longer hold.
    std::string title_;
    std::bitset<TextFile::SEC_NUMSECTIONS> seen_;
    std::optional<std::int64_t> doubtfulBoundary_;
    bool sawClosingBoundary_ = false;
};

} // namespace

ScanResult scanParts(const SourceFile& file, std::int64_t signatureLimit, PartVisitor& visitor) {
    PartScanner scanner(visitor);
    const auto scanBlock = [&](std::string_view block, std::int64_t blockOffset) {
        TextLines rest(block);
        for (auto line = rest.next(); !line.empty(); line = rest.next()) {
            const std::int64_t offset = blockOffset + (line.data() - block.data());
            if (!scanner.foundSignature() && offset >= signatureLimit)
                return false;
            scanner.take(line, offset);
        }
        return visitor.blockDone(block, blockOffset);
    };
    if (!file.forEachBlock({0, file.size()}, scanBlock)) {
        ScanResult failure;
        failure.readFailed = true;
        return failure;
    }
    return scanner.finish(file.size());
}

} // namespace kestrix_internal
