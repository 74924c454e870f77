#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace XERCES_CPP_NAMESPACE {
class DOMElement;
class DOMNode;
} // namespace XERCES_CPP_NAMESPACE

namespace kestrix_internal {

/// A handle to one element, either of a document in memory or of one being streamed to a file.
/// It owns nothing, and is null when a lookup failed.
class zv_XMLElement {
public:
    zv_XMLElement() = default;
    explicit zv_XMLElement(xercesc::DOMElement* node) : node_(node) {}

    /// The `number`th element (from 1) that a streaming writer has started.
    static zv_XMLElement streamed(std::uint64_t number) {
        zv_XMLElement element;
        element.streamNumber_ = number;
        return element;
    }

    bool isNull() const { return !node_ && streamNumber_ == 0; }
    xercesc::DOMElement* node() const { return node_; }
    std::uint64_t streamNumber() const { return streamNumber_; }

private:
    xercesc::DOMElement* node_ = nullptr;
    std::uint64_t streamNumber_ = 0;
};

/// The child elements of one name under an element; valid as long as their document.
///
/// Walk it with a range `for`, or by index with `first`, `atEnd`, `getElement` and `next`. An index
/// is a position among all the parent's child nodes, text and comments included.
class zv_XMLElementList {
public:
    /// An empty `name` matches every element; a null parent has no children.
    zv_XMLElementList(const zv_XMLElement& parent, std::string_view name);

    int first() const;
    void next(int& index) const;
    bool atEnd(int index) const { return index >= static_cast<int>(nodes_.size()); }

    /// Null when the node at `index` is not an element.
    zv_XMLElement getElement(int index) const;

    auto begin() const { return matches_.begin(); }
    auto end() const { return matches_.end(); }
    int size() const { return static_cast<int>(matches_.size()); }
    bool empty() const { return matches_.empty(); }

private:
    struct Node {
        zv_XMLElement element;
        bool matches;
    };

    std::vector<Node> nodes_;
    std::vector<zv_XMLElement> matches_;
};

} // namespace kestrix_internal
