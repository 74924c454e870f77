/*
 * Feeds Xerces the bytes of a document from a string stream, a std::istream or a local file. Each
 * makeStream allocates a stream that Xerces then owns and drains through readBytes, where a count
 * of 0 means the end. The string stream and the istream are borrowed and must outlive the parse,
 * while the file stream owns its file.
 */
#include "xml/input_sources.hpp"

#include "kestrix/platform/input_string_stream.hpp"
#include "platform/file.hpp"
#include "xml/assertion.hpp"
#include "xml/transcoding.hpp"

#include <xercesc/util/PlatformUtils.hpp>

#include <algorithm>
#include <cstring>
#include <istream>

namespace {

[[noreturn]] void throwReadFailure() {
    throw xercesc::XMLPlatformUtilsException(__FILE__, __LINE__,
                                             xercesc::XMLExcepts::File_CouldNotReadFromFile);
}

} // namespace

namespace xmlu {

XCS_InputStream::XCS_InputStream(zentavo::zv_input_string_stream* stream) : stream_(stream) {
    // Xerces must find the whole XML declaration in its first block, and leaks if reading that
    // block throws. So the first pieces are gathered here.
    constexpr std::size_t kFirstBlockSize = 1024;
    // Pieces of 400 bytes are gathered until there are 1200; a shorter document stops at its end.
    while (piece_.size() < kFirstBlockSize && !ended_) {
        piece_ += nextPiece();
    }
}

std::string XCS_InputStream::nextPiece() {
    std::string piece = ended_ ? "" : stream_->read();
    // An empty piece marks the end, after which the source is not read again.
    ended_ = piece.empty();
    return piece;
}

XMLSize_t XCS_InputStream::readBytes(XMLByte* toFill, XMLSize_t maxToRead) {
    // A piece of 1500 bytes asked for in blocks of 1000 is delivered as 1000 and 500, and only the
    // call after that fetches the next piece.
    if (deliveredOfPiece_ == piece_.size()) {
        piece_ = nextPiece();
        deliveredOfPiece_ = 0;
    }
    const std::size_t count = std::min(maxToRead, piece_.size() - deliveredOfPiece_);
    std::memcpy(toFill, piece_.data() + deliveredOfPiece_, count);
    deliveredOfPiece_ += count;
    position_ += count;
    return count;
}

xercesc::BinInputStream* XCS_InputSource::makeStream() const {
    return new (getMemoryManager()) XCS_InputStream(stream_);
}

XMLSize_t XCS_BinSTLInputStream::readBytes(XMLByte* toFill, XMLSize_t maxToRead) {
    require(toFill, "toFill is NULL");
    stream_.read(reinterpret_cast<char*>(toFill), static_cast<std::streamsize>(maxToRead));
    // A short last block sets the fail and end flags too, so only the bad flag means a real read
    // error.
    if (stream_.bad()) {
        throwReadFailure();
    }
    const auto count = static_cast<XMLSize_t>(stream_.gcount());
    position_ += count;
    return count;
}

xercesc::BinInputStream* XCS_STLInputSource::makeStream() const {
    return new (getMemoryManager()) XCS_BinSTLInputStream(stream_);
}

} // namespace xmlu

namespace kestrix_internal {

namespace {

class FileInputStream : public xercesc::BinInputStream {
public:
    explicit FileInputStream(File file) : file_(std::move(file)) {}

    XMLFilePos curPos() const override { return position_; }
    const XMLCh* getContentType() const override { return nullptr; }

    XMLSize_t readBytes(XMLByte* toFill, XMLSize_t maxToRead) override {
        const std::int64_t count = file_.read(toFill, maxToRead);
        // Tested while still signed, as a negative count would turn into a huge size on return.
        if (count < 0) {
            throwReadFailure();
        }
        position_ += count;
        return count;
    }

private:
    File file_;
    XMLFilePos position_ = 0;
};

} // namespace

FileInputSource::FileInputSource(std::string path)
    : InputSource(transcodeToXml(path).c_str()), path_(std::move(path)) {}

xercesc::BinInputStream* FileInputSource::makeStream() const {
    File file = File::openForReading(path_);
    return file ? new (getMemoryManager()) FileInputStream(std::move(file)) : nullptr;
}

} // namespace kestrix_internal
