// The members of classes of earlier modules that take the Options section.

#include "kestrix/http/connection_settings.hpp"
#include "kestrix/server_config/options.hpp"
#include "kestrix/system/file_utilities.hpp"

namespace zentavo {

void zv_connection_settings::getProxySettings(const zv_vorlexoptions& options) {
    const int known = proxyTypeStringToEnum(options.getProxyType());
    const PROXY_TYPE type = known >= 0 ? static_cast<PROXY_TYPE>(known) : PROXY_TYPE_AUTO;

    if (type == PROXY_TYPE_SPECIFY || type == PROXY_TYPE_AUTO) {
        setProxyServer(options.getProxyServer());
        if (!options.getProxyUsername().empty()) {
            setProxyUsername(options.getProxyUsername());
            if (!options.getProxyPassword().empty())
                setProxyPassword(options.getProxyPassword());
        }
    }
    setProxyServerType(type); // after the server, whose setter changes the type
    setUseHTTPProxyForFTP(options.isUseHTTPProxyForFTP());
    setUseHTTPProxyForHTTPS(options.isUseHTTPProxyForHTTPS());
}

zv_fileutilities::err_sar zv_fileutilities::setAccessRights(const char* path, bool, bool,
                                                            bool isFileSystem,
                                                            const zv_vorlexoptions& options,
                                                            bool onlyIfChanged) {
    return grantAccess(path, isFileSystem, {options.getNTIUserGroup(), options.getNTMonitorGroup()},
                       onlyIfChanged);
}

} // namespace zentavo
