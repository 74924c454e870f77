#include "kestrix/server_config/parse_rules.hpp"

#include "platform/posix_regex.hpp"
#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/parse_rule_access.hpp"
#include "server_config/section_source.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr const char* kRulePrefix = "RULE_";
constexpr std::size_t kMaxRuleLength = kParseRuleBufferSize - 2;
constexpr std::size_t kMaxReportedTextLength = 200;

std::string keyOfRule(int number) {
    return kRulePrefix + std::to_string(number);
}

} // namespace

zv_zaroveule& zv_zaroveule::operator=(const zv_zaroveule& right) {
    copyFrom(&right);
    return *this;
}

void zv_zaroveule::copyFrom(const zv_zaroveule* right) {
    if (right == nullptr || right == this)
        return;
    available_ = right->available_;
    text_ = right->text_;
    compiled_ = right->compiled_;
    if (compiled_ && compiled_->pattern() != text_)
        compileAccessionRegex(nullptr);
}

void zv_zaroveule::setRuleStr(const char* text) {
    assignSingleLine(text_, text);
}

void zv_zaroveule::compileAccessionRegex(zv_errs* errors) {
    compiled_.reset();
    auto regex = std::make_shared<const PosixRegex>(text_, REG_ICASE);
    if (const int code = regex->compileError(); code != 0) {
        if (errors != nullptr)
            errors->setError(zv_errs::ERR_KTX_COMPILE_PARSE_RULE, text_, regex->errorText(code));
    } else if (regex->numberOfGroups() != 1) {
        if (errors != nullptr)
            errors->setError(zv_errs::ERR_KTX_NEED_1_EXP_IN_PARSE_RULE, regex->numberOfGroups(),
                             text_);
    } else {
        compiled_ = std::move(regex);
    }
}

std::string zv_zaroveule::regexStr(const char* text, zv_errs* errors, bool reportNoMatch) const {
    if (text == nullptr || *text == '\0')
        return {};
    if (!compiled_) {
        if (errors != nullptr)
            errors->setError(zv_errs::ERR_KTX_COMPILE_PARSE_RULE, text_, "Was not compiled");
        return {};
    }

    const PosixRegex::Match match = compiled_->search(text);
    if (match.code != 0 && errors != nullptr) {
        if (match.code != REG_NOMATCH)
            errors->setError(zv_errs::ERR_KTX_REGEX_ERROR, compiled_->errorText(match.code), text_);
        else if (reportNoMatch)
            errors->setError(zv_errs::ERR_KTX_NO_REGEX_MATCH,
                             viewOf(text).substr(0, kMaxReportedTextLength), text_);
    }
    return std::string(match.firstGroup);
}

zv_parseoptions::zv_parseoptions() : rules_(kNumberOfRules) {
    setDefaultDelimiter("\t");
}

void zv_parseoptions::defaultValues() {
    const zv_parseoptions defaults;
    *this = defaults; // Copied, not moved, so that pointers to the rules stay valid.
}

void zv_parseoptions::copyFrom(const zv_parseoptions* right) {
    if (right != nullptr)
        *this = *right;
}

const zv_zaroveule* zv_parseoptions::getZarovEule(int number) const {
    return pointerAt(rules_, number);
}

void zv_parseoptions::setZarovEule(int number, const zv_zaroveule* rule) {
    if (!hasIndex(rules_, number) || rule == nullptr)
        return;
    rules_[number] = *rule;
    if (rule->isAvailable())
        setPropValStringByName(keyOfRule(number).c_str(), inQuotes(rule->getRuleStr()).c_str());
    else
        delProp(keyOfRule(number).c_str());
}

void zv_parseoptions::dropZarovEule(int number) {
    const zv_zaroveule none;
    setZarovEule(number, &none);
}

void zv_parseoptions::clearZarovEules() {
    delPropStart(kRulePrefix);
    for (zv_zaroveule& rule : rules_)
        rule.defaultValues();
}

int zv_parseoptions::findOrAddZarovEule(const char* text, bool& added) {
    added = false;
    if (text == nullptr || hasLineBreak(text))
        return -1;

    int lowestFree = -1;
    for (int number = kNumberOfRules - 1; number >= 1; --number) {
        if (!rules_[number].isAvailable())
            lowestFree = number;
        else if (rules_[number].getRuleStr() == text)
            return number;
    }

    added = lowestFree >= 0;
    zv_zaroveule rule;
    rule.setAvailable(true);
    rule.setRuleStr(text);
    setZarovEule(lowestFree, &rule);
    return lowestFree;
}

void zv_parseoptions::read(SectionSource& source) {
    while (const auto line = source.nextSetting(*this)) {
        const auto reportWithNumber = [&](int errorNumber, auto number) {
            source.errors().setError(errorNumber, source.fileName(), number,
                                     withoutPassword(*line));
        };
        std::string_view rest = *line;
        if (!consumePrefixIgnoringCase(rest, kRulePrefix)) {
            source.report(zv_errs::ERR_KTX_INVALID_PARSE_RULE, *line);
            continue;
        }

        const int number = toInt(rest);
        const auto text = textBetweenQuotes(*line);
        if (!hasIndex(rules_, number)) {
            reportWithNumber(zv_errs::ERR_KTX_INVALID_PARSE_RULE_NO, kNumberOfRules);
        } else if (rules_[number].isAvailable()) {
            reportWithNumber(zv_errs::ERR_KTX_RULE_NO_ALREADY_DEFINED, number);
        } else if (!text) {
            source.report(zv_errs::ERR_KTX_MISSING_QUOTE_IN_PARSE_RULE, *line);
        } else if (text->size() > kMaxRuleLength) {
            reportWithNumber(zv_errs::ERR_KTX_PARSE_LEN_EXCEED, kParseRuleBufferSize);
        } else {
            rules_[number].setAvailable(true);
            rules_[number].setRuleStr(std::string(*text).c_str());
        }
    }
}

} // namespace zentavo
