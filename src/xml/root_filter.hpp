#pragma once

#include <xercesc/framework/XMLErrorReporter.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>

#include <functional>
#include <string>
#include <vector>

namespace XERCES_CPP_NAMESPACE {
class Grammar;
}

namespace kestrix_internal {

/// Lets a validating parser accept any root element in the namespace of a schema that
/// `acceptsAnyRoot` names, assessing it laxly: its attributes and children are checked only where
/// the schema declares them.
///
/// Xerces reports an undeclared root, and each of its attributes, before it hands the root to the
/// document handler. A parser passes every complaint through `holdBack`, which keeps those two
/// kinds until the root is seen, and then calls `settle` from its root's start: they are dropped if
/// the root is undeclared, its namespace accepts any root and its schema was loaded, and reported
/// otherwise, so that a declared root keeps the checks of its attributes. Every
/// other complaint, and every one about another schema's document, is reported as it comes.
class RootComplaintFilter {
public:
    using ErrTypes = xercesc::XMLErrorReporter::ErrTypes;
    using Report = std::function<void(unsigned code, const XMLCh* domain, ErrTypes type,
                                      const XMLCh* text, const XMLCh* systemId,
                                      const XMLCh* publicId, XMLFileLoc line, XMLFileLoc column)>;

    /// True if the complaint is kept for `settle`, false if the parser should report it now.
    bool holdBack(unsigned code, const XMLCh* domain, ErrTypes type, const XMLCh* text,
                  const XMLCh* systemId, const XMLCh* publicId, XMLFileLoc line, XMLFileLoc column);

    /// `rootNamespace` is null for a parse without namespaces; `grammar` is the one loaded for it.
    void settle(const XMLCh* rootNamespace, const xercesc::Grammar* grammar, const Report& report);

private:
    struct Complaint {
        unsigned code;
        const XMLCh* domain; // one of Xerces's constants
        ErrTypes type;
        std::u16string text;
        std::u16string systemId;
        std::u16string publicId;
        XMLFileLoc line;
        XMLFileLoc column;
    };

    bool rootSeen_ = false;
    std::vector<Complaint> heldBack_;
};

/// A SAX reader whose root may be any element of a namespace that accepts any root. An element
/// nested deeper than `kMaxElementDepth` ends the parse with a `SAXException`.
class AnyRootSaxReader : public xercesc::SAX2XMLReaderImpl {
public:
    explicit AnyRootSaxReader(xercesc::XMLGrammarPool* grammars)
        : SAX2XMLReaderImpl(xercesc::XMLPlatformUtils::fgMemoryManager, grammars) {}

    void error(unsigned code, const XMLCh* domain, ErrTypes type, const XMLCh* text,
               const XMLCh* systemId, const XMLCh* publicId, XMLFileLoc line,
               XMLFileLoc column) override;

    void startElement(const xercesc::XMLElementDecl& declaration, unsigned uriId,
                      const XMLCh* prefix, const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes,
                      XMLSize_t attributeCount, bool isEmpty, bool isRoot) override;
    void endElement(const xercesc::XMLElementDecl& declaration, unsigned uriId, bool isRoot,
                    const XMLCh* prefix) override;

    /// The errors and fatal errors reported. `getErrorCount` counts those dropped too.
    int reportedErrorCount() const { return reportedErrors_; }

private:
    void report(unsigned code, const XMLCh* domain, ErrTypes type, const XMLCh* text,
                const XMLCh* systemId, const XMLCh* publicId, XMLFileLoc line, XMLFileLoc column);

    RootComplaintFilter rootFilter_;
    int reportedErrors_ = 0;
    int depth_ = 0;
};

} // namespace kestrix_internal
