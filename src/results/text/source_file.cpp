#include "results/text/source_file.hpp"

#include <algorithm>

namespace kestrix_internal {

SourceFile::SourceFile(File file, std::string name, zentavo::zv_errs& errors)
    : file_(std::move(file)), name_(std::move(name)),
      size_(std::max<std::int64_t>(file_.size(), 0)), errors_(&errors) {}

bool SourceFile::readInto(Extent extent, char* destination) const {
    if (file_.readExactlyAt(extent.begin, destination, extent.size()))
        return true;
    errors_->setError(zentavo::zv_errs::ERR_READINGFILE, name_);
    return false;
}

std::string_view SourceFile::read(Extent extent, std::string& buffer) const {
    if (extent.size() <= 0)
        return {};
    if (std::ssize(buffer) < extent.size())
        buffer.resize(extent.size());
    if (!readInto(extent, buffer.data()))
        return {};
    return std::string_view(buffer).substr(0, extent.size());
}

std::string_view SourceFile::readLine(std::int64_t offset, std::string& buffer) const {
    constexpr std::int64_t kUsualLineLength = 256;
    const std::string_view lines = readLines({offset, size_}, kUsualLineLength, buffer);
    const std::size_t lineFeed = lines.find('\n');
    return lineFeed == std::string_view::npos ? lines : lines.substr(0, lineFeed + 1);
}

std::string_view SourceFile::readLines(Extent extent, std::int64_t blockSize,
                                       std::string& buffer) const {
    constexpr int kGrowth = 4;
    for (; blockSize < extent.size(); blockSize *= kGrowth) {
        const std::string_view block = read({extent.begin, extent.begin + blockSize}, buffer);
        if (block.empty())
            return {};
        if (const std::size_t lineFeed = block.rfind('\n'); lineFeed != std::string_view::npos)
            return block.substr(0, lineFeed + 1);
    }
    return read(extent, buffer);
}

} // namespace kestrix_internal
