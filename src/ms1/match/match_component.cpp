#include "kestrix/ms1/match_component.hpp"
#include "kestrix/logging/error_list.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/summary/peptide.hpp"
#include "ms1/match/mz_conversion.hpp"

#include <iterator>
#include <utility>

namespace zentavo {

using Body = zv_ms1quant_match_component_body;
using kestrix_internal::calcMzFromRelMass;

Body::zv_ms1quant_match_component_body() : records(1) {}

Body::zv_ms1quant_match_component_body(const zv_quant_component& component,
                                       const zv_peptide& peptide, int identification, int fileIndex)
    : name(component.getName()), relativeMass(peptide.getMrCalc(zv_peptide::PSM_COMPLETE)),
      mz(calcMzFromRelMass(relativeMass, peptide.getCharge())),
      varMods(peptide.getVarModsStr(zv_peptide::PSM_COMPLETE)),
      summedMods(peptide.getSummedModsStr(zv_peptide::PSM_COMPLETE)), records(1) {
    records.front().identification = identification;
    records.front().fileIndex = fileIndex;
}

Body::zv_ms1quant_match_component_body(const zv_ms1quant_match_component& source, int charge)
    : name(source.getBody().name), relativeMass(source.getBody().relativeMass),
      mz(calcMzFromRelMass(relativeMass, charge)), varMods(source.getBody().varMods),
      summedMods(source.getBody().summedMods) {
    const auto& sourceRecords = source.getBody().records;
    records.reserve(sourceRecords.size());
    for (const FileRecord& from : sourceRecords) {
        FileRecord& to = records.emplace_back();
        to.identification = kCreated;
        // A chromatogram of its own, so that the other charge's peak can be set apart.
        to.xic.copyFrom(&from.xic);
        to.ranges = from.ranges;
    }
}

// A component has one record a data file, so a scan is quick; and it never goes stale when a
// reader changes a record's file index.
std::uint64_t Body::getIdxFromFileIndex(int fileIndex) const {
    for (std::uint64_t i = 0; i < records.size(); ++i) {
        if (records[i].fileIndex == fileIndex)
            return i;
    }
    return 0;
}

Body::FileRecord& Body::record(int fileIndex) {
    return records[getIdxFromFileIndex(fileIndex)];
}

const Body::FileRecord& Body::record(int fileIndex) const {
    return records[getIdxFromFileIndex(fileIndex)];
}

void Body::recalcMoverz(int charge) {
    mz = calcMzFromRelMass(relativeMass, charge);
}

bool Body::mergeFileIndexes(const Body& other, zv_errs& log) {
    if (other.name != name || other.varMods != varMods || other.mz != mz) {
        log.logMessage(zv_log::LOGMSG_QUANT_MERGE_COMPONENT_INCONSIST, __FILE__, __LINE__,
                       other.name, name, other.varMods, varMods, other.mz, mz);
    }
    for (const FileRecord& candidate : other.records) {
        const int fileIndex = candidate.fileIndex;
        const bool isNew =
            getIdxFromFileIndex(fileIndex) == 0 && records.front().fileIndex != fileIndex;
        if (isNew) {
            records.push_back(candidate);
            log.logMessage(zv_log::LOGMSG_QUANT_MERGE_COMPONENT_SUCCESS, __FILE__, __LINE__,
                           fileIndex, name, varMods, mz);
        } else {
            log.logMessage(zv_log::LOGMSG_QUANT_MERGE_COMPONENT_DUPE_FI, __FILE__, __LINE__,
                           fileIndex, name, varMods, mz);
        }
    }
    return true;
}

// The handle.

zv_ms1quant_match_component::zv_ms1quant_match_component() : zv_handle(new Body) {}

zv_ms1quant_match_component::zv_ms1quant_match_component(const Body& body)
    : zv_handle(new Body(body)) {}

zv_ms1quant_match_component::~zv_ms1quant_match_component() = default;

const Body& zv_ms1quant_match_component::getBody() const {
    return static_cast<const Body&>(*body());
}

Body& zv_ms1quant_match_component::getBody() {
    return static_cast<Body&>(*body());
}

std::string zv_ms1quant_match_component::getComponent() const {
    return getBody().name;
}

double zv_ms1quant_match_component::getRelativeMass() const {
    return getBody().relativeMass;
}

double zv_ms1quant_match_component::getMoverz() const {
    return getBody().mz;
}

std::string zv_ms1quant_match_component::getVarModsStr() const {
    return getBody().varMods;
}

std::string zv_ms1quant_match_component::getSummedModsStr() const {
    return getBody().summedMods;
}

int zv_ms1quant_match_component::getNumFileIndexesMatched() const {
    return static_cast<int>(getBody().records.size());
}

int zv_ms1quant_match_component::getFileIndex(int position) const {
    const auto& records = getBody().records;
    if (position >= 0 && position < static_cast<int>(records.size()))
        return records[static_cast<std::size_t>(position)].fileIndex;
    return records.front().fileIndex;
}

std::uint64_t zv_ms1quant_match_component::getIdxFromFileIndex(int fileIndex) const {
    return getBody().getIdxFromFileIndex(fileIndex);
}

bool zv_ms1quant_match_component::isComponentIdentified(int fileIndex) const {
    return getBody().record(fileIndex).identification == Body::kIdentified;
}

bool zv_ms1quant_match_component::hasAbsoluteValue(int fileIndex) const {
    return getBody().record(fileIndex).hasAbsoluteValue;
}

bool zv_ms1quant_match_component::hasMatchedRho(int fileIndex) const {
    return getBody().record(fileIndex).hasMatchedRho;
}

bool zv_ms1quant_match_component::hasMatchedFraction(int fileIndex) const {
    return getBody().record(fileIndex).hasMatchedFraction;
}

double zv_ms1quant_match_component::getAbsoluteValue(int fileIndex) const {
    return getBody().record(fileIndex).absoluteValue;
}

double zv_ms1quant_match_component::getMatchedRho(int fileIndex) const {
    return getBody().record(fileIndex).matchedRho;
}

double zv_ms1quant_match_component::getMatchedFraction(int fileIndex) const {
    return getBody().record(fileIndex).matchedFraction;
}

void zv_ms1quant_match_component::setAbsoluteValue(int fileIndex, double value) {
    Body::FileRecord& record = getBody().record(fileIndex);
    record.absoluteValue = value;
    record.hasAbsoluteValue = true;
}

void zv_ms1quant_match_component::setAbsoluteValue(double value) {
    Body::FileRecord& record = getBody().records.front();
    record.absoluteValue = value;
    record.hasAbsoluteValue = true;
}

void zv_ms1quant_match_component::setMatchedRho(int fileIndex, double value) {
    Body::FileRecord& record = getBody().record(fileIndex);
    record.matchedRho = value;
    record.hasMatchedRho = true;
}

void zv_ms1quant_match_component::setMatchedFraction(int fileIndex, double value) {
    Body::FileRecord& record = getBody().record(fileIndex);
    record.matchedFraction = value;
    record.hasMatchedFraction = true;
}

int zv_ms1quant_match_component::getNumPeptides(int fileIndex) const {
    return static_cast<int>(getBody().record(fileIndex).peptides.size());
}

bool zv_ms1quant_match_component::getPeptideKey(int fileIndex, int n, int& query, int& rank) const {
    query = rank = -1;
    const auto& peptides = getBody().record(fileIndex).peptides;
    if (n < 1 || n > static_cast<int>(peptides.size()))
        return false;
    return peptides.nth(static_cast<std::size_t>(n - 1)).getQueryAndRank(query, rank);
}

bool zv_ms1quant_match_component::getPeptideKey(int n, int& query, int& rank) const {
    return getPeptideKey(-1, n, query, rank);
}

void zv_ms1quant_match_component::removePeptide(int fileIndex, int query, int rank) {
    Body::FileRecord& record = getBody().record(fileIndex);
    record.peptides.erase(zv_peptide_quant_key(query, rank));
    if (record.peptides.empty())
        record.identification = Body::kCreated;
}

int zv_ms1quant_match_component::getNumRanges(int fileIndex) const {
    return static_cast<int>(getBody().record(fileIndex).ranges.size());
}

zv_ms1quant_match_range zv_ms1quant_match_component::getRange(int fileIndex, int n) const {
    const auto& ranges = getBody().record(fileIndex).ranges;
    if (n < 1 || n > static_cast<int>(ranges.size()))
        return {};
    return ranges[static_cast<std::size_t>(n - 1)];
}

zv_ms1quant_match_range zv_ms1quant_match_component::getRange(int n) const {
    const auto& ranges = getBody().records.front().ranges;
    if (n < 1 || n > static_cast<int>(ranges.size()))
        return {};
    return ranges[static_cast<std::size_t>(n - 1)];
}

void zv_ms1quant_match_component::setRanges(int fileIndex,
                                            std::vector<zv_ms1quant_match_range> ranges) {
    getBody().record(fileIndex).ranges = std::move(ranges);
}

void zv_ms1quant_match_component::setRanges(std::vector<zv_ms1quant_match_range> ranges) {
    getBody().records.front().ranges = std::move(ranges);
}

zv_xic zv_ms1quant_match_component::getXic(int fileIndex) const {
    return getBody().record(fileIndex).xic;
}

zv_xic* zv_ms1quant_match_component::getXicPtr(int fileIndex) {
    return &getBody().record(fileIndex).xic;
}

} // namespace zentavo
