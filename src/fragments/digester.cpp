#include "fragments/digester.hpp"

#include "platform/text.hpp"

#include <algorithm>

namespace kestrix_internal {

namespace {

/// Without a limit, the number of semi-specific peptides could grow as the square of the length.
constexpr int kMaxSemiSpecificLength = 1000;

} // namespace

void Digester::setEnzyme(const zentavo::zv_enzyme& enzyme) {
    enzyme_ = enzyme;
    hasEnzyme_ = true;
}

void Digester::begin(std::string_view protein, int maxMissed) {
    protein_ = protein;
    maxMissed_ = std::min(maxMissed, length());
    running_ = !protein_.empty();
    cutter_ = 0;
    beginPass();
}

void Digester::stop() {
    protein_.clear();
    running_ = growingAtEnd_ = false;
    cutter_ = first_ = last_ = -1;
    maxMissed_ = missed_ = 0;
}

bool Digester::next() {
    while (running_) {
        if (enzyme_.isSemiSpecific() ? nextSemiSpecific() : nextSpecific())
            return true;
        running_ = enzyme_.isIndependent() && ++cutter_ < enzyme_.getNumberOfCutters();
        if (running_)
            beginPass();
    }
    return false;
}

int Digester::countCleavageSites(std::string_view peptide) const {
    int sites = 0;
    for (std::size_t i = 1; i < peptide.size(); ++i)
        sites += cleavesBetween(peptide[i - 1], peptide[i]);
    return sites;
}

bool Digester::cleavesBetween(char before, char after) const {
    if (enzyme_.isIndependent())
        return enzyme_.canCleave(cutter_, before, after);
    for (int cutter = 0; cutter < enzyme_.getNumberOfCutters(); ++cutter) {
        if (enzyme_.canCleave(cutter, before, after))
            return true;
    }
    return false;
}

bool Digester::cleavesAfter(int position) const {
    return position >= 0 && position < length() - 1 &&
           cleavesBetween(protein_[position], protein_[position + 1]);
}

bool Digester::isInitialMethionine(int position) const {
    return position == 0 && asciiUpper(protein_.front()) == 'M';
}

bool Digester::isSpecificStart(int position) const {
    return position == 0 || isSpecificEnd(position - 1);
}

bool Digester::isSpecificEnd(int position) const {
    return position == length() - 1 || isInitialMethionine(position) || cleavesAfter(position);
}

void Digester::beginPass() {
    last_ = -1;
    if (enzyme_.isSemiSpecific()) {
        first_ = missed_ = 0;
        growingAtEnd_ = true;
    } else {
        first_ = -1;
        missed_ = maxMissed_ + 1;
    }
}

/// Peptides come by start, and for each start by length.
bool Digester::nextSpecific() {
    do {
        // Running on past an initial M misses nothing, unless the enzyme does cut there.
        const bool isLoneMethionine = first_ == 0 && isInitialMethionine(last_);
        if (isLoneMethionine || (missed_ < maxMissed_ && last_ < length() - 1)) {
            missed_ += !isInitialMethionine(last_) || cleavesAfter(last_);
            ++last_;
        } else {
            do {
                ++first_;
            } while (first_ < length() && !isSpecificStart(first_));
            last_ = first_;
            missed_ = 0;
        }
        for (; last_ < length() && missed_ <= maxMissed_; ++last_) {
            if (isSpecificEnd(last_))
                return true;
        }
    } while (first_ < length());
    return false;
}

/// At each cut come first the peptides that start there, then those that end there.
bool Digester::nextSemiSpecific() {
    while (true) {
        if (growingAtEnd_) {
            if (lengthenAtEnd())
                return true;
            last_ = first_ - 1;
            missed_ = 0;
            growingAtEnd_ = false;
        }
        if (lengthenAtStart())
            return true;

        do {
            ++last_;
        } while (last_ < length() && !isSpecificEnd(last_));
        if (last_ >= length())
            return false;
        first_ = last_ + 1;
        missed_ = 0;
        growingAtEnd_ = true;
    }
}

bool Digester::lengthenAtEnd() {
    missed_ += last_ >= first_ && cleavesAfter(last_);
    ++last_;
    return missed_ <= maxMissed_ && last_ < length() && last_ - first_ < kMaxSemiSpecificLength;
}

/// Passes over peptides with two specific ends, which `lengthenAtEnd` gives.
bool Digester::lengthenAtStart() {
    do {
        --first_;
        missed_ += first_ < last_ && cleavesAfter(first_);
        if (missed_ > maxMissed_ || first_ < 0 || last_ - first_ >= kMaxSemiSpecificLength)
            return false;
    } while (isSpecificStart(first_));
    return true;
}

} // namespace kestrix_internal
