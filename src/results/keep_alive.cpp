#include "results/keep_alive.hpp"

#include "platform/numbers.hpp"

#include <algorithm>
#include <cstdio>

namespace kestrix_internal {
namespace {

/// By task.
constexpr std::array<std::string_view, KeepAlive::Task::KA_LAST> kTaskPrefixes = {
    "ci=", "rf=", "ap=", "gp=", "ul=", "qu=", "cc=", "fd="};

/// The text from `from` up to the next place where some task's text starts.
std::string_view upToNextTask(std::string_view text, std::size_t from) {
    std::size_t end = text.size();
    for (const std::string_view prefix : kTaskPrefixes) {
        if (const std::size_t at = text.find(prefix); at >= from)
            end = std::min(end, at);
    }
    return text.substr(from, end - from);
}

} // namespace

KeepAlive::KeepAlive(int interval, std::string_view text, std::string_view fileName)
    : interval_(interval), text_(text), fileName_(fileName), started_(std::time(nullptr)),
      lastWritten_(started_) {}

int KeepAlive::interval() const {
    const std::scoped_lock lock(mutex_);
    return interval_;
}

std::string KeepAlive::text() const {
    const std::scoped_lock lock(mutex_);
    return text_;
}

void KeepAlive::configure(int interval, std::string_view text) {
    const std::scoped_lock lock(mutex_);
    if (interval != -1)
        interval_ = interval;
    text_ = text;
}

void KeepAlive::prepare(std::string_view text, bool resetTimes) {
    if (text.empty())
        return;
    const std::scoped_lock lock(mutex_);
    for (std::size_t task = 0; task < taskTexts_.size(); ++task) {
        const std::size_t at = text.find(kTaskPrefixes[task]);
        taskTexts_[task] =
            upToNextTask(text, at == text.npos ? 0 : at + kTaskPrefixes[task].size());
    }
    if (resetTimes)
        started_ = lastWritten_ = std::time(nullptr);
}

void KeepAlive::record(Task task, int percent, std::string_view accession, int hit, int query) {
    const std::scoped_lock lock(mutex_);
    // The start and the end of a task are always shown.
    if (task != report_.task || (percent == 100 && report_.percent != 100))
        lastWritten_ = 0;
    report_.task = task;
    report_.percent = percent;
    report_.accession = accession;
    report_.hit = hit;
    report_.query = query;
}

bool KeepAlive::writeIfDue() {
    const std::scoped_lock lock(mutex_);
    if (interval_ == 0)
        return false;
    const std::time_t now = std::time(nullptr);
    if (now - lastWritten_ < interval_)
        return false;
    std::fputs(expandedText(now).c_str(), stdout);
    std::fflush(stdout);
    lastWritten_ = now;
    return true;
}

KeepAlive::Report KeepAlive::lastReport(std::string& text) const {
    const std::scoped_lock lock(mutex_);
    text = expandedText(std::time(nullptr));
    return report_;
}

std::string KeepAlive::expandedText(std::time_t now) const {
    if (report_.task < 0 || report_.task >= Task::KA_LAST)
        return {};
    const std::pair<std::string_view, std::string> placeholders[] = {
        {"%d", formatGeneral(std::difftime(now, started_))},
        {"%p", std::to_string(report_.percent)},
        {"%h", std::to_string(report_.hit)},
        {"%q", std::to_string(report_.query)},
        {"%a", report_.accession},
        {"%f", fileName_},
    };
    std::string text = taskTexts_[report_.task];
    for (const auto& [placeholder, value] : placeholders)
        text = replaceAll(text, placeholder, value);
    return text;
}

} // namespace kestrix_internal
