#pragma once

#include <xercesc/dom/DOMErrorHandler.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/util/PanicHandler.hpp>

#include <mutex>
#include <string>
#include <vector>

namespace zentavo {
class zv_errs;
}

namespace kestrix_internal {

/// An error number with the text for its placeholder.
struct XmlFailure {
    int number;
    std::string text;
};

/// What to report for the exception being handled. Call it from a `catch (...)`.
XmlFailure describeCurrentException();

/// Turns what Xerces complains of into entries of error lists. Warnings are dropped.
class zv_XMLErrorReporter : public xercesc::ErrorHandler,
                            public xercesc::PanicHandler,
                            public xercesc::DOMErrorHandler {
public:
    /// The lists are borrowed, and null is ignored.
    explicit zv_XMLErrorReporter(zentavo::zv_errs* target) { addTarget(target); }
    void addTarget(zentavo::zv_errs* target);
    void removeTarget(zentavo::zv_errs* target);

    /// Records the failure in every target.
    void report(const XmlFailure& failure);
    int count() const { return count_; }
    bool sawErrors() const { return count_ > 0; }

    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override { error(exception); }

    /// Xerces calls this before every parse, but a holder that has failed once stays invalid.
    void resetErrors() override {}

    /// Throws after recording, because Xerces cannot go on.
    void panic(PanicReasons reason) override;

    /// Always stops the operation.
    bool handleError(const xercesc::DOMError& error) override;

private:
    std::mutex targetsMutex_;
    std::vector<zentavo::zv_errs*> targets_;
    int count_ = 0;
};

} // namespace kestrix_internal
