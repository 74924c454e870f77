#include "kestrix/http/helper_progress.hpp"

#include "system/transfer_progress.hpp"

namespace zentavo {

using Tracker = kestrix_internal::zv_http_helper_progress_impl;

zv_http_helper_progress::zv_http_helper_progress() : tracker_(std::make_unique<Tracker>()) {}

zv_http_helper_progress::zv_http_helper_progress(zv_http_helper_progress& parent,
                                                 double baseProportion, std::uint64_t byteOffset,
                                                 double span)
    : tracker_(std::make_unique<Tracker>(*parent.tracker_, baseProportion, byteOffset, span)) {}

zv_http_helper_progress::zv_http_helper_progress(const zv_http_helper_progress& other)
    : tracker_(std::make_unique<Tracker>(*other.tracker_)) {}

zv_http_helper_progress::zv_http_helper_progress(Tracker* tracker) : tracker_(tracker) {}

zv_http_helper_progress::~zv_http_helper_progress() = default;

zv_http_helper_progress& zv_http_helper_progress::operator=(const zv_http_helper_progress& other) {
    copyFrom(&other);
    return *this;
}

// The tracker stays in place, because children point at it.
void zv_http_helper_progress::copyFrom(const zv_http_helper_progress* other) {
    if (other)
        tracker_->copyFrom(other->tracker_.get());
}

std::uint64_t zv_http_helper_progress::getCurrentBytes() const {
    return tracker_->getCurrentBytes();
}

std::uint64_t zv_http_helper_progress::getTotalBytes() const {
    return tracker_->getTotalBytes();
}

double zv_http_helper_progress::getProportion() const {
    return tracker_->getProportion();
}

bool zv_http_helper_progress::hasParent() const {
    return tracker_->hasParent();
}

bool zv_http_helper_progress::isStarted() const {
    return tracker_->isStarted();
}

bool zv_http_helper_progress::isComplete() const {
    return tracker_->isComplete();
}

void zv_http_helper_progress::setAbort() {
    tracker_->setAbort();
}

bool zv_http_helper_progress::isAbortSet() const {
    return tracker_->isAbortSet();
}

} // namespace zentavo
