// Setting the calculator up, and digestion.

#include "kestrix/fragments/mass_calculator.hpp"

#include "fragments/calculator_state.hpp"
#include "kestrix/chemistry/enzyme_file.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/summary/vorlex_results.hpp"
#include "platform/text.hpp"
#include "quant_config/schema_location.hpp"
#include "xml/namespaces.hpp"

#include <cstring>

namespace zentavo {

using namespace kestrix_internal;

namespace {

// Uses the first enzyme, number 0, and ignores further ones. If the file yields none, the digester
// is left as it was and no error is recorded here.
void loadEnzyme(const zv_vorlexresfilebase& file, const char* enzymeFileName, Digester& digester) {
    zv_enzymefile enzymes;
    if (file.getEnzyme(&enzymes, enzymeFileName) && enzymes.getNumberOfEnzymes() > 0)
        digester.setEnzyme(*enzymes.getEnzymeByNumber(0));
}

} // namespace

zv_aahelper::zv_aahelper() : state_(std::make_unique<CalculatorState>()) {}

// Delegating to the default constructor makes sure that state_ exists before the enzyme and the
// chemistry are loaded into it. The null stands where the constructor below passes its results
// summary.
zv_aahelper::zv_aahelper(const zv_vorlexresfilebase& resfile, const char* enzymeFileName,
                         const char* quantSchemaFileName, const char* unimodSchemaFileName)
    : zv_aahelper() {
    loadEnzyme(resfile, enzymeFileName, state_->digester);
    state_->chemistry.load(resfile, nullptr, {quantSchemaFileName, unimodSchemaFileName},
                           *getLog());
}

zv_aahelper::zv_aahelper(const zv_vorlexresults& results, const char* enzymeFileName,
                         const char* quantSchemaFileName, const char* unimodSchemaFileName)
    : zv_aahelper() {
    loadEnzyme(results.getResfile(), enzymeFileName, state_->digester);
    state_->chemistry.load(results.getResfile(), &results,
                           {quantSchemaFileName, unimodSchemaFileName}, *getLog());
}

// The copy allocates a state of its own, so two helpers never share one.
zv_aahelper::zv_aahelper(const zv_aahelper& src)
    : zv_errors(src), state_(std::make_unique<CalculatorState>(*src.state_)) {}

zv_aahelper& zv_aahelper::operator=(const zv_aahelper& src) {
    copyFrom(&src);
    return *this;
}

zv_aahelper::~zv_aahelper() = default;

void zv_aahelper::copyFrom(const zv_aahelper* src) {
    // Null and self are ignored, which also makes assigning an object to itself do nothing.
    if (src == nullptr || src == this)
        return;
    zv_errors::copyFrom(src);
    *state_ = *src->state_;
}

// Replacing the digester drops its enzyme together with an iteration that is under way.
void zv_aahelper::defaultValues() {
    state_->chemistry.reset();
    state_->digester = {};
}

const char* zv_aahelper::getDefaultQuantSchemas() {
    // The text is pairs of namespace and path, separated by spaces. It is static so that the
    // returned pointer stays valid after the call; it is built once, on the first call.
    static const std::string schemas = concat(
        schemaNamespace(kQuantitationSchema2), "  ", defaultSchemaPath(kQuantitationSchema2), ' ',
        schemaNamespace(kQuantitationSchema1), ' ', defaultSchemaPath(kQuantitationSchema1));
    return schemas.c_str();
}

const char* zv_aahelper::getDefaultUnimodSchema() {
    static const std::string schema = concat(kUnimodNamespace, ' ', defaultSchemaPath("unimod_2"));
    return schema.c_str();
}

void zv_aahelper::setMasses(const zv_masses* masses) {
    if (masses != nullptr)
        state_->chemistry.setMasses(*masses);
}

// The caller does not own the result and must not delete it.
const zv_masses* zv_aahelper::getMasses() const {
    return &state_->chemistry.masses();
}

void zv_aahelper::setEnzyme(const zv_enzyme* enzyme) {
    if (enzyme != nullptr)
        state_->digester.setEnzyme(*enzyme);
}

const zv_enzyme* zv_aahelper::getEnzyme() const {
    return &state_->digester.enzyme();
}

// Either list goes to the chemistry unchecked here, together with this object's own log for
// errors.
void zv_aahelper::setAvailableModifications(const zv_modvector* fixedMods,
                                            const zv_modvector* varMods) {
    state_->chemistry.setModifications(fixedMods, varMods, *getLog());
}

zv_modvector zv_aahelper::getFixedMods() const {
    return state_->chemistry.fixedRecords();
}

zv_modvector zv_aahelper::getVarMods() const {
    return state_->chemistry.variableRecords();
}

void zv_aahelper::startIteratePeptides(const char* sequence, int length, int maxMissed) {
    // Without an enzyme the earlier iteration is stopped too, so that getNextPeptide() does not
    // carry on with the previous sequence.
    if (!state_->digester.hasEnzyme()) {
        getLog()->setError(zv_errs::ERR_KTX_NO_ENZYME_SET);
        stopIteratePeptides();
        return;
    }
    // The length is an upper limit: "MKR" with a length of 10 gives 3 residues, because strnlen()
    // stops at the terminator. A null sequence or a length below 1 gives an empty sequence.
    const std::size_t residues = sequence != nullptr && length > 0 ? strnlen(sequence, length) : 0;
    state_->digester.begin(viewOf(sequence, residues), maxMissed);
}

bool zv_aahelper::getNextPeptide() {
    return state_->digester.next();
}

// The digester counts from 0 and callers count from 1, both ends included. A peptide with first()
// 4 and last() 6 is reported as 5 to 7, which are the positions that calcPeptideMZ() and
// createPeptide() expect.
int zv_aahelper::getPepStart() const {
    return state_->digester.first() + 1;
}

int zv_aahelper::getPepEnd() const {
    return state_->digester.last() + 1;
}

int zv_aahelper::getMissed() const {
    return state_->digester.missed();
}

void zv_aahelper::stopIteratePeptides() {
    state_->digester.stop();
}

} // namespace zentavo
