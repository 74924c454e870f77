#include "summary/records/protein_marks.hpp"

#include "platform/text.hpp"
#include "summary/records/protein_state.hpp"

namespace kestrix_internal {

using zentavo::zv_protein;

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr int kBold = 1;
constexpr int kCheckbox = 2;
constexpr int kBestDuplicate = 4;
constexpr int kBestDuplicateNoErrTol = 8;

bool isBest(const DuplicateState& state) {
    return state.kind == zv_protein::DUPE_HighestScoringDuplicate;
}

} // namespace

std::string marksToText(const zv_protein& protein) {
    std::string text;
    ProteinState::of(protein).forEachDisplayed([&](const PEPINFO& entry) {
        text += kHexDigits[entry.isBold * kBold | entry.showCheckbox * kCheckbox |
                           isBest(entry.duplicate) * kBestDuplicate |
                           isBest(entry.duplicateNoErrTol) * kBestDuplicateNoErrTol];
    });
    return text;
}

bool setMarksFromText(zv_protein& protein, std::string_view text) {
    ProteinState& state = ProteinState::of(protein);
    if (std::ssize(text) != state.display.size() ||
        text.find_first_not_of(kHexDigits) != std::string_view::npos)
        return false;
    for (int n = 1; const char digit : text) {
        const int marks = hexDigitValue(digit);
        PEPINFO& entry = *state.displayed(n++);
        entry.isBold = marks & kBold;
        entry.showCheckbox = marks & kCheckbox;
        if (marks & kBestDuplicate)
            entry.duplicate.kind = zv_protein::DUPE_HighestScoringDuplicate;
        if (marks & kBestDuplicateNoErrTol)
            entry.duplicateNoErrTol.kind = zv_protein::DUPE_HighestScoringDuplicate;
    }
    return true;
}

} // namespace kestrix_internal
