// The ExecAfterSearch options. Filling in their placeholders needs the results module.

#include "kestrix/logging/error_list.hpp"
#include "kestrix/server_config/options.hpp"
#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/options/option_table.hpp"

#include <optional>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr int kMaxCommands = zv_vorlexoptions::MAX_EXEC_AFTER_SEARCH;
constexpr Range<int> kWaitNumbers{0, kMaxCommands};
constexpr Range<int> kLoggingLevels{0, 3};

/// Removes an item such as "waitfor:2;" from the options, and returns its number.
std::optional<int> takeItem(std::string& options, std::string_view name) {
    const std::size_t at = options.find(name);
    if (at == std::string::npos)
        return std::nullopt;
    std::string_view rest = std::string_view(options).substr(at + name.size());
    const int number = toInt(takeField(rest, ';'));
    options = std::string(trim(concat(options.substr(0, at), rest), " "));
    return number;
}

/// Checks commands, reporting to a list if it has one.
class CommandChecker {
public:
    explicit CommandChecker(zv_errs* errors) : errors_(errors) {}

    std::vector<CommandAfterSearch> check(const std::vector<std::string>& values) {
        std::vector<CommandAfterSearch> commands(kMaxCommands);
        for (int n = 1; n <= countOf(values); ++n) {
            if (!values[n - 1].empty())
                commands[n - 1] = parse(n, values[n - 1]);
        }
        for (int n = 1; n <= countOf(values); ++n) {
            int& waitFor = commands[n - 1].waitFor;
            if (waitFor > 0 && commands[waitFor - 1].command.empty()) {
                report(zv_errs::ERR_KTX_EXEC_AFTER_SEARCH_DEPENDS, n, waitFor, waitFor,
                       values[n - 1]);
                waitFor = 0;
            }
        }
        return commands;
    }

    int faults() const { return faults_; }

private:
    CommandAfterSearch parse(int n, std::string_view value) {
        std::string_view rest = value;
        const std::string_view options = trim(takeField(rest, ','), " ");
        const std::string_view title = trim(takeField(rest, ','), " ");
        const std::string_view command = trim(rest, " ");
        if (options.empty() || command.empty()) {
            report(zv_errs::ERR_KTX_EXEC_AFTER_SEARCH_INVALID, n, value);
            return {};
        }

        const int earlierFaults = faults_;
        CommandAfterSearch parsed;
        parsed.otherOptions = options;
        if (const auto waitFor = takeItem(parsed.otherOptions, "waitfor:");
            waitFor && kWaitNumbers.contains(*waitFor))
            parsed.waitFor = *waitFor;
        else
            report(zv_errs::ERR_KTX_EXEC_AFTER_SEARCH_INVALID, n, value);

        if (const int level = takeItem(parsed.otherOptions, "logging:").value_or(0);
            kLoggingLevels.contains(level))
            parsed.loggingLevel = level;
        else
            report(zv_errs::ERR_KTX_EXEC_AFTER_SEARCH_LOGGING, n, value);

        if (faults_ == earlierFaults) {
            parsed.title = title;
            parsed.command = command;
        }
        return parsed;
    }

    template <typename... Arguments>
    void report(int errorNumber, const Arguments&... arguments) {
        ++faults_;
        if (errors_ != nullptr)
            errors_->setError(errorNumber, arguments...);
    }

    zv_errs* errors_;
    int faults_ = 0;
};

} // namespace

std::string zv_vorlexoptions::getExecAfterSearch(int n) const {
    return valueAt(values_.execAfterSearch, n - 1LL);
}

void zv_vorlexoptions::setExecAfterSearch(int n, std::string value) {
    if (n < 1 || n > kMaxCommands || hasLineBreak(value))
        return;

    std::vector<std::string> values = values_.execAfterSearch;
    values.resize(kMaxCommands);
    values[n - 1] = value;
    CommandChecker checker(nullptr);
    checker.check(values);
    if (checker.faults() != 0)
        return;

    values_.execAfterSearch = std::move(values);
    setPropValStringByName(concat(kExecAfterSearchPrefix, std::to_string(n)).c_str(),
                           value.c_str());
}

void zv_vorlexoptions::checkExecAfterSearch(zv_errs& errors) {
    checkedCommands_ = CommandChecker(&errors).check(values_.execAfterSearch);
}

} // namespace zentavo
