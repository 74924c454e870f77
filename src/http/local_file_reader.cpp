#include "http/local_file_reader.hpp"

#include "http/curl_library.hpp"
#include "platform/text.hpp"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <memory>

namespace kestrix_internal {
namespace {

/// A piece grows by this much at a time, so that a length beyond the file costs no more memory
/// than the file. It is also what a read of no particular length hands out.
constexpr std::size_t kBlockSize = 1 << 20;

/// The names by which libcurl takes a file URL's host for this computer.
constexpr std::array<std::string_view, 3> kLocalHosts = {"", "localhost", "127.0.0.1"};

} // namespace

std::optional<std::string> LocalFileReader::pathOf(const std::string& url) {
    const CurlLibrary* const curl = CurlLibrary::get();
    if (!curl)
        return std::nullopt;
    const std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl->url(), curl->urlCleanup);
    if (!parsed || curl->urlSet(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    const auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* text = nullptr;
        const CURLUcode code = curl->urlGet(parsed.get(), which, &text, flags);
        const std::unique_ptr<char, void (*)(void*)> owner(text, curl->freeMemory);
        if (code != CURLUE_OK)
            return code == CURLUE_NO_HOST ? std::optional<std::string>("") : std::nullopt;
        return std::string(viewOf(text));
    };
    const std::optional<std::string> scheme = part(CURLUPART_SCHEME, 0);
    const std::optional<std::string> host = part(CURLUPART_HOST, 0);
    if (!scheme || toLower(*scheme) != "file" || !host ||
        std::ranges::find_if(kLocalHosts, [&](std::string_view local) {
            return equalsIgnoringCase(*host, local);
        }) == kLocalHosts.end())
        return std::nullopt;
    // libcurl refuses a path that is not absolute ("file:./name"), so it must not name a file
    // beside the program's working directory here either.
    std::optional<std::string> path = part(CURLUPART_PATH, CURLU_URLDECODE);
    if (!path || !path->starts_with('/'))
        return std::nullopt;
    return path;
}

LocalFileReader::LocalFileReader(const std::string& path) : file_(File::open(path, O_RDONLY)) {
    if (const auto status = file_ ? file_.status() : std::nullopt)
        isDirectory_ = status->isDirectory;
}

CURLcode LocalFileReader::read(std::string& text, std::size_t length) {
    text.clear();
    if (ended_)
        return CURLE_OK;
    if (!file_) {
        ended_ = true;
        return CURLE_FILE_COULDNT_READ_FILE;
    }
    // libcurl hands out nothing for a directory, and reports no failure.
    if (isDirectory_) {
        ended_ = true;
        return CURLE_OK;
    }
    // A length of 0 asks for what one step of the transfer brings, not for a byte at a time.
    const std::size_t wanted = length == 0 ? kBlockSize : length;
    while (text.size() < wanted) {
        const std::size_t start = text.size();
        const std::size_t block = std::min(wanted - start, kBlockSize);
        text.resize(start + block);
        const std::int64_t count = file_.read(text.data() + start, block);
        if (count < 0) {
            text.clear();
            ended_ = true;
            return CURLE_READ_ERROR;
        }
        text.resize(start + static_cast<std::size_t>(count));
        if (static_cast<std::size_t>(count) < block) {
            ended_ = true;
            break;
        }
    }
    return CURLE_OK;
}

} // namespace kestrix_internal
