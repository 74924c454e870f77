#include "kestrix/results/vxq2dat28.hpp"

#include "kestrix/results/results_database.hpp"
#include "results/database/dat28_stream.hpp"
#include "results/database/database_input_query.hpp"

namespace zentavo {

zv_vxq2dat28::zv_vxq2dat28(zv_vorlexresfile_vxq& resultsFile)
    : impl_(std::make_unique<kestrix_internal::zv_vxq2dat28_impl>(
          getErrorHandler(), resultsFile.sqlite3_connection_ptr(), resultsFile.getNumQueries(0),
          [&resultsFile](int query, kestrix_internal::QuerySectionFields& fields) {
              kestrix_internal::storedQuerySection(resultsFile, query, fields);
          })) {}

zv_vxq2dat28::~zv_vxq2dat28() = default;

std::string zv_vxq2dat28::getNextLine() {
    return impl_->getNextLine();
}

int zv_vxq2dat28::getCurrentLineNumber() const {
    return impl_->getCurrentLineNumber();
}

void zv_vxq2dat28::rewind() {
    impl_->rewind();
    clearAllErrors();
}

void zv_vxq2dat28::includeIndexSection(bool include) {
    impl_->includeIndexSection(include);
}

bool zv_vxq2dat28::isIndexSectionIncluded() const {
    return impl_->isIndexSectionIncluded();
}

void zv_vxq2dat28::includeQuerySectionIonsLines(bool include) {
    impl_->includeQuerySectionIonsLines(include);
}

bool zv_vxq2dat28::isQuerySectionIonsLinesIncluded() const {
    return impl_->isQuerySectionIonsLinesIncluded();
}

bool zv_vxq2dat28::isConversionSupported() const {
    return impl_->isConversionSupported();
}

} // namespace zentavo
