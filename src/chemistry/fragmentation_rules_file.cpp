#include "kestrix/chemistry/fragmentation_rules_file.hpp"

#include "chemistry/fragmentation_keywords.hpp"
#include "config/file_source.hpp"
#include "platform/numbers.hpp"

#include <optional>
#include <utility>

namespace zentavo {

using namespace kestrix_internal;
namespace keyword = fragmentation_keyword;

namespace {

using Rules = zv_fragmentationrules;

constexpr const char* kDefaultFileName = "../config/fragmentation_rules";
constexpr std::size_t kLineLimit = 127;
constexpr std::size_t kShortestTitle = 2;
constexpr auto kUnknownMode = static_cast<Rules::ACQUISITION_MODE>(-1);

Rules::ACQUISITION_MODE acquisitionModeNamed(std::string_view name) {
    if (name == "DDA") {
        return Rules::ACQUISITION_MODE_DDA;
    }
    return name == "DIA" ? Rules::ACQUISITION_MODE_DIA : kUnknownMode;
}

/// An unknown line has no effect.
void readSetting(Rules& rules, std::string_view line) {
    if (consumePrefixIgnoringCase(line, keyword::kMinInternalMass)) {
        rules.setMinInternalMass(toDouble(line));
    } else if (consumePrefixIgnoringCase(line, keyword::kMaxInternalMass)) {
        rules.setMaxInternalMass(toDouble(line));
    } else if (consumePrefixIgnoringCase(line, keyword::kAcquisitionMode)) {
        rules.setAcquisitionMode(acquisitionModeNamed(trim(line, " ")));
    } else if (consumePrefixIgnoringCase(line, keyword::kPercolate)) {
        rules.setOption_PERCOLATE(toInt(line));
    } else if (consumePrefixIgnoringCase(line, keyword::kMlAdapterParam)) {
        rules.setOption_ML_ADAPTER_PARAM(std::string(trim(line, " ")));
    }
}

/// Appends the definitions and comments of an open source to a list.
class InstrumentReader {
public:
    InstrumentReader(CommentedEntries<Rules>& instruments, zv_errs& errors,
                     PartialRead& partialRead)
        : instruments_(instruments), errors_(errors), partialRead_(partialRead) {}

    void read(zv_filesource& source) {
        while (const auto line = source.getLine(kLineLimit)) {
            if (isStatusPageHeading(*line)) {
                errors_.setError(zv_errs::ERR_KTX_VORLEX_NOT_RUNNING);
                partialRead_.set(errors_, zv_errs::ERR_KTX_VORLEX_NOT_RUNNING);
                return;
            }
            readLine(*line);
        }
        closeIncomplete();
        if (!comments_.empty()) {
            instruments_.comments.append(comments_);
        }
        if (const auto line = source.overlongLine()) {
            reportLoss(concat("Line is too long: ", *line));
        }
    }

private:
    void readLine(std::string_view line) {
        if (!open_) {
            if (isCommentOrBlank(line)) {
                comments_.append(line) += '\n';
                return;
            }
            instruments_.comments.append(std::exchange(comments_, {}));
        }
        if (consumePrefixIgnoringCase(line, concat(keyword::kTitle, ':'))) {
            start(trim(takeField(line, '\r'), kBlanks));
        } else if (open_) {
            readBodyLine(line);
        } else if (line.starts_with('*') || isAsciiDigit(line.front())) {
            reportMissingTitle();
        }
    }

    void start(std::string_view title) {
        closeIncomplete();
        if (title.size() < kShortestTitle) {
            // The lines up to the next title belong to no instrument.
            reportLoss("Invalid title");
            titleProblemReported_ = true;
            return;
        }
        open_.emplace().setTitle(std::string(title).c_str());
    }

    void readBodyLine(std::string_view line) {
        if (line.starts_with('*')) {
            close();
            return;
        }
        open_->appendText(line.data());
        if (line.empty() || !isAsciiDigit(line.front())) {
            readSetting(*open_, line);
        } else if (const int series = toInt(line); series < 1 || series > Rules::getLastSeries()) {
            report("Invalid number in section");
        } else {
            open_->setSeriesUsed(series, true);
        }
    }

    void close() {
        open_->verifyRule(&errors_, /*fix=*/true);
        instruments_.entries.append(&*open_);
        open_.reset();
        titleProblemReported_ = false;
    }

    void closeIncomplete() {
        if (open_) {
            report("Incomplete instrument definition");
            close();
        }
    }

    void reportMissingTitle() {
        if (!std::exchange(titleProblemReported_, true)) {
            reportLoss("Missing instrument title");
        }
    }

    void report(std::string_view problem) {
        errors_.setError(zv_errs::ERR_KTX_FRAGMENTATION_RULES, problem);
    }

    /// For a problem after which saving would not write back every line read.
    void reportLoss(std::string_view problem) {
        report(problem);
        partialRead_.set(errors_, zv_errs::ERR_KTX_FRAGMENTATION_RULES);
    }

    CommentedEntries<Rules>& instruments_;
    zv_errs& errors_;
    PartialRead& partialRead_;
    std::optional<Rules> open_;
    std::string comments_;
    bool titleProblemReported_ = false;
};

} // namespace

zv_fragrulesfile::zv_fragrulesfile() : fileName_(kDefaultFileName) {}

zv_fragrulesfile::zv_fragrulesfile(const char* fileName, const zv_connection_settings* cs)
    : fileName_(viewOf(fileName)) {
    if (cs) {
        connectionSettings_ = *cs;
    }
    read_file();
}

void zv_fragrulesfile::copyFrom(const zv_fragrulesfile* src) {
    assignFrom(*this, src);
}

void zv_fragrulesfile::defaultValues() {
    clearAllErrors();
    partialRead_.clear();
    instruments_ = {};
    fileName_ = kDefaultFileName;
}

void zv_fragrulesfile::setFileName(const char* fileName) {
    fileName_ = viewOf(fileName);
}

void zv_fragrulesfile::read_file() {
    if (fileName_.empty()) {
        fileName_ = kDefaultFileName;
    }
    zv_filesource source(getErrorHandler(), &connectionSettings_);
    if (source.open(fileName_.c_str(), ServerFile::FragmentationRules)) {
        InstrumentReader(instruments_, *getErrorHandler(), partialRead_).read(source);
    } else {
        markFailedOpen(partialRead_, fileName_.c_str(), *getErrorHandler());
    }
}

void zv_fragrulesfile::read_buffer(const char* text) {
    zv_filesource source(getErrorHandler(), &connectionSettings_);
    if (source.openBuffer(text)) {
        InstrumentReader(instruments_, *getErrorHandler(), partialRead_).read(source);
    }
}

void zv_fragrulesfile::save_file() {
    if (fileName_.empty()) {
        fileName_ = kDefaultFileName;
    }
    if (!partialRead_.refusesSave(fileName_, *getErrorHandler())) {
        saveConfigFile(fileName_, instruments_.text(), getErrorHandler());
    }
}

const zv_fragmentationrules* zv_fragrulesfile::getInstrumentByNumber(int index) const {
    return instruments_.get(index);
}

const zv_fragmentationrules* zv_fragrulesfile::getInstrumentByName(const char* name) const {
    return instruments_.get(instruments_.find(name));
}

std::string zv_fragrulesfile::getInstrumentName(int index) const {
    const zv_fragmentationrules* rules = instruments_.get(index);
    return rules ? rules->getTitle() : "";
}

void zv_fragrulesfile::appendInstrument(const zv_fragmentationrules* rules) {
    instruments_.entries.append(rules);
}

bool zv_fragrulesfile::updateInstrumentByNumber(int index, zv_fragmentationrules rules) {
    return instruments_.entries.update(index, &rules);
}

bool zv_fragrulesfile::updateInstrumentByName(const char* name, zv_fragmentationrules rules) {
    return instruments_.entries.update(instruments_.find(name), &rules);
}

bool zv_fragrulesfile::deleteInstrumentByNumber(int index) {
    return instruments_.erase(index);
}

bool zv_fragrulesfile::deleteInstrumentByName(const char* name) {
    return instruments_.erase(instruments_.find(name));
}

void zv_fragrulesfile::clearInstruments() {
    instruments_.entries.clear();
}

} // namespace zentavo
