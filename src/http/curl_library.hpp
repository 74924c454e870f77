#pragma once

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <string>

namespace kestrix_internal {

/// The functions of libcurl that transfers call, from the library loaded the first time that one
/// of them is asked for rather than whenever a program starts. Most programs never speak to a
/// server, and loading libcurl and the TLS library that it brings cost each of them time and
/// memory before main.
///
/// The library stays loaded until the process ends. Safe to call from several threads.
struct CurlLibrary {
    decltype(&curl_global_init) globalInit;
    decltype(&curl_global_cleanup) globalCleanup;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_multi_init) multiInit;
    decltype(&curl_multi_cleanup) multiCleanup;
    decltype(&curl_multi_add_handle) multiAddHandle;
    decltype(&curl_multi_remove_handle) multiRemoveHandle;
    decltype(&curl_multi_perform) multiPerform;
    decltype(&curl_multi_info_read) multiInfoRead;
    decltype(&curl_multi_poll) multiPoll;
    decltype(&curl_multi_strerror) multiStrerror;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) urlCleanup;
    decltype(&curl_url_set) urlSet;
    decltype(&curl_url_get) urlGet;
    decltype(&curl_free) freeMemory;
    /// The TLS library's own set-up, where libcurl brought OpenSSL; null otherwise.
    decltype(&OPENSSL_init_crypto) tlsInit = nullptr;

    /// The library, loaded on the first call; null if it or one of its functions cannot be
    /// found, which loadFailure() then explains.
    static const CurlLibrary* get();
    /// Why get() gives null: the loader's own words. Empty while it does not.
    static std::string loadFailure();
};

/// libcurl's text for `code`, or why libcurl cannot be loaded.
std::string curlErrorText(CURLcode code);

} // namespace kestrix_internal
