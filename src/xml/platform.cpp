#include "xml/platform.hpp"

#include <xercesc/util/PlatformUtils.hpp>

namespace kestrix_internal {

zv_XMLPlatform& zv_XMLPlatform::instance() {
    // Never destroyed: a program that uses Xerces itself may still need the memory manager.
    static zv_XMLPlatform& platform = *new zv_XMLPlatform;

    // The library's own use, which spares every document the cost of starting Xerces.
    static const struct UseUntilExit {
        UseUntilExit() { platform.initialise(); }
        ~UseUntilExit() { platform.release(); }
    } useUntilExit;

    return platform;
}

bool zv_XMLPlatform::initialise() {
    const std::lock_guard lock(mutex_);
    if (++useCount_ == 1) {
        try {
            xercesc::XMLPlatformUtils::Initialize("en_US", nullptr, &reporter_, &memory_);
            initialised_ = true;
        } catch (...) {
            reporter_.report(describeCurrentException());
        }
    }
    return initialised_;
}

void zv_XMLPlatform::release() {
    const std::lock_guard lock(mutex_);
    if (--useCount_ == 0 && initialised_) {
        grammars_.clear();
        xercesc::XMLPlatformUtils::Terminate();
        initialised_ = false;
    }
}

zv_XMLPlatform::Use::Use(zentavo::zv_errs* errors)
    : errors_(errors), running_(instance().initialise()) {
    if (errors_) {
        errors_->appendErrors(instance().errors_);
        instance().reporter_.addTarget(errors_);
    }
}

zv_XMLPlatform::Use::~Use() {
    instance().reporter_.removeTarget(errors_);
    instance().release();
}

} // namespace kestrix_internal
