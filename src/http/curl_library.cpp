#include "http/curl_library.hpp"

#include "platform/text.hpp"

#include <dlfcn.h>

#include <optional>

namespace kestrix_internal {
namespace {

struct Loaded {
    std::optional<CurlLibrary> library;
    std::string failure;
};

/// Finds `name` in `handle` as a pointer of the type of `function`; false if it is missing.
template <typename Function>
bool bind(void* handle, const char* name, Function& function, std::string& failure) {
    void* const address = ::dlsym(handle, name);
    if (!address) {
        failure = concat("libcurl lacks ", name);
        return false;
    }
    function = reinterpret_cast<Function>(address);
    return true;
}

Loaded load() {
    Loaded loaded;
    // Never closed: libcurl and the TLS library keep handlers that run when the process exits.
    void* const handle = ::dlopen(KESTRIX_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* const reason = ::dlerror();
        loaded.failure = reason ? reason : concat("Cannot load ", KESTRIX_CURL_SONAME);
        return loaded;
    }
    CurlLibrary library;
    std::string& failure = loaded.failure;
    const bool complete =
        bind(handle, "curl_global_init", library.globalInit, failure) &&
        bind(handle, "curl_global_cleanup", library.globalCleanup, failure) &&
        bind(handle, "curl_easy_init", library.easyInit, failure) &&
        bind(handle, "curl_easy_cleanup", library.easyCleanup, failure) &&
        bind(handle, "curl_easy_setopt", library.easySetopt, failure) &&
        bind(handle, "curl_easy_getinfo", library.easyGetinfo, failure) &&
        bind(handle, "curl_easy_strerror", library.easyStrerror, failure) &&
        bind(handle, "curl_multi_init", library.multiInit, failure) &&
        bind(handle, "curl_multi_cleanup", library.multiCleanup, failure) &&
        bind(handle, "curl_multi_add_handle", library.multiAddHandle, failure) &&
        bind(handle, "curl_multi_remove_handle", library.multiRemoveHandle, failure) &&
        bind(handle, "curl_multi_perform", library.multiPerform, failure) &&
        bind(handle, "curl_multi_info_read", library.multiInfoRead, failure) &&
        bind(handle, "curl_multi_poll", library.multiPoll, failure) &&
        bind(handle, "curl_multi_strerror", library.multiStrerror, failure) &&
        bind(handle, "curl_slist_append", library.slistAppend, failure) &&
        bind(handle, "curl_slist_free_all", library.slistFreeAll, failure) &&
        bind(handle, "curl_url", library.url, failure) &&
        bind(handle, "curl_url_cleanup", library.urlCleanup, failure) &&
        bind(handle, "curl_url_set", library.urlSet, failure) &&
        bind(handle, "curl_url_get", library.urlGet, failure) &&
        bind(handle, "curl_free", library.freeMemory, failure);
    library.tlsInit =
        reinterpret_cast<decltype(library.tlsInit)>(::dlsym(handle, "OPENSSL_init_crypto"));
    if (complete)
        loaded.library = library;
    return loaded;
}

const Loaded& loaded() {
    // Never destroyed: a static object's destructor may still send a request while the process
    // ends, after the objects built since it are gone.
    static const Loaded& once = *new Loaded(load());
    return once;
}

} // namespace

const CurlLibrary* CurlLibrary::get() {
    const Loaded& once = loaded();
    return once.library ? &*once.library : nullptr;
}

std::string CurlLibrary::loadFailure() {
    return loaded().failure;
}

std::string curlErrorText(CURLcode code) {
    const CurlLibrary* const curl = CurlLibrary::get();
    return curl ? std::string(curl->easyStrerror(code)) : CurlLibrary::loadFailure();
}

} // namespace kestrix_internal
