/*
 * Keeps texts reachable by index, where an index outside the list gives an empty text or false
 * instead of failing, and finds a text by comparing without regard to case.
 */
#include "kestrix/xml/children.hpp"

#include "platform/text.hpp"

namespace kestrix_internal {

bool isSameName(const std::string& name, const char* wanted) {
    return wanted && equalsIgnoringCase(name, wanted);
}

std::string TextList::at(int index) const {
    return holds(index) ? texts_[index] : "";
}

// A null text matches no entry, so the result is -1.
int TextList::find(const char* text) const {
    for (int index = 0; index < size(); ++index) {
        if (isSameName(texts_[index], text)) {
            return index;
        }
    }
    return -1;
}

bool TextList::update(int index, std::string text) {
    if (!holds(index)) {
        return false;
    }
    texts_[index] = std::move(text);
    return true;
}

bool TextList::erase(int index) {
    if (!holds(index)) {
        return false;
    }
    texts_.erase(texts_.begin() + index);
    return true;
}

} // namespace kestrix_internal
