#pragma once

#include <xercesc/util/XMLEntityResolver.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace XERCES_CPP_NAMESPACE {
class XMLGrammarPool;
}

namespace kestrix_internal {

struct CompiledSchema;

/// Where the text of one schema is: compiled in, or else in the file `path`.
struct SchemaSource {
    const CompiledSchema* compiled = nullptr;
    std::string path;

    std::unique_ptr<xercesc::InputSource> open() const;
};

/// Decides what one parse may read besides its document: schemas, and nothing else.
///
/// The schema of a namespace is the first of these that exists:
///
/// 1. the file that the caller's schema location names; a relative path starts at the document;
/// 2. the file that a schema imports or, if the document is itself a local file, that it hints at;
/// 3. the compiled-in schema, unless the caller named a file of its own. The server's default path
///    and a URL do not count as such.
///
/// Nothing is ever fetched from the network, and external entities and DTDs are refused: documents
/// arrive from servers and inside results files, and must not be able to read this machine's files.
class SchemaResolver : public xercesc::XMLEntityResolver {
public:
    /// One pair of the schema location.
    struct Named {
        std::string namespaceUri;
        std::optional<SchemaSource> source; ///< Nothing if the file is missing.
    };

    /// An empty location stands for the default paths of all the compiled-in schemas.
    SchemaResolver(const std::string& documentName, bool isLocalFile, std::string schemaLocation);

    const std::string& schemaLocation() const { return schemaLocation_; }
    const std::vector<Named>& named() const { return named_; }

    xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resource) override;

private:
    std::optional<SchemaSource> findSchema(const xercesc::XMLResourceIdentifier& resource) const;

    bool followsHints_;
    std::string schemaLocation_;
    std::vector<Named> named_;
};

/// Schemas that have been loaded already, shared by all threads. Loading one takes far longer than
/// validating a small document with it.
class GrammarCache {
public:
    /// A read-only pool with the named schemas, loaded again when one of their files has changed.
    /// Null if one is faulty or depends on other files; the parse then loads them, and reports why.
    std::shared_ptr<xercesc::XMLGrammarPool>
    poolFor(const std::vector<SchemaResolver::Named>& named);

    void clear();

private:
    struct Entry {
        std::string fileVersions;
        std::shared_ptr<xercesc::XMLGrammarPool> pool;
    };

    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

} // namespace kestrix_internal
