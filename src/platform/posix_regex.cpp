#include "platform/posix_regex.hpp"

#include "platform/classic_locale.hpp"

#include <array>
#include <clocale>
#include <utility>

namespace kestrix_internal {
namespace {

/// Puts the calling thread, and no other, into the "C" locale for a while.
class ClassicLocaleScope {
public:
    ClassicLocaleScope() : previous_(uselocale(classicLocale())) {}
    ~ClassicLocaleScope() { uselocale(previous_); }
    ClassicLocaleScope(const ClassicLocaleScope&) = delete;
    ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

private:
    locale_t previous_;
};

} // namespace

PosixRegex::PosixRegex(std::string pattern, int flags) : pattern_(std::move(pattern)) {
    const ClassicLocaleScope scope;
    compileError_ = regcomp(&regex_, pattern_.c_str(), flags);
}

PosixRegex::~PosixRegex() {
    if (compileError_ == 0)
        regfree(&regex_);
}

std::string PosixRegex::errorText(int code) const {
    const ClassicLocaleScope scope;
    std::string text(regerror(code, &regex_, nullptr, 0), '\0');
    regerror(code, &regex_, text.data(), text.size());
    text.pop_back();
    return text;
}

PosixRegex::Match PosixRegex::search(const char* text) const {
    if (compileError_ != 0)
        return {compileError_, {}};

    const ClassicLocaleScope scope;
    std::array<regmatch_t, 2> groups{{{-1, -1}, {-1, -1}}};
    const int code = regexec(&regex_, text, groups.size(), groups.data(), 0);
    if (code != 0 || groups[1].rm_so < 0)
        return {code, {}};
    return {code, {text + groups[1].rm_so, text + groups[1].rm_eo}};
}

bool PosixRegex::isFoundIn(std::string_view text) const {
    return search(std::string(text).c_str()).code == 0;
}

} // namespace kestrix_internal
