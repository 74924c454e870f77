#include "http/http_fixture.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

/// Set, this program's loader cannot find libcurl, as on a machine where it is not installed.
std::atomic<bool> isLibcurlHidden = false;

constexpr const char* kAbsentLibrary = "libkestrix-test-absent.so.0";
/// What the loader says of it.
constexpr const char* kLoaderWords =
    "libkestrix-test-absent\\.so\\.0: cannot open shared object file";

} // namespace

// Takes the place of the loader's own for the whole test program, so that what a program without
// libcurl is told can be seen; every other library is loaded as usual.
extern "C" void* dlopen(const char* file, int mode) {
    using Open = void* (*)(const char*, int);
    static const auto open = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "dlopen"));
    if (isLibcurlHidden && file && std::string_view(file) == KESTRIX_CURL_SONAME)
        return open(kAbsentLibrary, mode);
    return open(file, mode);
}

namespace kestrix_test {
namespace {

using namespace zentavo;

// Each runs in a process of its own, as libcurl is looked for only once in a process.
class WithoutLibcurl : public testing::Test {
protected:
    WithoutLibcurl() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(WithoutLibcurl, ARequestFailsAndQuotesTheLoader) {
    EXPECT_EXIT(
        {
            isLibcurlHidden = true;
            LoopbackServer server;
            server.on("", HttpReply{.body = "up"});
            zv_http_helper http(server.url(), directSettings());
            std::string reply;
            const bool got = http.httpGetString("a", reply);
            std::fputs(http.getLastErrorString().c_str(), stderr);
            std::exit(!got && http.getLastError() == zv_errs::ERR_KTX_HTTP_OPENSESSIONFAILED ? 0
                                                                                             : 1);
        },
        testing::ExitedWithCode(0), kLoaderWords);
}

TEST_F(WithoutLibcurl, AReadOfAnotherSchemeFailsAndQuotesTheLoader) {
    EXPECT_EXIT(
        {
            isLibcurlHidden = true;
            const TemporaryDirectory directory;
            directory.write("some file", "content");
            zv_http_helper files("file://" + directory.path(), directSettings());
            std::string text = "untouched";
            const bool read =
                files.httpBufferedOpen("some file") && files.httpBufferedGetString(text, 10);
            std::fputs(files.getLastErrorString().c_str(), stderr);
            std::exit(!read && files.getLastError() == zv_errs::ERR_KTX_HTTP_ERROR ? 0 : 1);
        },
        testing::ExitedWithCode(0), kLoaderWords);
}

} // namespace
} // namespace kestrix_test
