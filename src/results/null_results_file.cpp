#include "results/null_results_file.hpp"

#include "kestrix/results/input_query.hpp"
#include "results/input_query_source.hpp"
#include "results/search_params_record.hpp"

namespace kestrix_internal {

zv_vorlexresfile_nil::zv_vorlexresfile_nil(const char* fileName, int keepAliveInterval,
                                           const char* keepAliveText, unsigned int flags,
                                           const char* cacheDirectory,
                                           const char* XMLschemaFilePath,
                                           zentavo::zv_progress_info* progress)
    : zv_vorlexresfilebase(fileName, keepAliveInterval, keepAliveText, flags, cacheDirectory,
                           XMLschemaFilePath, progress) {
    setError(zentavo::zv_errs::ERR_INVALID_RESFILE);
}

zentavo::zv_inputquery zv_vorlexresfile_nil::getInputQuery(int) const {
    return zentavo::zv_inputquery(*this, 0);
}

std::shared_ptr<zv_inputquerybase> zv_vorlexresfile_nil::buildInputQueryImpl(int) const {
    return std::make_shared<zv_inputquery_nil>();
}

std::shared_ptr<zv_searchparamsbase> zv_vorlexresfile_nil::buildSearchParamsImpl() const {
    return std::make_shared<zv_searchparams_nil>();
}

} // namespace kestrix_internal
