/*
 * Takes a snapshot of an element's child nodes when the list is built, and serves it both as a
 * range of matching elements and as an index walk over all positions.
 */
#include "xml/element.hpp"

#include "xml/transcoding.hpp"

#include <xercesc/dom/DOMElement.hpp>

namespace kestrix_internal {

zv_XMLElementList::zv_XMLElementList(const zv_XMLElement& parent, std::string_view name) {
    if (!parent.node()) {
        return;
    }
    const std::u16string wanted = transcodeToXml(name);
    for (auto* node = parent.node()->getFirstChild(); node; node = node->getNextSibling()) {
        if (node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) {
            // Other nodes keep an empty slot, so that indexes stay equal to child positions.
            nodes_.push_back({{}, false});
            continue;
        }
        const zv_XMLElement element(static_cast<xercesc::DOMElement*>(node));
        nodes_.push_back({element, wanted.empty() || wanted == node->getNodeName()});
        if (nodes_.back().matches) {
            matches_.push_back(element);
        }
    }
}

int zv_XMLElementList::first() const {
    int index = 0;
    if (!atEnd(index) && !nodes_[index].matches) {
        next(index);
    }
    return index;
}

// With text, a, text, b and the name b, the walk goes from first's 3 to 4, the end. A negative
// index is raised to 0 before any node is looked at.
void zv_XMLElementList::next(int& index) const {
    if (nodes_.empty()) {
        return;
    }
    do {
        ++index;
    } while (!atEnd(index) && (index < 0 || !nodes_[index].matches));
}

zv_XMLElement zv_XMLElementList::getElement(int index) const {
    return index < 0 || atEnd(index) ? zv_XMLElement() : nodes_[index].element;
}

} // namespace kestrix_internal
