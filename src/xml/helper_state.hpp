#pragma once

// What the source files of zv_XMLHelper share.

#include "xml/helper.hpp"
#include "xml/platform.hpp"
#include "xml/sax_writer.hpp"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include <memory>
#include <optional>

namespace kestrix_internal {

struct DomReleaser {
    void operator()(auto* object) const { object->release(); }
};

/// Owns a DOM object, which must be released and not deleted.
template <class T>
using DomPointer = std::unique_ptr<T, DomReleaser>;

/// How one parse is set up.
struct ParseSettings {
    std::string documentName;
    /// Nothing for a parse without namespaces and schemas.
    std::optional<std::string> schemaLocation;
    xercesc::XercesDOMParser::ValSchemes validation = xercesc::XercesDOMParser::Val_Auto;
    bool isLocalFile = false;
    bool keepsTypes = false;
};

struct zv_XMLHelper::State {
    State(zentavo::zv_errs* errors, bool validate, bool createSchemaInfo)
        : errors(errors), validate(validate), createSchemaInfo(createSchemaInfo), platform(errors),
          reporter(errors) {}

    /// Runs `work`, which calls Xerces, and gives back the exception that it throws, if any.
    template <class Work>
    std::optional<XmlFailure> attempt(Work work) {
        try {
            if (platform.isRunning()) {
                work();
            }
            return std::nullopt;
        } catch (...) {
            return describeCurrentException();
        }
    }

    /// The same, but records the exception.
    template <class Work>
    void guard(Work work) {
        if (const auto failure = attempt(work)) {
            reporter.report(*failure);
        }
    }

    template <class... Arguments>
    void record(int errorNumber, const Arguments&... arguments) {
        if (errors) {
            errors->setError(errorNumber, arguments...);
        }
    }

    /// Replaces the parser, and with it the parsed document. Throws what Xerces throws.
    void parse(const xercesc::InputSource& input, const ParseSettings& settings);

    /// The same for a document that the caller supplies, whose encoding is kept for saving.
    void parseInput(const xercesc::InputSource& input, const ParseSettings& settings);

    /// The document as text; nothing after a problem, which is then recorded. May throw too.
    std::optional<std::string> serialise();

    xercesc::DOMDocument* parsedDocument() const {
        return parser ? parser->getDocument() : nullptr;
    }
    xercesc::DOMDocument* document() const { return created ? created.get() : parsedDocument(); }

    zentavo::zv_errs* errors;
    bool validate;
    bool createSchemaInfo;
    std::string encoding = "UTF-8";

    // Each of these needs those above it to outlive it.
    zv_XMLPlatform::Use platform;
    zv_XMLErrorReporter reporter;
    std::shared_ptr<xercesc::XMLGrammarPool> grammars;
    std::unique_ptr<xercesc::XercesDOMParser> parser;
    DomPointer<xercesc::DOMDocument> created;

    zv_SaxWriter stream;
    std::string streamPath;
};

} // namespace kestrix_internal
