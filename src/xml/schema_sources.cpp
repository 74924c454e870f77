/*
 * Turns a schema location into sources, answers Xerces when a parse asks for an entity, and keeps
 * the grammar pools loaded from such sources. The constructor of `SchemaResolver` looks up each
 * pair of the location once; `resolveEntity` later answers from that list, from disk or from the
 * compiled-in schemas. `poolFor` takes the same list and calls `loadPool` on a miss, where a
 * `DependencyDetector` replaces the resolver. Threads share the pool map, which is touched only
 * under `mutex_`.
 */
#include "xml/schema_sources.hpp"

#include "platform/file.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "xml/compiled_schemas.hpp"
#include "xml/error_reporter.hpp"
#include "xml/input_sources.hpp"
#include "xml/namespaces.hpp"
#include "xml/transcoding.hpp"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include <algorithm>
#include <filesystem>

namespace kestrix_internal {

namespace {

using Resource = xercesc::XMLResourceIdentifier;

/// A program that goes through ever new schema files must not grow without end.
constexpr std::size_t kMaxCachedPools = 32;

/// An entity that cannot be opened, which Xerces reports under its name.
class RefusedSource : public xercesc::InputSource {
public:
    explicit RefusedSource(const XMLCh* systemId) : InputSource(systemId) {}
    xercesc::BinInputStream* makeStream() const override { return nullptr; }
};

/// Refuses everything, and remembers having been asked.
/// Notes whether a schema reaches for anything beyond the others being loaded with it.
struct DependencyDetector : xercesc::XMLEntityResolver {
    explicit DependencyDetector(const std::vector<SchemaResolver::Named>& loaded)
        : loaded(loaded) {}

    // An import is answered if its namespace is in the list and has a source. Any other request,
    // such as an include, sets `asked`, which makes `loadPool` give up the whole pool.
    xercesc::InputSource* resolveEntity(Resource* resource) override {
        if (resource->getResourceIdentifierType() == Resource::SchemaImport) {
            const auto found = std::ranges::find(loaded, transcodeToLocal(resource->getNameSpace()),
                                                 &SchemaResolver::Named::namespaceUri);
            if (found != loaded.end() && found->source) {
                return found->source->open().release();
            }
        }
        asked = true;
        return new RefusedSource(resource->getSystemId());
    }

    const std::vector<SchemaResolver::Named>& loaded;
    bool asked = false;
};

bool isUrl(std::string_view reference) {
    return contains(reference, "://");
}

/// The local file that `reference` names, seen from the file `base`, if there is one.
std::optional<SchemaSource> findFile(std::string_view reference, std::string_view base) {
    consumePrefix(reference, "file://");
    if (isUrl(reference)) {
        return std::nullopt;
    }
    std::string path = withForwardSlashes(replaceAll(reference, "%20", " "));
    if (!isAbsolutePath(path) && !isUrl(base)) {
        path.insert(0, directoryPrefixOf(base));
    }
    const auto status = fileStatus(path);
    if (!status || !status->isRegularFile) {
        return std::nullopt;
    }
    return SchemaSource{.path = std::move(path)};
}

// The path made here names no file on disk; it only serves as the system id of the buffer that
// `open` creates.
std::optional<SchemaSource> findCompiled(std::string_view namespaceUri) {
    for (const CompiledSchema& schema : compiledSchemas()) {
        if (schema.targetNamespace == namespaceUri) {
            return SchemaSource{&schema, concat(schema.name, ".xsd")};
        }
    }
    return std::nullopt;
}

// A missing file of the caller's own yields nothing, even if a compiled-in schema has that
// namespace.
std::optional<SchemaSource> findNamed(std::string_view namespaceUri, std::string_view reference,
                                      std::string_view documentName) {
    if (auto file = findFile(reference, documentName)) {
        return file;
    }
    auto compiled = findCompiled(namespaceUri);
    const bool isRemote = isUrl(reference) && !reference.starts_with("file:");
    if (compiled && (isRemote || reference == defaultSchemaPath(compiled->compiled->name))) {
        return compiled;
    }
    return std::nullopt;
}

std::string defaultSchemaLocation() {
    return join(compiledSchemas(), " ", [](const CompiledSchema& schema) {
        return concat(schema.targetNamespace, ' ', defaultSchemaPath(schema.name));
    });
}

std::shared_ptr<xercesc::XMLGrammarPool> loadPool(const std::vector<SchemaResolver::Named>& named) {
    // Declared before the parser, which uses it through a plain pointer and so must be destroyed
    // first. The same holds for the reporter and the detector.
    auto pool = std::make_shared<xercesc::XMLGrammarPoolImpl>();
    zv_XMLErrorReporter reporter(nullptr);
    DependencyDetector dependencies(named);
    xercesc::XercesDOMParser loader(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager,
                                    pool.get());
    loader.setErrorHandler(&reporter);
    loader.setXMLEntityResolver(&dependencies);
    loader.setDisableDefaultEntityResolution(true);
    loader.setDoNamespaces(true);
    loader.setDoSchema(true);
    loader.setValidationSchemaFullChecking(true);
    loader.setValidationScheme(xercesc::XercesDOMParser::Val_Always);

    // A schema that imports another is read once the other is in the pool.
    loader.useCachedGrammarInParse(true);
    std::vector<const SchemaResolver::Named*> order;
    for (const auto& entry : named) {
        order.push_back(&entry);
    }
    // Compiled-in schemas with an import go last; within both groups the order stays. If A imports
    // C, then A, B, C are loaded as B, C, A. Files are not searched for imports and stay in front.
    std::ranges::stable_partition(order, [](const SchemaResolver::Named* entry) {
        return !entry->source || !entry->source->compiled ||
               !contains(entry->source->compiled->text, "<xs:import");
    });
    for (const SchemaResolver::Named* entry : order) {
        const auto& [namespaceUri, source] = *entry;
        if (!source) {
            continue;
        }
        const xercesc::Grammar* grammar =
            loader.loadGrammar(*source->open(), xercesc::Grammar::SchemaGrammarType, true);
        // A file may load without error and still declare another namespace than the one it was
        // named for.
        if (!grammar || reporter.sawErrors() || dependencies.asked ||
            transcodeToLocal(grammar->getTargetNamespace()) != namespaceUri) {
            return nullptr;
        }
    }
    // Threads share the pool, so it must be read-only from here on. A locked pool takes no more
    // grammars, hence this comes after the loop.
    pool->lockPool();
    return pool;
}

/// A text that changes when the file does.
std::string fileVersion(const std::string& path) {
    // With an error code, a file that has vanished gives fixed failure values instead of an
    // exception.
    std::error_code ignored;
    const auto time = std::filesystem::last_write_time(path, ignored).time_since_epoch().count();
    return concat(std::to_string(time), ',',
                  std::to_string(std::filesystem::file_size(path, ignored)), ' ');
}

} // namespace

std::unique_ptr<xercesc::InputSource> SchemaSource::open() const {
    if (!compiled) {
        return std::make_unique<FileInputSource>(path);
    }
    // The source does not own the compiled-in bytes, so they must outlive it.
    return std::make_unique<xercesc::MemBufInputSource>(
        reinterpret_cast<const XMLByte*>(compiled->text.data()), compiled->text.size(),
        transcodeToXml(path).c_str());
}

SchemaResolver::SchemaResolver(const std::string& documentName, bool isLocalFile,
                               std::string schemaLocation)
    : followsHints_(isLocalFile),
      schemaLocation_(schemaLocation.empty() ? defaultSchemaLocation()
                                             : std::move(schemaLocation)) {
    // The words are views, so they must come from the member: the parameter may have been moved
    // from. A last word without a partner is dropped by the loop.
    const std::vector<std::string_view> words = splitWords(schemaLocation_);
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
        // A pair without a source is kept too, since `findSchema` must know that the caller named
        // this namespace.
        named_.push_back({std::string(words[i]), findNamed(words[i], words[i + 1], documentName)});
    }
}

xercesc::InputSource* SchemaResolver::resolveEntity(Resource* resource) {
    if (resource->getResourceIdentifierType() == Resource::ExternalEntity) {
        // Null would leave the entity to the parser's own default handling; a source that does not
        // open refuses it under any setting.
        return new RefusedSource(resource->getSystemId());
    }
    const std::optional<SchemaSource> source = findSchema(*resource);
    return source ? source->open().release() : nullptr;
}

std::optional<SchemaSource> SchemaResolver::findSchema(const Resource& resource) const {
    const std::string reference = transcodeToLocal(resource.getSystemId());
    const std::string base = transcodeToLocal(resource.getBaseURI());
    const auto type = resource.getResourceIdentifierType();
    // Includes and the like carry on a schema already being read, so neither the named pairs nor
    // `followsHints_` matter to them.
    if (type != Resource::SchemaGrammar && type != Resource::SchemaImport) {
        return findFile(reference, base);
    }

    const std::string namespaceUri = transcodeToLocal(resource.getNameSpace());
    const auto named = std::ranges::find(named_, namespaceUri, &Named::namespaceUri);
    if (named != named_.end() && named->source) {
        return named->source;
    }
    if (type == Resource::SchemaImport || followsHints_) {
        if (auto file = findFile(reference, base)) {
            return file;
        }
    }
    // Reached with a named namespace only if its file is missing; the compiled-in schema must not
    // quietly take its place.
    return named == named_.end() ? findCompiled(namespaceUri) : std::nullopt;
}

std::shared_ptr<xercesc::XMLGrammarPool>
GrammarCache::poolFor(const std::vector<SchemaResolver::Named>& named) {
    std::string key;
    std::string fileVersions;
    // Compiled-in `n1` and file `/s/b.xsd` for `n2` give the key "n1\nn2 /s/b.xsd\n". Versions
    // stay out of the key, so a changed file replaces its entry instead of adding one.
    for (const auto& [namespaceUri, source] : named) {
        if (source && source->compiled) {
            key += concat(namespaceUri, '\n');
        } else if (source) {
            std::error_code ignored;
            const std::string path = std::filesystem::absolute(source->path, ignored);
            key += concat(namespaceUri, ' ', path, '\n');
            // Read before loading: if the file changes meanwhile, the stored version is the old
            // one and the next call loads again.
            fileVersions += fileVersion(path);
        }
    }

    // Held while loading as well, so threads that want the same new pool load it once.
    const std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(key);
        found != entries_.end() && found->second.fileVersions == fileVersions) {
        // May be null: a failed load is remembered too, until a file changes.
        return found->second.pool;
    }
    if (entries_.size() >= kMaxCachedPools) {
        // Callers that still hold a pool keep it alive through their shared pointer.
        entries_.clear();
    }
    auto pool = loadPool(named);
    entries_[key] = {fileVersions, pool};
    return pool;
}

void GrammarCache::clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace kestrix_internal
