/*
 * Holds the settings and data shared by quantitation results: the method, the keys of each
 * protein, normalisation bases, and the header and raw file fields. The minimum peptide number is
 * kept both here and inside the method, so the code that changes one writes the other too. Most
 * setters do nothing once the object is invalid, and the getters then return neutral values.
 * Copies take over the values but not the progress object, which is created on demand.
 */
#include "kestrix/quantitation/quantitation.hpp"

#include "kestrix/quant_config/outliers.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/quant_config/quality.hpp"
#include "kestrix/system/progress_info.hpp"

#include <algorithm>

namespace zentavo {

namespace {
constexpr int kFewestPeptides = 1;
constexpr double kNoBase = 1.0;
} // namespace

zv_quantitation::zv_quantitation() = default;

zv_quantitation::zv_quantitation(const zv_quantitation& other)
    : zv_errors(other), method_(other.method_), rawFileFields_(other.rawFileFields_),
      headerFields_(other.headerFields_), proteinKeys_(other.proteinKeys_),
      minNumPeptides_(other.minNumPeptides_), normalisationBases_(other.normalisationBases_) {}

zv_quantitation& zv_quantitation::operator=(const zv_quantitation& other) {
    // Without this check, self-assignment would count up the key version and discard the progress
    // object for no change.
    if (this == &other)
        return *this;
    zv_errors::operator=(other);
    method_ = other.method_;
    rawFileFields_ = other.rawFileFields_;
    headerFields_ = other.headerFields_;
    proteinKeys_ = other.proteinKeys_;
    // Counted up rather than copied, so a version noted before the assignment no longer matches
    // the replaced keys.
    ++proteinKeysVersion_;
    minNumPeptides_ = other.minNumPeptides_;
    normalisationBases_ = other.normalisationBases_;
    // The progress object belongs to the operations of this object, not to its values.
    progress_.reset();
    return *this;
}

zv_quantitation::~zv_quantitation() = default;

void zv_quantitation::setMinNumPeptides(int minNumPeptides) {
    if (!isValid())
        return;
    // Values below 1 are raised to 1, so 0 and -3 both store 1.
    minNumPeptides_ = std::max(minNumPeptides, kFewestPeptides);
    method_.setMinNumPeptides(minNumPeptides_);
}

double zv_quantitation::getPeptideRatioNormalisationBase(const std::string& ratioName) const {
    if (!isValid())
        return kNoBase;
    // Asking for an unknown name also stores it with a base of 1.0, so this const method can add
    // an entry to the map.
    return normalisationBases_.try_emplace(ratioName, kNoBase).first->second;
}

void zv_quantitation::setPeptideRatioNormalisationBase(const std::string& ratioName, double base) {
    if (!isValid())
        return;
    // A base of 0 is never stored: a new name gets 1.0 instead, and a known name keeps the base it
    // has.
    const auto [entry, isNew] =
        normalisationBases_.try_emplace(ratioName, base == 0 ? kNoBase : base);
    if (!isNew && base != 0)
        entry->second = base;
}

void zv_quantitation::removePeptideRatioNormalisationBase(const std::string& ratioName) {
    if (isValid())
        normalisationBases_.erase(ratioName);
}

void zv_quantitation::removePeptideRatioNormalisationBases() {
    if (isValid())
        normalisationBases_.clear();
}

zv_peptide_quant_key_vector zv_quantitation::getPeptideQuantKeys(const std::string& accession,
                                                                 int db) const {
    if (!isValid())
        return {};
    const auto protein = proteinKeys_.find({accession, db});
    if (protein == proteinKeys_.end())
        return {};
    return zv_peptide_quant_key_vector(
        std::vector<zv_peptide_quant_key>(protein->second.begin(), protein->second.end()));
}

void zv_quantitation::addHeaderField(const std::string& name, const std::string& value) {
    // The first value given for a name stays; a later one is ignored until the fields are cleared.
    headerFields_.try_emplace(name, value);
}

void zv_quantitation::clearHeaderFields() {
    headerFields_.clear();
}

void zv_quantitation::addRawFileField(unsigned int fileNumber, const std::string& name,
                                      const std::string& value) {
    // Raw files count from 1; there is no file 0 to describe.
    if (fileNumber == 0)
        return;
    // Grows to fit the highest file number seen. Describing file 3 first makes three entries,
    // those for files 1 and 2 empty, and the fields go to index 2.
    if (rawFileFields_.size() < fileNumber)
        rawFileFields_.resize(fileNumber);
    rawFileFields_[fileNumber - 1].try_emplace(name, value);
}

void zv_quantitation::clearRawFileFields() {
    rawFileFields_.clear();
}

const zv_progress_info& zv_quantitation::getProgressInfo() const {
    // Created on the first request. The reference returned ends with this object or with the next
    // assignment to it, which resets the pointer.
    if (!progress_)
        progress_ = std::make_unique<zv_progress_info>();
    return *progress_;
}

int zv_quantitation::countDistinctPeptides(const zv_peptide_quant_key_vector& keys) const {
    return countDistinctPeptides(keys.toVector());
}

int zv_quantitation::countDistinctPeptides(const std::vector<zv_peptide_quant_key>& keys) const {
    // Counts the keys as given, so a key listed twice counts twice.
    return static_cast<int>(keys.size());
}

bool zv_quantitation::initialiseBaseSettings(const zv_quant_method& method,
                                             const zv_quant_method& settings) {
    // Must come first, because the steps below write their settings into this copy and would
    // otherwise be overwritten.
    method_ = method;
    // A method without a protocol gets an explicit null one.
    if (!method_.haveProtocol()) {
        zv_quant_protocol none;
        none.setNull();
        method_.setProtocol(&none);
    }
    const std::string ratioType = settings.getProteinRatioType();
    // `ratioType` is a named local so that the pointer from c_str stays valid during the call; a
    // null pointer stands for no type given.
    setProteinRatioType(settings.haveProteinRatioType() ? ratioType.c_str() : nullptr);
    if (isValid()) {
        // A missing number or one below 1 falls back to 1, the same floor that setMinNumPeptides
        // applies.
        const bool given = settings.haveMinNumPeptides() && settings.getMinNumPeptides() >= 1;
        minNumPeptides_ = given ? settings.getMinNumPeptides() : kFewestPeptides;
        method_.setMinNumPeptides(minNumPeptides_);
    }
    setQuantOutliers(settings.getOutliers());
    if (const auto* quality = settings.getQuality())
        method_.setQuality(quality);
    return true;
}

} // namespace zentavo
