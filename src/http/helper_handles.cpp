#include "kestrix/http/helper_handles.hpp"

#include "http/curl_transfer.hpp"
#include "http/exchange.hpp"

#include <cerrno>

namespace zentavo {

using namespace kestrix_internal;

bool zv_http_helper_handles::closeHandles() {
    return body_ && body_->isOpen() && closeTransfer(*body_, *getErrorHandler());
}

bool zv_http_helper_handles::getRequestData(bool& more, std::string& data) {
    if (!body_)
        return false;
    data.clear();
    if (!body_->isOpen())
        return false;

    const CurlTransfer::Outcome outcome = body_->read(data);
    if (outcome == CurlTransfer::kReady || outcome == CurlTransfer::kEnded) {
        more = outcome == CurlTransfer::kReady;
        return true;
    }
    const TransferFailure failure = body_->failure(outcome);
    if (outcome != CurlTransfer::kTimedOut) {
        recordFailure(*getErrorHandler(),
                      body_->hasDriverFailed() ? zv_errs::ERR_KTX_HTTP_QUERYDATAFAILED
                                               : zv_errs::ERR_KTX_HTTP_READDATAFAILED,
                      failure);
    }
    errno = failure.errorNumber;
    return false;
}

void zv_http_helper_handles::discardWaitingData() {
    // Bounded, so that a server that never pauses cannot keep the caller here.
    constexpr int kMaxBlocks = 256;
    if (!body_ || !body_->isOpen())
        return;
    for (int block = 0; block < kMaxBlocks; ++block) {
        body_->step();
        if (body_->takeReceived().empty())
            break;
    }
}

} // namespace zentavo
