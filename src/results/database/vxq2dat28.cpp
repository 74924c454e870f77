#include "kestrix/results/vxq2dat28.hpp"

#include "kestrix/results/results_database.hpp"
#include "results/database/dat28_stream.hpp"
#include "results/database/database_input_query.hpp"
#include "results/database/database_state.hpp"

namespace zentavo {
namespace {

using kestrix_internal::zv_sqlpp11_connection;

/// The query rows of one section read on the converter's own connection. Its failures are
/// recorded where those of the file's connection are, and stop that one too, which is where the
/// converter looks for them.
class SectionReading {
public:
    SectionReading(const zv_vorlexresfile_vxq& file, zv_sqlpp11_connection& reader)
        : own_(file.sqlite3_connection()), reader_(reader), errors_(own_.errorList()),
          rows_(file, reader) {
        reader_.setErrorCode(own_.errorCode());
        reader_.addErrorList(errors_);
    }
    ~SectionReading() {
        reader_.removeErrorList(errors_);
        if (!reader_.ok())
            own_.stopAfterFailureOf(reader_);
    }
    SectionReading(const SectionReading&) = delete;
    SectionReading& operator=(const SectionReading&) = delete;

private:
    zv_sqlpp11_connection& own_;
    zv_sqlpp11_connection& reader_;
    zv_errs* errors_;
    kestrix_internal::QueryRowsConnection rows_;
};

kestrix_internal::zv_vxq2dat28_impl::InputQueries
sectionsOf(const zv_vorlexresfile_vxq& resultsFile) {
    // The rows are read on a connection of the converter's own, which one thread uses at a time,
    // so that SQLite does not lock for each value; a file that cannot be opened a second time is
    // read on its own connection.
    std::shared_ptr<zv_sqlpp11_connection> reader =
        kestrix_internal::openSingleThreadReader(resultsFile);
    if (!reader) {
        return [&resultsFile](int query, kestrix_internal::QuerySectionFields& fields) {
            kestrix_internal::storedQuerySection(resultsFile, query, fields);
        };
    }
    return [&resultsFile, reader](int query, kestrix_internal::QuerySectionFields& fields) {
        const SectionReading reading(resultsFile, *reader);
        kestrix_internal::storedQuerySection(resultsFile, query, fields);
    };
}

} // namespace

zv_vxq2dat28::zv_vxq2dat28(zv_vorlexresfile_vxq& resultsFile)
    : impl_(std::make_unique<kestrix_internal::zv_vxq2dat28_impl>(
          getErrorHandler(), resultsFile.sqlite3_connection_ptr(), resultsFile.getNumQueries(0),
          sectionsOf(resultsFile))) {}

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
