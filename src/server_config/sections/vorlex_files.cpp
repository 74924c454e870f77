#include "kestrix/server_config/vorlex_files.hpp"

#include "platform/text.hpp"

namespace zentavo {

using kestrix_internal::viewOf;

void zv_vorlexfiles::copyFrom(const zv_vorlexfiles* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_vorlexfiles::setModifications(const char* path) {
    modifications_ = viewOf(path);
}

void zv_vorlexfiles::setEnzymes(const char* path) {
    enzymes_ = viewOf(path);
}

void zv_vorlexfiles::setFrequencies(const char* path) {
    frequencies_ = viewOf(path);
}

void zv_vorlexfiles::setNodeListFile(const char* path) {
    nodeListFile_ = viewOf(path);
}

} // namespace zentavo
