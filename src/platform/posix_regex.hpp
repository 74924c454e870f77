#pragma once

#include <regex.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// A compiled POSIX regular expression that works on bytes, whatever the process's locale.
/// Several threads may match at once.
class PosixRegex {
public:
    struct Match {
        /// 0, REG_NOMATCH, or another code for `errorText`.
        int code = REG_NOMATCH;
        /// What the first sub-expression matched; points into the searched text.
        std::string_view firstGroup;
    };

    /// `flags` are those of `regcomp`.
    PosixRegex(std::string pattern, int flags);
    ~PosixRegex();
    PosixRegex(const PosixRegex&) = delete;
    PosixRegex& operator=(const PosixRegex&) = delete;

    const std::string& pattern() const { return pattern_; }

    /// 0, or why the pattern did not compile. Then nothing matches.
    int compileError() const { return compileError_; }
    std::string errorText(int code) const;

    std::size_t numberOfGroups() const { return regex_.re_nsub; }

    Match search(const char* text) const;
    bool isFoundIn(std::string_view text) const;

private:
    std::string pattern_;
    regex_t regex_{};
    int compileError_ = 0;
};

} // namespace kestrix_internal
