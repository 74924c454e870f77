/*
 * Packs two marks of each displayed match into one digit, in display order, and sets them again
 * from such a text. The text names no queries or ranks, so both directions must see the same
 * matches in the same order.
 */
#include "summary/records/protein_marks.hpp"

#include "summary/records/protein_state.hpp"

namespace kestrix_internal {

using zentavo::zv_protein;

namespace {

constexpr std::string_view kDigits = "0123";
constexpr int kBold = 1;
constexpr int kCheckbox = 2;

} // namespace

std::string marksToText(const zv_protein& protein) {
    std::string text;
    ProteinState::of(protein).forEachDisplayed([&](const PEPINFO& entry) {
        // A bold match with a check box gives 1 | 2 = 3, one with only the box 2.
        text += kDigits[entry.isBold * kBold | entry.showCheckbox * kCheckbox];
    });
    return text;
}

bool setMarksFromText(zv_protein& protein, std::string_view text) {
    ProteinState& state = ProteinState::of(protein);
    if (std::ssize(text) != state.display.size() ||
        text.find_first_not_of(kDigits) != std::string_view::npos)
        return false;
    for (int n = 1; const char digit : text) {
        const int marks = digit - '0';
        PEPINFO& entry = *state.displayed(n++);
        entry.isBold = marks & kBold;
        entry.showCheckbox = marks & kCheckbox;
    }
    return true;
}

} // namespace kestrix_internal
