#pragma once

#include "kestrix/logging/error_list.hpp"
#include "kestrix/platform/exceptions.hpp"
#include "xml/helper.hpp"

#include <string>
#include <string_view>

namespace kestrix_test {

/// A document parsed from text without a schema, with its own error list.
struct ParsedDocument {
    explicit ParsedDocument(std::string_view text) {
        if (xml.parseBufferNoSchema("text", text.data(), text.size())) {
            root = xml.getRootElement();
        }
    }

    zentavo::zv_errs errors;
    kestrix_internal::zv_XMLHelper xml{&errors};
    kestrix_internal::zv_XMLElement root;
};

/// The description of the `AssertFailure` that `action` throws, or "nothing thrown".
template <class Action>
std::string assertionOf(Action action) {
    try {
        action();
    } catch (const NARROW_CHAR_PAL::AssertFailure& failure) {
        return failure.getDescription();
    }
    return "nothing thrown";
}

} // namespace kestrix_test
