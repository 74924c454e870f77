#pragma once

#include "kestrix/chemistry/enzyme.hpp"

#include <string>
#include <string_view>

namespace kestrix_internal {

/// Walks through the peptides that an enzyme makes of a protein, without building a list.
///
/// Positions count from 0, and a peptide includes both of its ends.
class Digester {
public:
    /// Takes effect at once, also in the middle of a digest.
    void setEnzyme(const zentavo::zv_enzyme& enzyme);
    const zentavo::zv_enzyme& enzyme() const { return enzyme_; }
    bool hasEnzyme() const { return hasEnzyme_; }

    void begin(std::string_view protein, int maxMissed);
    bool next();
    void stop();

    int first() const { return first_; }
    int last() const { return last_; }
    int missed() const { return missed_; }

    /// The places inside `peptide` where the enzyme cuts.
    int countCleavageSites(std::string_view peptide) const;

private:
    int length() const { return static_cast<int>(protein_.size()); }
    bool cleavesBetween(char before, char after) const;
    bool cleavesAfter(int position) const;
    bool isInitialMethionine(int position) const;
    bool isSpecificStart(int position) const;
    bool isSpecificEnd(int position) const;

    void beginPass();
    bool nextSpecific();
    bool nextSemiSpecific();
    bool lengthenAtEnd();
    bool lengthenAtStart();

    zentavo::zv_enzyme enzyme_;
    bool hasEnzyme_ = false;

    std::string protein_;
    int maxMissed_ = 0;
    bool running_ = false;
    int cutter_ = -1; ///< an independent enzyme makes one pass for each
    int first_ = -1;
    int last_ = -1;
    int missed_ = 0;
    bool growingAtEnd_ = false; ///< which end of a semi-specific peptide is the loose one
};

} // namespace kestrix_internal
