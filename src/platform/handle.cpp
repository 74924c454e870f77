#include "kestrix/platform/handle.hpp"

#include <utility>

namespace zentavo {

zv_handle::zv_handle(zv_body* body) {
    attachBody(body);
}

zv_handle::zv_handle(const zv_handle& other) : zv_handle(other.body_) {}

zv_handle& zv_handle::operator=(const zv_handle& other) {
    attachBody(other.body_);
    return *this;
}

zv_handle::~zv_handle() {
    attachBody(nullptr);
}

void zv_handle::attachBody(zv_body* body) {
    if (body == body_)
        return;
    // The new body is counted first, because the old one may hold the only other handle on it.
    if (body)
        body->addRef();
    zv_body* const previous = std::exchange(body_, body);
    if (previous && previous->release())
        delete previous;
}

} // namespace zentavo
