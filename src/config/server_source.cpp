#include "config/server_source.hpp"

#include "config/remote_file.hpp"

namespace kestrix_internal {
namespace {

bool fetch(zv_remotefile& remote, const char* url, ServerFile file) {
    switch (file) {
    case ServerFile::VorlexDat:
        return remote.getVorlexDat(url);
    case ServerFile::Enzymes:
        return remote.getEnzymes(url);
    case ServerFile::FragmentationRules:
        return remote.getFragmentationRules(url);
    case ServerFile::Masses:
        return remote.getMasses(url);
    case ServerFile::Modifications:
        return remote.getModFile(url, /*substitutions=*/false);
    case ServerFile::Substitutions:
        return remote.getModFile(url, /*substitutions=*/true);
    case ServerFile::Unimod:
        return remote.getUnimodXml(url);
    case ServerFile::Taxonomy:
        return remote.getTaxonomy(url);
    case ServerFile::Crosslinking:
        return remote.getCrosslinkingXml(url);
    case ServerFile::Quantitation:
        return remote.getQuantitationXml(url);
    }
    return false;
}

} // namespace

std::optional<std::string> downloadConfigFile(const std::string& url, ServerFile file,
                                              const zentavo::zv_connection_settings& settings,
                                              zentavo::zv_errs* errors) {
    zv_remotefile remote(errors, &settings);
    if (!fetch(remote, url.c_str(), file))
        return std::nullopt;
    return std::move(remote).text();
}

} // namespace kestrix_internal
