#include "results/database/dat28_indexer.hpp"

#include "logging/log_macros.hpp"
#include "platform/text.hpp"
#include "results/database/dat28_generator.hpp"

#include <algorithm>
#include <iterator>

namespace kestrix_internal {

using zentavo::zv_errs;
using zentavo::zv_log;

namespace {
constexpr const char* kIndexThisLine = "kestrix_internal::zv_dat28indexer::indexThisLine";
}

zv_dat28indexer::zv_dat28indexer() : logger_(zv_errs::sev_warn, true) {}

std::string zv_dat28indexer::mimeSectionDivider_nl() const {
    return concat("--", boundary_, lineEnd_);
}

std::string zv_dat28indexer::keyval_nl(const std::string& key, int value) const {
    return concat(key, '=', std::to_string(value), lineEnd_);
}

void zv_dat28indexer::indexHeaderLine(const std::string& line, int lineNumber) {
    if (!line.starts_with(kSectionHeaderPrefix))
        return;
    KESTRIX_LOG(logger_, zv_log::LOGMSG_REPORT_FUNCTION_ENTRY, kIndexThisLine);
    // The prefix is followed by the name in double quotes.
    const std::size_t start = kSectionHeaderPrefix.size() + 1;
    if (line.size() <= start)
        return;
    const std::size_t end = line.find('"', start);
    const std::string name = line.substr(start, end == std::string::npos ? end : end - start);
    entries_.push_back(keyval_nl(name, lineNumber));
    KESTRIX_LOG(logger_, zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kIndexThisLine, entries_.back());
}

std::vector<std::string> zv_dat28indexer::getIndexSectionLines() const {
    std::vector<std::string> lines = indexSectionStart();
    lines.insert(lines.end(), entries_.begin(), entries_.end());
    return lines;
}

std::vector<std::string> zv_dat28indexer::takeIndexSectionLines() {
    std::vector<std::string> lines = indexSectionStart();
    lines.reserve(lines.size() + entries_.size());
    std::ranges::move(entries_, std::back_inserter(lines));
    entries_ = {};
    return lines;
}

std::vector<std::string> zv_dat28indexer::indexSectionStart() const {
    return {mimeSectionDivider_nl(), concat(kSectionHeaderPrefix, "\"index\"", lineEnd_), lineEnd_};
}

} // namespace kestrix_internal
