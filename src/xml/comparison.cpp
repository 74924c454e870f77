/*
 * Compares two XML documents and describes their differences as text. The files are parsed first,
 * and the trees are walked only if the shared error list is still valid. At each level the right
 * children wait in a PendingSiblings, from which each left child takes its partner; the pair is
 * compared, then its children. An element without a partner is reported with everything below it.
 * All levels append to the same three result strings.
 */
#include "xml/comparison.hpp"

#include "kestrix/logging/error_list.hpp"
#include "kestrix/system/file_utilities.hpp"
#include "platform/text.hpp"
#include "xml/helper.hpp"

#include <list>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

namespace kestrix_internal {

namespace {

/// An element with the two things by which it is paired.
struct Sibling {
    Sibling(const zv_XMLHelper& document, const zv_XMLElement& element)
        : element(element), name(document.getNodeName(element)),
          text(document.getTrimmedText(element)) {}

    zv_XMLElement element;
    std::string name;
    std::string text;
};

/// The children of a right element that have no partner yet.
class PendingSiblings {
public:
    PendingSiblings(const zv_XMLHelper& document, const zv_XMLElement& parent) {
        for (const zv_XMLElement& element : document.getChildElements(parent, "")) {
            // This reference lasts only until the next emplace_back, which may move the storage,
            // so both maps are filled at once. They keep positions, which is why a paired entry is
            // emptied and not erased.
            const Sibling& sibling =
                pending_.emplace_back(std::in_place, document, element).value();
            byNameAndText_[{sibling.name, sibling.text}].push(pending_.size() - 1);
            byName_[sibling.name].push(pending_.size() - 1);
        }
    }

    /// The first with the same name and text; failing that, for an element that has text, the first
    /// with the same name.
    std::optional<Sibling> findAndRemoveMatch(const Sibling& left) {
        // With right children A "1" and A "2", a left A "2" takes position 1 by name and text; a
        // left A "3" then takes position 0 by name alone. A left element without text pairs only
        // with a right one without text.
        auto match = takeFirst(byNameAndText_[{left.name, left.text}]);
        return match || left.text.empty() ? match : takeFirst(byName_[left.name]);
    }

    /// In document order, with gaps for those that have been paired.
    const std::vector<std::optional<Sibling>>& remaining() const { return pending_; }

private:
    using Positions = std::queue<std::size_t, std::list<std::size_t>>;

    // Each position stands in two queues, so one taken through the other queue still turns up here
    // with an empty entry and is dropped. The position just taken stays at the front until the
    // next call drops it in the same way.
    std::optional<Sibling> takeFirst(Positions& positions) {
        for (; !positions.empty(); positions.pop()) {
            if (pending_[positions.front()]) {
                return std::exchange(pending_[positions.front()], std::nullopt);
            }
        }
        return std::nullopt;
    }

    std::vector<std::optional<Sibling>> pending_;
    std::map<std::pair<std::string, std::string>, Positions> byNameAndText_;
    std::map<std::string, Positions> byName_;
};

// The text goes inside the tag and values are not escaped, so the line is for reading, not for
// parsing. Only the attributes passed in are shown.
std::string describe(const zv_XMLHelper& document, const Sibling& sibling,
                     const XmlAttributeMap& attributes) {
    std::string line =
        concat(document.getAncestorPath(sibling.element), '<', sibling.name, ' ', sibling.text);
    for (const auto& [name, value] : attributes) {
        line += concat(' ', name, "=\"", value, '"');
    }
    return line + "/>\n";
}

struct TreeComparison {
    const zv_XMLHelper& leftDocument;
    const zv_XMLHelper& rightDocument;
    int options;
    const std::set<std::string>& ignoredElements;
    const IgnoredXmlAttributes& ignoredAttributes;
    std::string& changed;
    std::string& leftOnly;
    std::string& rightOnly;

    /// Either parent may be null, so that everything below an unpaired element is reported too.
    void compareChildren(const zv_XMLElement& leftParent, const zv_XMLElement& rightParent) {
        PendingSiblings candidates(rightDocument, rightParent);
        for (const zv_XMLElement& element : leftDocument.getChildElements(leftParent, "")) {
            const Sibling left(leftDocument, element);
            if (const auto right = candidates.findAndRemoveMatch(left)) {
                comparePair(left, *right);
                compareChildren(element, right->element);
            } else {
                leftOnly += leftBlock(left, leftDocument.getAttributeMap(element));
                compareChildren(element, {});
            }
        }
        // Which right children have no partner is known only after the last left child has chosen.
        // The recursion builds its own PendingSiblings, so this list does not change during the
        // walk.
        for (const auto& right : candidates.remaining()) {
            if (right) {
                rightOnly += rightBlock(*right, rightDocument.getAttributeMap(right->element));
                compareChildren({}, right->element);
            }
        }
    }

    void comparePair(const Sibling& left, const Sibling& right) {
        XmlAttributeMap leftAttributes = leftDocument.getAttributeMap(left.element);
        XmlAttributeMap rightAttributes = rightDocument.getAttributeMap(right.element);
        compareXmlAttributes(leftDocument, leftAttributes, rightAttributes, left.element,
                             ignoredAttributes, options);
        // Texts can differ only in a pair made by name alone. The lookup uses the whole path, so
        // ignoring c inside b does not ignore a c elsewhere.
        const bool textsDiffer =
            left.text != right.text &&
            !ignoredElements.contains(
                concat(leftDocument.getAncestorPath(left.element), '<', left.name, '>'));
        // An ignored text does not hide attribute differences: one attribute left in either map is
        // enough to report the pair.
        if (textsDiffer || !leftAttributes.empty() || !rightAttributes.empty()) {
            changed += leftBlock(left, leftAttributes) + rightBlock(right, rightAttributes);
        }
    }

    std::string leftBlock(const Sibling& left, const XmlAttributeMap& attributes) const {
        return "Left:  " + describe(leftDocument, left, attributes);
    }

    // The dashes close an entry, so a changed pair prints its left line, its right line and one
    // divider.
    std::string rightBlock(const Sibling& right, const XmlAttributeMap& attributes) const {
        return "Right: " + describe(rightDocument, right, attributes) + "----------\n";
    }
};

} // namespace

void compareXmlDocuments(const zv_XMLHelper& leftDocument, const zv_XMLElement& leftElement,
                         const zv_XMLHelper& rightDocument, const zv_XMLElement& rightElement,
                         int options, const std::set<std::string>& ignoredElements,
                         const IgnoredXmlAttributes& ignoredAttributes, std::string& changed,
                         std::string& leftOnly, std::string& rightOnly) {
    TreeComparison comparison{leftDocument,      rightDocument, options,  ignoredElements,
                              ignoredAttributes, changed,       leftOnly, rightOnly};
    comparison.compareChildren(leftElement, rightElement);
}

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

bool zv_fileutilities::compareXmlFiles(const std::string& leftFile, const std::string& rightFile,
                                       const std::string& schemaLocation, int flags,
                                       const std::vector<std::string>& ignoredNames,
                                       const std::vector<std::string>& ignoredValues,
                                       zv_errs& errors, std::string& changed,
                                       std::string& onlyInLeft, std::string& onlyInRight) {
    IgnoredXmlAttributes ignoredAttributes;
    // The loop variable is a view of its own, so cutting the name off its front leaves the
    // caller's string alone: unit=g gives the name unit and leaves g as the value.
    for (std::string_view value : ignoredValues) {
        const std::string_view name = takeField(value, '=');
        ignoredAttributes.emplace(name, value);
    }

    zv_XMLHelper left(&errors, /*validate=*/true, /*createSchemaInfo=*/true);
    zv_XMLHelper right(&errors, /*validate=*/true, /*createSchemaInfo=*/true);
    left.parseFile(leftFile, schemaLocation);
    right.parseFile(rightFile, schemaLocation);
    const zv_XMLElement leftRoot = left.getRootElement();
    const zv_XMLElement rightRoot = right.getRootElement();
    if (errors.isValid()) {
        compareXmlDocuments(left, leftRoot, right, rightRoot, flags,
                            {ignoredNames.begin(), ignoredNames.end()}, ignoredAttributes, changed,
                            onlyInLeft, onlyInRight);
    }
    // Tells whether the error list is valid, not whether the files agree; differences show only in
    // the three strings.
    return errors.isValid();
}

} // namespace zentavo
