#pragma once

// Here because public classes hold it; callers have no use for it.

#include "kestrix/xml/children.hpp"

#include <string>

namespace kestrix_internal {

/// An optional text that, when an absent one is assigned to it, becomes absent but stays readable.
class RetainedText {
public:
    RetainedText() = default;
    RetainedText(const RetainedText& other) { *this = other; }
    RetainedText& operator=(const RetainedText& other) {
        present_ = other.present_;
        if (present_) {
            text_ = other.text_;
        }
        return *this;
    }

    bool has_value() const { return present_; }
    const std::string& text() const { return text_; }

    void set(const char* text) {
        text_ = textOrEmpty(text);
        present_ = true;
    }
    void reset() {
        text_.clear();
        present_ = false;
    }

private:
    std::string text_;
    bool present_ = false;
};

} // namespace kestrix_internal
