// Reads the values that belong to the summary as a whole.

#include "summary/cache/cache_keys.hpp"
#include "summary/cache/cdb_cache.hpp"

#include <algorithm>
#include <cmath>

namespace kestrix_internal {

namespace key = cache_key;

namespace {

// Also the room that a caller of getSLScoreStats() must provide, in doubles.
constexpr int kNumLibraryScoreStats = 4;
constexpr int kBitsPerByte = 8;

// The result of the read is ignored: 0.05 is the value for a text without a number, as long as the
// reader leaves its target alone when it fails.
double readProbability(std::string_view text) {
    Exact probability{0.05};
    TokenReader(text).read(probability);
    return probability.value;
}

// The text lists the indices of the bits to set: 2 and 5 set bits[2] and bits[5]. Bits are never
// cleared here, so those set before the call stay set.
void setListedBits(std::string_view text, std::vector<bool>& bits) {
    TokenReader reader(text);
    for (int bit = 0; reader.read(bit);) {
        // The vector keeps the size the caller gave it, so an index outside it is skipped and the
        // reading goes on with the next one.
        if (bit >= 0 && bit < std::ssize(bits))
            bits[bit] = true;
    }
}

// Stops at the first token that does not read as an integer and keeps the numbers before it; an
// empty text gives an empty vector.
std::vector<int> readIntegers(std::string_view text) {
    std::vector<int> numbers;
    TokenReader reader(text);
    for (int number = 0; reader.read(number);)
        numbers.push_back(number);
    return numbers;
}

} // namespace

std::string zv_peptidesumcdb::getBugsFixed() const {
    return getValueFromKey(key::kBugsFixed);
}

// Other readers choose the layout they expect by this, such as getPercolatorScores() for its flag
// column, so it has to be asked before their values are parsed.
bool zv_peptidesumcdb::hasFix(BUGFIX_NUM fix) const {
    return listsFix(valueOf(key::kBugsFixed), fix);
}

bool zv_peptidesumcdb::isNucleicAcid() const {
    return getIntFromKey(key::kNucleicAcid) == 1;
}

void zv_peptidesumcdb::getAvePepIdentThresh(int& average, int& averageSL) const {
    average = getIntFromKey(key::kAverageThreshold);
    averageSL = getIntFromKey(key::kAverageLibraryThreshold);
}

double zv_peptidesumcdb::getTargetFdrMinProbability() const {
    return readProbability(valueOf(key::kTargetFdrMinProbability));
}

double zv_peptidesumcdb::getErrTolMinProbability() const {
    return readProbability(valueOf(key::kErrTolMinProbability));
}

// Both vectors must have their full size before the call, since indices past the end are dropped.
void zv_peptidesumcdb::getQueryHasSignificant1stPass(std::vector<bool>& target,
                                                     std::vector<bool>& decoy) const {
    setListedBits(valueOf(key::kSignificantTargets), target);
    setListedBits(valueOf(key::kSignificantDecoys), decoy);
}

// A code is stored as two bytes in two separate values: low byte 0x05 and high byte 0x01 give
// 0x0105, or 261. The bytes are ORed in, so `active` must come sized and zeroed. `inactive` is
// left as it was if its low bytes are not stored.
void zv_peptidesumcdb::getSrcRankAndSection(std::vector<unsigned short>& active,
                                            std::vector<unsigned short>& inactive) const {
    addSourceRankBytes(valueOf(key::kShownSourceRanks.lowBytes), 0, "active section", active);
    // High bytes are optional. Without the test for an empty value, their absence would be
    // reported as an error for too few source ranks.
    if (const auto high = valueOf(key::kShownSourceRanks.highBytes); !high.empty())
        addSourceRankBytes(high, kBitsPerByte, "active section extension", active);

    const std::string low = valueOf(key::kCounterpartSourceRanks.lowBytes);
    if (low.empty())
        return;
    // The length of `active` is what the inactive section is checked against. Elements added here
    // are zero, but those already present keep their bits.
    inactive.resize(active.size());
    addSourceRankBytes(low, 0, "inactive section", inactive);
    if (const auto high = valueOf(key::kCounterpartSourceRanks.highBytes); !high.empty())
        addSourceRankBytes(high, kBitsPerByte, "inactive section extension", inactive);
}

// Adds one byte to each code, at bit `shift`, and leaves the other bits alone, so the low and high
// bytes can be added by separate calls.
void zv_peptidesumcdb::addSourceRankBytes(std::string_view bytes, int shift, const char* section,
                                          std::vector<unsigned short>& codes) const {
    const std::size_t count = std::min(bytes.size(), codes.size());
    // The cast to unsigned char comes before the shift: where char is signed, a byte of 0x80 would
    // otherwise widen to 0xFF80 and set the high byte too.
    for (std::size_t i = 0; i < count; ++i)
        codes[i] |= static_cast<unsigned short>(static_cast<unsigned char>(bytes[i]) << shift);
    // Three bytes for five codes fill the first three and report an error; eight bytes for five
    // codes fill all five, and the surplus is ignored without one.
    if (count != codes.size())
        resfile_.setError(zv_errs::ERR_INVALID_CDB_FILE, getIndexFileName(),
                          textOf("Expected ", codes.size(), " source ranks in ", section,
                                 ", but only got ", count, '.'));
}

// The count is stored under a key of its own and is not derived from the text.
int zv_peptidesumcdb::getUnassigned(std::string& text) const {
    text = valueOf(key::kUnassigned);
    return getIntFromKey(key::kUnassignedCount);
}

void zv_peptidesumcdb::getIonsScoreHistograms(std::vector<int>& topMatch, std::vector<int>& top10,
                                              std::vector<int>& topMatchSL,
                                              std::vector<int>& top10SL) const {
    topMatch = readIntegers(valueOf(key::kHistogramTopMatch));
    top10 = readIntegers(valueOf(key::kHistogramTopTen));
    topMatchSL = readIntegers(valueOf(key::kHistogramTopMatchLibrary));
    top10SL = readIntegers(valueOf(key::kHistogramTopTenLibrary));
}

// A null `stats` reads nothing. If a value cannot be read, the entries from there on keep what the
// caller had in them.
void zv_peptidesumcdb::getSLScoreStats(double* stats) const {
    const std::string stored = valueOf(key::kLibraryScoreStats);
    TokenReader reader(stored);
    Exact statistic{};
    for (int i = 0; stats && i < kNumLibraryScoreStats && reader.read(statistic); ++i)
        stats[i] = statistic.value;
}

std::string zv_peptidesumcdb::getQueryList(int flag) const {
    return getValueFromKey(textOf(key::kQueryList, flag));
}

bool zv_peptidesumcdb::getEmPAICleavage(int& minimum, int& maximum) const {
    // The spaces make this match a whole entry, not part of a longer one. When it is missing, both
    // outputs are left untouched.
    if (!contains(valueOf(key::kBugsFixed), " 11235a "))
        return false;
    minimum = getIntFromKey(key::kEmPaiMinLength);
    maximum = getIntFromKey(key::kEmPaiMaxLength);
    return true;
}

// Target and decoy counts

void zv_peptidesumcdb::readHitCounts(std::string_view suffix, int& aboveIdentity,
                                     int& decoyAboveIdentity, int& aboveHomology,
                                     int& decoyAboveHomology) const {
    // Each key is a prefix for the kind of count followed by the suffix for the set of matches or
    // sequences counted.
    aboveIdentity = getIntFromKey(concat(key::kAboveIdentity, suffix));
    decoyAboveIdentity = getIntFromKey(concat(key::kDecoyAboveIdentity, suffix));
    aboveHomology = getIntFromKey(concat(key::kAboveHomology, suffix));
    decoyAboveHomology = getIntFromKey(concat(key::kDecoyAboveHomology, suffix));
}

bool zv_peptidesumcdb::getHitCounts(double& oneInXprobRnd, int& numAboveIdentity,
                                    int& numDecoyAboveIdentity, int& numAboveHomology,
                                    int& numDecoyAboveHomology) const {
    // Cleared first, so that a return of false leaves zeros and not the caller's old values.
    oneInXprobRnd = 0;
    numAboveIdentity = numDecoyAboveIdentity = numAboveHomology = numDecoyAboveHomology = 0;
    // Older writers stored "inf" for a probability of 0, which is not the level they counted at.
    const std::string level = valueOf(key::kCountsOneInX);
    if (level.empty() || !std::isfinite(toDouble(level)))
        return false;
    oneInXprobRnd = toDouble(level);
    // The counts belong to the level just read, so they are filled in only once that level has
    // been accepted.
    readHitCounts(key::kPsmFasta, numAboveIdentity, numDecoyAboveIdentity, numAboveHomology,
                  numDecoyAboveHomology);
    return true;
}

// This getter and those below differ only in the suffix. They do not look at the stored level, so
// only getHitCounts() tells whether there is a usable one.
void zv_peptidesumcdb::getHitCountsSeqFasta(int& identity, int& decoyIdentity, int& homology,
                                            int& decoyHomology) const {
    readHitCounts(key::kSeqFasta, identity, decoyIdentity, homology, decoyHomology);
}

void zv_peptidesumcdb::getHitCountsPsmSL(int& identity, int& decoyIdentity, int& homology,
                                         int& decoyHomology) const {
    readHitCounts(key::kPsmLibrary, identity, decoyIdentity, homology, decoyHomology);
}

void zv_peptidesumcdb::getHitCountsPsmBoth(int& identity, int& decoyIdentity, int& homology,
                                           int& decoyHomology) const {
    readHitCounts(key::kPsmBoth, identity, decoyIdentity, homology, decoyHomology);
}

void zv_peptidesumcdb::getHitCountsSeqSL(int& identity, int& decoyIdentity, int& homology,
                                         int& decoyHomology) const {
    readHitCounts(key::kSeqLibrary, identity, decoyIdentity, homology, decoyHomology);
}

// Read from its own stored counts, not added up from those of getHitCountsSeqFasta() and
// getHitCountsSeqSL().
void zv_peptidesumcdb::getHitCountsSeqBoth(int& identity, int& decoyIdentity, int& homology,
                                           int& decoyHomology) const {
    readHitCounts(key::kSeqBoth, identity, decoyIdentity, homology, decoyHomology);
}

void zv_peptidesumcdb::getHitCountsPsmEt1st(int& identity, int& decoyIdentity, int& homology,
                                            int& decoyHomology) const {
    readHitCounts(key::kPsmFirstPass, identity, decoyIdentity, homology, decoyHomology);
}

void zv_peptidesumcdb::getHitCountsPsmEt2nd(int& identity, int& decoyIdentity, int& homology,
                                            int& decoyHomology) const {
    readHitCounts(key::kPsmSecondPass, identity, decoyIdentity, homology, decoyHomology);
}

void zv_peptidesumcdb::getHitCountsSeqEt1st(int& identity, int& decoyIdentity, int& homology,
                                            int& decoyHomology) const {
    readHitCounts(key::kSeqFirstPass, identity, decoyIdentity, homology, decoyHomology);
}

// All four outputs are int references, so the compiler cannot catch a swapped pair: the order must
// stay identity, its decoys, homology, its decoys, as in readHitCounts().
void zv_peptidesumcdb::getHitCountsSeqEt2nd(int& identity, int& decoyIdentity, int& homology,
                                            int& decoyHomology) const {
    readHitCounts(key::kSeqSecondPass, identity, decoyIdentity, homology, decoyHomology);
}

} // namespace kestrix_internal
