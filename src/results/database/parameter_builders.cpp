// The search parameters of a results database. Until they are read from its tables, a results
// database has the parameters of a file that could not be read, and no repeat-search text.

#include "kestrix/results/results_database.hpp"
#include "results/search_params_record.hpp"

namespace zentavo {

std::shared_ptr<kestrix_internal::zv_searchparamsbase>
zv_vorlexresfile_vxq::buildSearchParamsImpl() const {
    return std::make_shared<kestrix_internal::zv_searchparams_nil>();
}

std::string zv_vorlexresfile_vxq::getRepeatSearchString(int query, bool) const {
    checkQuery(query, "getRepeatSearchString");
    return {};
}

} // namespace zentavo
