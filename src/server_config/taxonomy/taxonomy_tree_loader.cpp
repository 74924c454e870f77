#include "server_config/taxonomy/taxonomy_tree_loader.hpp"

#include "kestrix/system/file_utilities.hpp"
#include "platform/file.hpp"
#include "platform/line_reader.hpp"
#include "platform/paths.hpp"
#include "server_config/line_text.hpp"
#include "system/directories.hpp"

#include <algorithm>
#include <span>

namespace kestrix_internal {

using zentavo::cleanTaxonomyFolder;
using zentavo::makeDirectory;
using zentavo::replaceFile;
using zentavo::zv_errs;
using zentavo::zv_tinycdb;

namespace {

/// The table takes eight bytes for every ID up to the highest, so one bad line could fill memory.
constexpr int kMaxTaxonomyId = 100'000'000;

constexpr TaxonomyNode kNotMentioned{0, 0};
constexpr std::string_view kFieldSeparator = "\t|\t";
constexpr int kFieldsBeforeGeneticCode = 6;
/// An "inherited" flag lies between the genetic code and the mitochondrial one.
constexpr int kFieldsToMitochondrialCode = 2;

/// Takes an integer and the bar after it. Without a bar nothing is left to take.
std::optional<int> takeIntegerField(std::string_view& rest) {
    const auto number = readInteger(rest);
    rest = trimLeft(rest.substr(number.length));
    if (!number || !consumePrefix(rest, "|"))
        rest = {};
    return number ? std::optional(number.value) : std::nullopt;
}

/// At least 1, which is the standard code.
int geneticCodeOf(std::string_view line, bool mitochondrial) {
    for (int field = 0; field < kFieldsBeforeGeneticCode; ++field) {
        const std::size_t separator = line.find(kFieldSeparator);
        if (separator == std::string_view::npos)
            return 1;
        line.remove_prefix(separator + kFieldSeparator.size());
    }
    for (int field = 0; mitochondrial && field < kFieldsToMitochondrialCode; ++field)
        takeIntegerField(line);
    return std::max(toInt(line), 1);
}

} // namespace

void TaxonomyTreeLoader::load(bool useIndex, bool keepInMemory) {
    std::vector<NodesFile> files;
    bool installedAny = false;
    for (int i = 0; i < rules_.getNumberOfNodesFiles(); ++i) {
        NodesFile& file = files.emplace_back(locate(rules_.getNodesFile(i)->getFileName()));
        tree_.paths_.push_back(file.path);
        if (!useIndex || !addIndex(file))
            tree_.usingIndex_ = false;
        if (file.source != file.path) {
            install(file);
            installedAny = true;
        }
    }

    if (std::string reason;
        installedAny && !cleanTaxonomyFolder(folders_.preparing, folders_.current, reason, &rules_))
        reportFailedMove(folders_.current, reason);

    if (keepInMemory || !tree_.usingIndex_) {
        for (NodesFile& file : files)
            mergeIntoTree(file);
    }
}

TaxonomyTreeLoader::NodesFile TaxonomyTreeLoader::locate(const std::string& name) const {
    const std::string path = joinPath(folders_.current, name);
    const std::string prepared = concat(folders_.preparing, '/', name);
    const bool hasNewVersion =
        !name.empty() && directoryExists(folders_.preparing) && pathExists(prepared);
    return {name, path, hasNewVersion ? prepared : path, std::nullopt};
}

/// Gives the tree an index for the file, and says whether it can be used.
bool TaxonomyTreeLoader::addIndex(NodesFile& file) {
    const std::string indexName = file.source + kTaxonomyIndexExtension;
    zv_tinycdb& index = *tree_.indexes_.emplace_back(std::make_shared<zv_tinycdb>(
        indexName.c_str(), kTaxonomyIndexVersion, file.source.c_str()));

    const bool mitochondrial = rules_.isMitochondrialTranslation();
    if (!openTaxonomyIndex(index, mitochondrial) && index.isPossibleToCreate() &&
        index.getLastError() != zv_errs::ERR_CDB_BEING_CREATED) {
        file.content = readFile(file.source);
        if (file.content->isClean)
            writeTaxonomyIndex(index, file.content->nodes, mitochondrial);
    }
    if (index.isOpenForReading() && file.source != file.path)
        moveIndex(index, file.path + kTaxonomyIndexExtension);

    tree_.appendErrors(index);
    return index.isOpenForReading();
}

void TaxonomyTreeLoader::moveIndex(zv_tinycdb& index, const std::string& target) {
    index.closeIndexFile();
    if (std::string reason; !replaceFile(index.getIndexFileName(), target, reason))
        return reportFailedMove(target, reason);
    index.setIndexFileName(target.c_str());
    index.openIndexFile(/*mayRecreate=*/false);
}

void TaxonomyTreeLoader::install(const NodesFile& file) {
    if (!folders_.old.empty() && pathExists(file.path)) {
        const std::string retired = concat(folders_.old, '/', file.name);
        if (std::string reason; !makeDirectory(folders_.old, file.path, retired, reason))
            reportFailedMove(retired, reason);
    }
    if (std::string reason; !replaceFile(file.source, file.path, reason))
        reportFailedMove(file.path, reason);
}

TaxonomyTreeLoader::FileNodes TaxonomyTreeLoader::readFile(const std::string& path) {
    zv_errs& errors = *tree_.getErrorHandler();
    const bool mitochondrial = rules_.isMitochondrialTranslation();

    FileNodes content;
    bool hasLines = false;
    LineReader lines(File::openForReading(path));
    while (const auto line = lines.next()) {
        hasLines = true;
        if (line->empty() || !isAsciiDigit(line->front()))
            continue;
        std::string_view rest = *line;
        const auto id = takeIntegerField(rest);
        const auto parent = takeIntegerField(rest);
        if (id && parent && *id <= kMaxTaxonomyId) {
            store(content.nodes, *id, {*parent, geneticCodeOf(*line, mitochondrial)}, path);
        } else {
            errors.setError(zv_errs::ERR_KTX_TAXONOMY_INVALID_NODE_FILE, *line, path);
            content.isClean = false;
        }
    }
    if (!hasLines || lines.failed()) {
        errors.setError(zv_errs::ERR_KTX_TAXONOMY_MISSING_NODE_FILE, path);
        content.isClean = false;
    }
    return content;
}

void TaxonomyTreeLoader::store(std::vector<TaxonomyNode>& nodes, int id, TaxonomyNode node,
                               const std::string& path) {
    if (id >= std::ssize(nodes))
        nodes.resize(id + 1, kNotMentioned);
    if (nodes[id].parent != 0 && nodes[id].parent != node.parent) {
        const auto earlierPaths = std::span(tree_.paths_).first(tree_.paths_.size() - 1);
        tree_.getErrorHandler()->setError(zv_errs::ERR_KTX_TAXONOMY_CONFLICT_PARENTS, id, path,
                                          join(earlierPaths, ", "));
    }
    nodes[id] = node;
}

void TaxonomyTreeLoader::mergeIntoTree(NodesFile& file) {
    const std::vector<TaxonomyNode> nodes =
        file.content ? std::move(file.content->nodes) : readFile(file.path).nodes;
    tree_.nodes_.resize(std::max(tree_.nodes_.size(), nodes.size()));
    for (int id = 0; id < std::ssize(nodes); ++id) {
        if (nodes[id].geneticCode != kNotMentioned.geneticCode)
            store(tree_.nodes_, id, nodes[id], file.path);
    }
}

void TaxonomyTreeLoader::reportFailedMove(const std::string& target, const std::string& reason) {
    tree_.getErrorHandler()->setError(zv_errs::ERR_KTX_FAILED_TO_WRITE_FILE, target + reason);
}

} // namespace kestrix_internal

namespace zentavo {

bool cleanTaxonomyFolder(const std::string& sourceFolder, const std::string& targetFolder,
                         std::string& message, const zv_taxonomyrules* rules) {
    std::vector<std::string> namesToKeep;
    if (rules != nullptr) {
        for (int i = 0; i < rules->getNumberOfNodesFiles(); ++i)
            namesToKeep.push_back(rules->getNodesFile(i)->getFileName());
        for (int i = 0; i < rules->getNumberOfSpeciesFiles(); ++i)
            namesToKeep.push_back(rules->getSpeciesFile(i)->getFileName());
    }
    return kestrix_internal::moveFolderContents(sourceFolder, targetFolder, message, namesToKeep);
}

} // namespace zentavo
