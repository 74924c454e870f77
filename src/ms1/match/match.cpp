#include "kestrix/ms1/match.hpp"
#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"

#include <algorithm>
#include <iterator>
#include <string>

namespace zentavo {

namespace {

using Body = zv_ms1quant_match_body;
using Component = zv_ms1quant_match_component;
using ComponentBody = zv_ms1quant_match_component_body;

constexpr const char* kOriginalChargeText = "matchChargeOriginal";
constexpr const char* kAllChargeText = "matchChargeAllCharge";

/// What an empty match reads as.
const Body& emptyBody() {
    static const Body empty;
    return empty;
}

} // namespace

// The body.

Body::zv_ms1quant_match_body(zv_ms1quantitation& owner) : quantitation(&owner) {}

Body::zv_ms1quant_match_body(const Body& source, int charge)
    : quantitation(source.quantitation), dataSourceId(source.dataSourceId),
      firstXicScanId(source.firstXicScanId), lastXicScanId(source.lastXicScanId),
      chargeState(charge), chargeType(zv_ms1quant_match::CHARGETYPE_ALL),
      peptideString(source.peptideString), varMods(source.varMods),
      readableVarMods(source.readableVarMods), conciseVarMods(source.conciseVarMods),
      hits(source.hits) {
    components.reserve(source.components.size());
    for (const Component& from : source.components) {
        ComponentBody copy(from, charge);
        // The partner at the other charge is measured in the same files.
        for (std::size_t i = 0; i < copy.records.size(); ++i)
            copy.records[i].fileIndex = from.getBody().records[i].fileIndex;
        components.emplace_back(copy);
    }
}

bool Body::isAverageProtocol() const {
    return quantitation != nullptr && quantitation->isAverageProtocol();
}

const std::string& Body::markName(const std::string& ratioName) const {
    static const std::string kAverageName;
    return isAverageProtocol() ? kAverageName : ratioName;
}

Component* Body::insertComponent(const ComponentBody& body) {
    if (isAverageProtocol()) {
        components.insert(components.begin(), Component(body));
        return &components.front();
    }
    if (quantitation == nullptr)
        return nullptr;
    const zv_quant_method& method = quantitation->getQuantitationMethod();
    const int count = method.getNumberOfComponents();
    if (count < 1)
        return nullptr;
    auto cursor = components.begin();
    bool known = false;
    for (int i = 0; i < count && !known; ++i) {
        const std::string name = method.getComponentByNumber(i)->getName();
        if (name == body.name)
            known = true;
        else if (cursor != components.end() && cursor->getBody().name == name)
            ++cursor;
    }
    if (!known)
        return nullptr;
    if (cursor != components.end() && cursor->getBody().name == body.name) {
        cursor->getBody().mergeFileIndexes(body, *quantitation->getErrorHandler());
        return &*cursor;
    }
    return &*components.insert(cursor, Component(body));
}

const Component* Body::getComponent(const std::string& name) const {
    return const_cast<Body*>(this)->getComponent(name);
}

Component* Body::getComponent(const std::string& name) {
    if (isAverageProtocol())
        return components.empty() ? nullptr : &components.front();
    const auto found = std::ranges::find_if(
        components, [&](const Component& c) { return c.getBody().name == name; });
    return found == components.end() ? nullptr : &*found;
}

const zv_ms1quant_match_ratio* Body::getPeptideRatio(const std::string& name) const {
    if (isAverageProtocol())
        return peptideRatios.empty() ? nullptr : &peptideRatios.begin()->second;
    const auto found = peptideRatios.find(name);
    return found == peptideRatios.end() ? nullptr : &found->second;
}

bool Body::removeComponent(const std::string& name) {
    return std::erase_if(components, [&](const Component& c) { return c.getBody().name == name; }) >
           0;
}

bool Body::isMatchInferred() const {
    return std::ranges::none_of(components,
                                [](const Component& c) { return c.isComponentIdentified(-1); });
}

bool Body::isHitRatioSet(const HitRatioMarks& marks, const HitRef& hit,
                         const std::string& ratioName) const {
    const auto entry = marks.find(markName(ratioName));
    return entry != marks.end() && entry->second.contains(hit);
}

void Body::setHitRatioSet(HitRatioMarks& marks, const HitRef& hit, const std::string& ratioName) {
    marks[markName(ratioName)].insert(hit);
}

void Body::clearHitRatioSet(HitRatioMarks& marks, const HitRef& hit, const std::string& ratioName) {
    // The maps are public, and clearing leaves the name's entry, empty when it was missing.
    marks[markName(ratioName)].erase(hit);
}

std::string Body::HitKeyString(const HitRef& hit) {
    std::string text = std::to_string(hit.first);
    if (hit.second > 0)
        text += "." + std::to_string(hit.second);
    return text;
}

bool Body::convertHitkey(HitRef& hit, const std::map<HitRef, HitRef>& changed) {
    const auto entry = changed.find(hit);
    if (entry == changed.end())
        return false;
    hit = entry->second;
    return true;
}

const zv_protein* Body::findHit(const HitRef& hit) const {
    if (quantitation == nullptr)
        return nullptr;
    const zv_protein* protein = quantitation->getPeptideSummary().getHit(hit.first, hit.second);
    if (protein == nullptr) {
        quantitation->getErrorHandler()->setError(zv_errs::ERR_KTX_MS1QUANTITATION_HITREF_DROP,
                                                  "(Unknown)", HitKeyString(hit));
    }
    return protein;
}

// The handle.

zv_ms1quant_match::zv_ms1quant_match() : zv_handle(nullptr) {}

zv_ms1quant_match::zv_ms1quant_match(const Body& body) : zv_handle(new Body(body)) {}

zv_ms1quant_match::zv_ms1quant_match(Body* body) : zv_handle(body) {}

zv_ms1quant_match::~zv_ms1quant_match() = default;

const Body* zv_ms1quant_match::getBody() const {
    return static_cast<const Body*>(body());
}

Body* zv_ms1quant_match::getBody() {
    return static_cast<Body*>(body());
}

const Body& zv_ms1quant_match::view() const {
    return isEmpty() ? emptyBody() : *getBody();
}

zv_peptide_quant_key zv_ms1quant_match::getKey() const {
    return isEmpty() ? zv_peptide_quant_key() : zv_peptide_quant_key(getBody()->keyId);
}

void zv_ms1quant_match::setKey(int keyId) {
    if (!isEmpty())
        getBody()->keyId = keyId;
}

int zv_ms1quant_match::getChargeState() const {
    return view().chargeState;
}

zv_ms1quant_match::chargeType zv_ms1quant_match::getChargeType() const {
    return static_cast<chargeType>(view().chargeType);
}

int zv_ms1quant_match::getDataSourceId() const {
    return view().dataSourceId;
}

int zv_ms1quant_match::getFirstXicScanId() const {
    return view().firstXicScanId;
}

int zv_ms1quant_match::getLastXicScanId() const {
    return view().lastXicScanId;
}

void zv_ms1quant_match::setFirstXicScanId(int scanId) {
    if (!isEmpty())
        getBody()->firstXicScanId = scanId;
}

void zv_ms1quant_match::setLastXicScanId(int scanId) {
    if (!isEmpty())
        getBody()->lastXicScanId = scanId;
}

double zv_ms1quant_match::getDisplayIntensity() const {
    return view().displayIntensity;
}

void zv_ms1quant_match::setDisplayIntensity(double intensity) {
    if (!isEmpty())
        getBody()->displayIntensity = intensity;
}

std::string zv_ms1quant_match::getPeptideString() const {
    return view().peptideString;
}

std::string zv_ms1quant_match::getVarMods() const {
    return view().varMods;
}

std::string zv_ms1quant_match::getLabelFreeVarMods() const {
    return view().varMods;
}

std::string zv_ms1quant_match::getReadableLabelFreeVarMods() const {
    return view().readableVarMods;
}

std::string zv_ms1quant_match::getConciseLabelFreeVarMods() const {
    return view().conciseVarMods;
}

zv_ms1quant_charge_state zv_ms1quant_match::getChargeStateData() const {
    return isEmpty() ? zv_ms1quant_charge_state() : getBody()->chargeStateData;
}

void zv_ms1quant_match::setChargeStateData(const zv_ms1quant_charge_state& data) {
    if (!isEmpty())
        getBody()->chargeStateData = data;
}

namespace {

/// Where the matrix getters of an empty match write: a fresh matrix each time.
zv_matrix& scratchMatrix() {
    thread_local zv_matrix scratch;
    scratch = zv_matrix();
    return scratch;
}

} // namespace

zv_matrix& zv_ms1quant_match::getCorrectionMatrix() {
    return isEmpty() ? scratchMatrix() : getBody()->correctionMatrix;
}

const zv_matrix& zv_ms1quant_match::getCorrectionMatrix() const {
    return view().correctionMatrix;
}

zv_matrix& zv_ms1quant_match::getPerfectObservedMatrix() {
    return isEmpty() ? scratchMatrix() : getBody()->perfectObservedMatrix;
}

const zv_matrix& zv_ms1quant_match::getPerfectObservedMatrix() const {
    return view().perfectObservedMatrix;
}

zv_matrix& zv_ms1quant_match::getPredictionMatrix() {
    return isEmpty() ? scratchMatrix() : getBody()->predictionMatrix;
}

const zv_matrix& zv_ms1quant_match::getPredictionMatrix() const {
    return view().predictionMatrix;
}

int zv_ms1quant_match::getNumComponents() const {
    return static_cast<int>(view().components.size());
}

Component zv_ms1quant_match::getComponent(int n) const {
    const auto& components = view().components;
    if (n < 1 || n > static_cast<int>(components.size()))
        return {};
    return components[static_cast<std::size_t>(n - 1)];
}

Component zv_ms1quant_match::getComponent(const std::string& name) const {
    const Component* found = view().getComponent(name);
    return found != nullptr ? *found : Component();
}

bool zv_ms1quant_match::hasComponent(const std::string& name) const {
    return view().getComponent(name) != nullptr;
}

bool zv_ms1quant_match::removeComponent(const std::string& name) {
    return !isEmpty() && getBody()->removeComponent(name);
}

Component* zv_ms1quant_match::addComponent(const Component& component) {
    if (isEmpty() || getBody()->components.empty())
        return nullptr;
    return getBody()->insertComponent(component.getBody());
}

Component* zv_ms1quant_match::addCreatedComponent(const Component& component) {
    if (isEmpty() || getBody()->components.empty())
        return nullptr;
    ComponentBody copy(component.getBody());
    copy.records.front().identification = ComponentBody::kCreated;
    return getBody()->insertComponent(copy);
}

Component* zv_ms1quant_match::addCreatedComponent(const std::string& name) {
    if (isEmpty() || getBody()->components.empty())
        return nullptr;
    ComponentBody copy(getBody()->components.front().getBody());
    copy.name = name;
    copy.records.front().identification = ComponentBody::kCreated;
    return getBody()->insertComponent(copy);
}

Component* zv_ms1quant_match::addCreatedComponent(const zv_peptide& peptide,
                                                  const zv_quant_component& component,
                                                  int fileIndex) {
    if (isEmpty())
        return nullptr;
    return getBody()->insertComponent(
        ComponentBody(component, peptide, ComponentBody::kCreated, fileIndex));
}

Component* zv_ms1quant_match::addIdentifiedComponent(const zv_peptide& peptide,
                                                     const zv_quant_component& component,
                                                     int fileIndex) {
    if (isEmpty())
        return nullptr;
    return getBody()->insertComponent(
        ComponentBody(component, peptide, ComponentBody::kIdentified, fileIndex));
}

bool zv_ms1quant_match::allComponentsIdentified() const {
    return std::ranges::all_of(view().components, [](const Component& c) {
        return std::ranges::all_of(c.getBody().records, [&](const auto& record) {
            return c.isComponentIdentified(record.fileIndex);
        });
    });
}

bool zv_ms1quant_match::hasIdentifiedComponent() const {
    return std::ranges::any_of(view().components, [](const Component& c) {
        return std::ranges::any_of(c.getBody().records, [&](const auto& record) {
            return c.isComponentIdentified(record.fileIndex);
        });
    });
}

int zv_ms1quant_match::getNumPeptideRatios() const {
    return static_cast<int>(view().peptideRatios.size());
}

zv_ms1quant_match_ratio zv_ms1quant_match::getPeptideRatio(int n) const {
    const auto& ratios = view().peptideRatios;
    if (n < 0 || n >= static_cast<int>(ratios.size()))
        return {};
    return ratios.nth(static_cast<std::size_t>(n)).second;
}

zv_ms1quant_match_ratio zv_ms1quant_match::getPeptideRatio(const std::string& name) const {
    const zv_ms1quant_match_ratio* found = view().getPeptideRatio(name);
    return found != nullptr ? *found : zv_ms1quant_match_ratio();
}

bool zv_ms1quant_match::hasPeptideRatio(const std::string& name) const {
    return view().getPeptideRatio(name) != nullptr;
}

void zv_ms1quant_match::setPeptideRatio(const std::string& name,
                                        const zv_ms1quant_match_ratio& ratio) {
    if (!isEmpty())
        getBody()->peptideRatios.insert_or_assign(name, ratio);
}

bool zv_ms1quant_match::addProteinHit(int hit, int member) {
    // Inserting a value makes no node for a hit that the match has already.
    return !isEmpty() && getBody()->hits.insert(Body::HitRef{hit, member}).second;
}

int zv_ms1quant_match::getNumHits() const {
    return static_cast<int>(view().hits.size());
}

const zv_protein* zv_ms1quant_match::getHit(int n) const {
    if (isEmpty() || n < 1 || n > getNumHits())
        return nullptr;
    return getBody()->findHit(getBody()->hits.nth(static_cast<std::size_t>(n - 1)));
}

bool zv_ms1quant_match::isHitRatioExcluded(const std::string& ratioName, int hit,
                                           int member) const {
    return view().isHitRatioSet(view().excluded, {hit, member}, ratioName);
}

bool zv_ms1quant_match::isHitRatioOutlier(const std::string& ratioName, int hit, int member) const {
    return view().isHitRatioSet(view().outliers, {hit, member}, ratioName);
}

bool zv_ms1quant_match::isHitRatioUsedForAverage(const std::string& ratioName, int hit,
                                                 int member) const {
    return view().isHitRatioSet(view().usedForAverage, {hit, member}, ratioName);
}

void zv_ms1quant_match::setHitRatioExcluded(const std::string& ratioName, int hit, int member) {
    if (!isEmpty())
        getBody()->setHitRatioSet(getBody()->excluded, {hit, member}, ratioName);
}

void zv_ms1quant_match::setHitRatioOutlier(const std::string& ratioName, int hit, int member) {
    if (!isEmpty())
        getBody()->setHitRatioSet(getBody()->outliers, {hit, member}, ratioName);
}

void zv_ms1quant_match::clearHitRatioExcluded(const std::string& ratioName, int hit, int member) {
    if (!isEmpty())
        getBody()->clearHitRatioSet(getBody()->excluded, {hit, member}, ratioName);
}

void zv_ms1quant_match::clearHitRatioOutlier(const std::string& ratioName, int hit, int member) {
    if (!isEmpty())
        getBody()->clearHitRatioSet(getBody()->outliers, {hit, member}, ratioName);
}

void zv_ms1quant_match::applyThresholds() {
    if (!isEmpty())
        getBody()->applyThresholds();
}

std::string zv_ms1quant_match::getXmlCode(chargeType type) {
    return type == CHARGETYPE_ORIGINAL ? kOriginalChargeText : kAllChargeText;
}

zv_ms1quant_match::chargeType zv_ms1quant_match::getCodeFromXml(const std::string& text) {
    return text == kOriginalChargeText ? CHARGETYPE_ORIGINAL : CHARGETYPE_ALL;
}

} // namespace zentavo
