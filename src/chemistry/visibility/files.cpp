/*
 * Reads and writes the XML files that say which modifications are private and where their sites
 * are offered. Reading merges into entries that the caller's lookup supplies; the overridden marks
 * on them tell whether an earlier file has already set a value. The caller therefore steers the
 * result by the order of the files and by clearing marks in between. Reading and writing share the
 * tag names and the flag table, so the two stay in step.
 */
#include "chemistry/visibility/files.hpp"

#include "kestrix/chemistry/visibility.hpp"
#include "kestrix/logging/error_list.hpp"
#include "platform/file.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "xml/helper.hpp"
#include "xml/namespaces.hpp"

#include <optional>

namespace kestrix_internal {

using namespace zentavo;

namespace {

// Names both the namespace and the .xsd file of the schema.
constexpr const char* kSchemaName = "specificity_visibility_1_0";

constexpr const char* kModificationsTag = "vsv:modifications";
constexpr const char* kModificationTag = "vsv:modification";
constexpr const char* kTitleTag = "vsv:title";
constexpr const char* kPrivateTag = "vsv:isPrivate";
constexpr const char* kSpecificitiesTag = "vsv:specificities";
constexpr const char* kSpecificityTag = "vsv:specificity";
constexpr const char* kSiteTag = "vsv:site";
constexpr const char* kPositionTag = "vsv:position";

using Site = zv_spec_visibility;

// Each row ties a tag to its getter and setter, so one loop can read or write all flags. The row
// order is the order of the elements in a written file.
constexpr struct {
    const char* tag;
    bool (Site::*get)() const;
    void (Site::*set)(bool);
} kListFlags[] = {
    {"vsv:showInShortList", &Site::inShortList, &Site::showInShortList},
    {"vsv:showInLongList", &Site::inLongList, &Site::showInLongList},
    {"vsv:useInErrorTolerant", &Site::inErrorTolerant, &Site::useInErrorTolerant},
};

std::string schemaLocation() {
    // An XML schema location is a namespace and a path separated by a blank; "./" points beside
    // the document.
    return concat(schemaNamespace(kSchemaName), " ./", kSchemaName, ".xsd");
}

/// The schema beside the file if there is one, otherwise the library's own.
std::string schemaLocationFor(const std::string& path) {
    if (pathExists(concat(directoryPrefixOf(path), kSchemaName, ".xsd"))) {
        return schemaLocation();
    }
    return concat(schemaNamespace(kSchemaName), ' ', defaultSchemaPath(kSchemaName));
}

/// Nothing, with an error recorded, if there is no such child.
std::optional<std::string> requiredText(zv_XMLHelper& xml, const zv_XMLElement& parent,
                                        const char* tag) {
    const zv_XMLElement child = xml.getChildElement(parent, tag);
    return child.isNull() ? std::nullopt : std::optional(xml.getElementText(child));
}

bool readSite(zv_XMLHelper& xml, const zv_XMLElement& element, zv_mod_visibility& entry) {
    const auto name = requiredText(xml, element, kSiteTag);
    if (!name) {
        return false;
    }
    // Unlike the site and the flags, the position may be missing; the site is then looked up with
    // an empty one.
    const zv_XMLElement position = xml.findChildElement(element, kPositionTag);
    Site& site = entry.getSpecVisibility(
        *name, position.isNull() ? "" : xml.getElementText(position), /*create=*/true);
    // A flag is set if this file sets it or an earlier file has. With false in the first file and
    // true in the second the result is true, and so it is the other way round. A value without a
    // mark is a default and is simply replaced.
    for (const auto& flag : kListFlags) {
        const auto text = requiredText(xml, element, flag.tag);
        if (!text) {
            return false;
        }
        (site.*flag.set)(isTrueText(*text) || (site.isOveridden() && (site.*flag.get)()));
    }
    // Set after the loop, since an earlier mark would make the defaults count as another file's
    // choice, and a false could not switch them off.
    site.setOveridden(true);
    return true;
}

bool readModification(zv_XMLHelper& xml, const zv_XMLElement& element,
                      const VisibilityLookup& entryFor) {
    const auto title = requiredText(xml, element, kTitleTag);
    // Sought only after a title was found, so the one test below covers both.
    const auto isPrivate = title ? requiredText(xml, element, kPrivateTag) : std::nullopt;
    if (!isPrivate) {
        return false;
    }
    zv_mod_visibility& entry = entryFor(*title);
    // Here public is the generous value: private, public, private from three files in turn ends as
    // public. The mark is set afterwards for the same reason as in readSite.
    entry.setPrivate(isTrueText(*isPrivate) && (!entry.isOveridden() || entry.isPrivate()));
    entry.setOveridden(true);

    const zv_XMLElement sites = xml.getChildElement(element, kSpecificitiesTag);
    for (const zv_XMLElement& site : xml.getChildElements(sites, kSpecificityTag)) {
        if (!readSite(xml, site, entry)) {
            return false;
        }
    }
    // An empty list of sites is accepted, a missing one is not, though the privacy read above
    // stays in the entry.
    return !sites.isNull();
}

template <class Value>
void writeChild(zv_XMLHelper& xml, const zv_XMLElement& parent, const char* tag,
                const Value& value) {
    xml.addText(xml.createChildElement(parent, tag), value);
}

void writeSite(zv_XMLHelper& xml, const zv_XMLElement& element, const Site& site) {
    writeChild(xml, element, kSiteTag, site.getSite());
    writeChild(xml, element, kPositionTag, site.getPosition());
    for (const auto& flag : kListFlags) {
        writeChild(xml, element, flag.tag, (site.*flag.get)());
    }
}

void writeModification(zv_XMLHelper& xml, const zv_XMLElement& element, zv_mod_visibility& entry,
                       bool everything) {
    writeChild(xml, element, kTitleTag, entry.getName());
    writeChild(xml, element, kPrivateTag, entry.isPrivate());
    // Created even if no site follows, because readModification fails without it.
    const zv_XMLElement sites = xml.createChildElement(element, kSpecificitiesTag);
    for (int i = 0; i < entry.getNumberOfSpecs(); ++i) {
        if (const Site& site = entry.getSpecVisibility(i); everything || site.isOveridden()) {
            writeSite(xml, xml.createChildElement(sites, kSpecificityTag), site);
        }
    }
}

} // namespace

std::string visibilityBaseBeside(std::string_view configFileName) {
    // "config/mod_file" gives "config/unimod/specificity_visibility"; a bare file name is taken to
    // lie in the current directory.
    const std::string_view folder = directoryOf(configFileName);
    return joinPath(folder.empty() ? "." : folder, "unimod/specificity_visibility");
}

std::string visibilityBaseFile(const std::string& base) {
    return base + ".conf";
}

std::string visibilityGroupFile(const std::string& base, int groupID) {
    // Group 5 gets the base path followed by ".5.conf".
    return concat(base, '.', std::to_string(groupID), ".conf");
}

void readVisibilityFile(const std::string& path, const VisibilityLookup& entryFor,
                        zv_errs& errors) {
    zv_XMLHelper xml(&errors);
    if (!xml.parseFile(path, schemaLocationFor(path))) {
        return;
    }
    const zv_XMLElement list = xml.getChildElement(xml.getRootElement(), kModificationsTag);
    for (const zv_XMLElement& element : xml.getChildElements(list, kModificationTag)) {
        // The first incomplete modification ends the reading; what was merged before it stays in
        // the entries.
        if (!readModification(xml, element, entryFor)) {
            return;
        }
    }
}

void warnOfUnreadRules(const zv_errs& problems, zv_errs& errors) {
    if (!problems.isValid()) {
        errors.setError(problems.getErrorNumber(1), problems.getErrorString(1).c_str(),
                        zv_log::sev_warn, __LINE__, __FILE__);
    }
}

bool writeVisibilityFile(const std::string& path, std::deque<zv_mod_visibility>& entries,
                         bool everything, zv_errs& errors) {
    zv_XMLHelper xml(&errors);
    const zv_XMLElement root =
        xml.createRootElementNS("specificity_visibility", schemaNamespace(kSchemaName).c_str(),
                                "vsv", schemaLocation().c_str(), "1", "1");
    const zv_XMLElement list = xml.createChildElement(root, kModificationsTag);
    for (zv_mod_visibility& entry : entries) {
        // Deleted entries are left out even when everything is written, which is how a deletion
        // reaches the file.
        if (!entry.isDeleted() && (everything || entry.hasOverrides())) {
            writeModification(xml, xml.createChildElement(list, kModificationTag), entry,
                              everything);
        }
    }
    // Testing the document first keeps an incomplete one from being saved over an existing file.
    return xml.isValid() && xml.saveToFile(path);
}

} // namespace kestrix_internal
