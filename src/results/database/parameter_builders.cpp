// The search parameters and repeat-search texts of a results database.

#include "kestrix/results/results_database.hpp"
#include "results/database/database_search_params.hpp"
#include "results/database/repeat_search.hpp"

namespace zentavo {

std::shared_ptr<kestrix_internal::zv_searchparamsbase>
zv_vorlexresfile_vxq::buildSearchParamsImpl() const {
    return std::make_shared<kestrix_internal::zv_searchparams_vxq>(*this, sqlite3_connection());
}

std::string zv_vorlexresfile_vxq::getRepeatSearchString(int query, bool withPeakLists) const {
    return kestrix_internal::databaseRepeatSearchString(*this, query, withPeakLists);
}

} // namespace zentavo
