// The command lines of external tools, built from the templates in the Options section.

#include "kestrix/server_config/options.hpp"
#include "server_config/line_text.hpp"

#include <algorithm>
#include <initializer_list>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr int kMaxCompressToolWords = 20;
constexpr int kMaxSearchToolWords = 30;

struct Placeholder {
    std::string_view name;
    std::string_view text;
};

std::string fillTemplate(std::string_view command, int maxWords,
                         std::initializer_list<Placeholder> placeholders) {
    std::string line;
    for (int i = 0; i < maxWords; ++i) {
        std::string_view word = takeWord(command);
        if (word.empty())
            break;
        if (word.starts_with('$')) {
            const auto* known = std::ranges::find(placeholders, word, &Placeholder::name);
            word = known != placeholders.end() ? known->text : "";
        }
        line += concat(word, ' ');
    }
    return line;
}

} // namespace

std::string zv_vorlexoptions::getCompressToolCommandLineFasta(DATABASE_TYPE, const std::string&,
                                                              const std::string&) const {
    return {};
}

std::string
zv_vorlexoptions::getCompressToolCommandLineLibrary(const std::string& logFile,
                                                    const std::string& inputFile,
                                                    const std::string& outputDirectory) const {
    return fillTemplate(
        values_.compressToolSL, kMaxCompressToolWords,
        {{"$logfile", logFile}, {"$inputfile", inputFile}, {"$outputdirectory", outputDirectory}});
}

std::string zv_vorlexoptions::getPepSearchToolCommandLine(
    const std::string& peptideToleranceUnit, const double& peptideTolerance,
    const std::string& ionToleranceUnit, const double& ionTolerance, const std::string& libraryName,
    const std::string& inputFile, const std::string& outputFile) const {
    const bool hasIonTolerance = !ionToleranceUnit.empty() && ionTolerance > 0;
    std::string line =
        fillTemplate(values_.librarySearch, kMaxSearchToolWords,
                     {{"$peptidetoleranceunit", peptideToleranceUnit},
                      {"$peptidetolerance", formatGeneral(peptideTolerance)},
                      {"$iontoleranceunit", hasIonTolerance ? ionToleranceUnit : ""},
                      {"$iontolerance", hasIonTolerance ? formatGeneral(ionTolerance) : ""},
                      {"$libname", libraryName},
                      {"$inputfile", inputFile},
                      {"$outputfile", outputFile}});

    for (const std::string_view required : {"/OutDeltaPrecursorMz", "/OutPrecursorMz"}) {
        if (!contains(line, required))
            line += concat(required, ' ');
    }
    return line;
}

std::string zv_vorlexoptions::getPercolatorRtFlags(bool hasRetentionTimes,
                                                   bool useRetentionTimes) const {
    const std::string_view flags = values_.percolatorExeFlags;
    if (!hasRetentionTimes || !useRetentionTimes) {
        for (const std::string_view option : {"-D ", "--doc "}) {
            const std::size_t at = flags.find(option);
            if (at == std::string_view::npos)
                continue;
            std::string_view rest = flags.substr(at + option.size());
            takeWord(rest, " ");
            return concat(flags.substr(0, at), rest);
        }
    }
    return std::string(flags);
}

std::string zv_vorlexoptions::getPercolatorExeFlags(bool hasRetentionTimes,
                                                    std::vector<std::string> files,
                                                    PERC_EXE_RT mode) const {
    if (files.size() < 3)
        return {};
    const bool useRetentionTimes =
        mode == PERC_EXE_RT_USE_OPTIONS ? isPercolatorUseRT() : mode == PERC_EXE_RT_ON;
    return concat(getPercolatorRtFlags(hasRetentionTimes, useRetentionTimes), " -j ", files[0],
                  " -B ", files[2], " -r ", files[1]);
}

} // namespace zentavo
