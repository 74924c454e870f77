#pragma once

#include "kestrix/server_config/parse_rules.hpp"

#include <cstddef>
#include <string>

namespace kestrix_internal {

/// The size of the server's buffer for an expression, its terminating zero included.
inline constexpr std::size_t kParseRuleBufferSize = 128;

/// Compiling and applying parse rules, which only the library itself does. `errors` may be null.
struct ParseRuleAccess {
    static bool isCompiled(const zentavo::zv_zaroveule& rule) { return rule.compiled_ != nullptr; }

    /// Reports an expression that is faulty or has other than one sub-expression.
    static void compile(zentavo::zv_zaroveule& rule, zentavo::zv_errs* errors) {
        rule.compileAccessionRegex(errors);
    }

    /// What the sub-expression of a compiled rule matches in `text`; empty if nothing does.
    static std::string apply(const zentavo::zv_zaroveule& rule, const char* text,
                             zentavo::zv_errs* errors, bool reportNoMatch) {
        return rule.regexStr(text, errors, reportNoMatch);
    }
};

} // namespace kestrix_internal
