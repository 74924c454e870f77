/*
 * Turns exceptions and Xerces callbacks into an error number with a text, and passes each one to
 * every registered error list. The callbacks all go through report, which counts the failure and
 * holds the mutex that also guards the list of targets. describeCurrentException only builds the
 * failure and leaves the reporting to its caller.
 */
#include "xml/error_reporter.hpp"

#include "kestrix/logging/error_list.hpp"
#include "platform/text.hpp"
#include "xml/transcoding.hpp"

#include <xercesc/dom/DOMError.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

#include <algorithm>
#include <stdexcept>

namespace kestrix_internal {

using zentavo::zv_errs;

namespace {

XmlFailure libraryFailure(const XMLCh* message) {
    return {zv_errs::ERR_KTX_XML_SYSTEM_FAILED, transcodeToLocal(message)};
}

} // namespace

XmlFailure describeCurrentException() {
    try {
        // Rethrows the exception being handled so that the clauses below can sort it by type.
        // Without one in flight, this statement ends the program through std::terminate.
        throw;
    } catch (const xercesc::XMLException& exception) {
        return libraryFailure(exception.getMessage());
    } catch (const xercesc::DOMException& exception) {
        return libraryFailure(exception.getMessage());
    } catch (const xercesc::SAXException& exception) {
        return libraryFailure(exception.getMessage());
    } catch (const xercesc::OutOfMemoryException& exception) {
        return {zv_errs::ERR_KTX_XML_MEMORY_ERROR, transcodeToLocal(exception.getMessage())};
    } catch (const std::bad_alloc& exception) {
        return {zv_errs::ERR_KTX_XML_MEMORY_ERROR, exception.what()};
    } catch (...) {
        return {zv_errs::ERR_KTX_XML_SYSTEM_FAILED, "unknown error"};
    }
}

// A list added twice receives each failure twice, and removeTarget takes away one entry per call.
// The pointers are borrowed, so a list must be removed before it is destroyed if failures may
// still be reported.
void zv_XMLErrorReporter::addTarget(zv_errs* target) {
    const std::lock_guard lock(targetsMutex_);
    if (target) {
        targets_.push_back(target);
    }
}

void zv_XMLErrorReporter::removeTarget(zv_errs* target) {
    const std::lock_guard lock(targetsMutex_);
    if (const auto found = std::ranges::find(targets_, target); found != targets_.end()) {
        targets_.erase(found);
    }
}

// Counts failures, not deliveries, so the count rises by one even with no target. setError runs
// under the lock and must not call back into this reporter, as the mutex is not recursive.
void zv_XMLErrorReporter::report(const XmlFailure& failure) {
    const std::lock_guard lock(targetsMutex_);
    ++count_;
    for (zv_errs* target : targets_) {
        target->setError(failure.number, failure.text);
    }
}

void zv_XMLErrorReporter::error(const xercesc::SAXParseException& exception) {
    report({zv_errs::ERR_KTX_XML_SYSTEM_FAILED,
            concat(transcodeToLocal(exception.getSystemId()), ": line ",
                   std::to_string(exception.getLineNumber()), ", col ",
                   std::to_string(exception.getColumnNumber()), " - ",
                   transcodeToLocal(exception.getMessage()))});
}

void zv_XMLErrorReporter::panic(PanicReasons reason) {
    const char* text = getPanicReasonString(reason);
    report({zv_errs::ERR_KTX_XML_SYSTEM_FAILED, text});
    throw std::runtime_error(text);
}

bool zv_XMLErrorReporter::handleError(const xercesc::DOMError& error) {
    report(libraryFailure(error.getMessage()));
    return false;
}

} // namespace kestrix_internal
