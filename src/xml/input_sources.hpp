#pragma once

// Ways to hand Xerces a document.

#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>

#include <iosfwd>
#include <string>

namespace zentavo {
class zv_input_string_stream;
}

namespace xmlu {

/// Reads the pieces of a borrowed `zv_input_string_stream`.
class XCS_InputStream : public xercesc::BinInputStream {
public:
    explicit XCS_InputStream(zentavo::zv_input_string_stream* stream);

    XMLFilePos curPos() const override { return position_; }
    XMLSize_t readBytes(XMLByte* toFill, XMLSize_t maxToRead) override;
    const XMLCh* getContentType() const override { return nullptr; }

private:
    std::string nextPiece();

    zentavo::zv_input_string_stream* stream_;
    std::string piece_;
    std::size_t deliveredOfPiece_ = 0;
    bool ended_ = false;
    XMLFilePos position_ = 0;
};

/// A borrowed `zv_input_string_stream`, called "vdroStream" in messages.
class XCS_InputSource : public xercesc::InputSource {
public:
    explicit XCS_InputSource(zentavo::zv_input_string_stream* stream)
        : InputSource(u"vdroStream"), stream_(stream) {}

    xercesc::BinInputStream* makeStream() const override;

private:
    zentavo::zv_input_string_stream* stream_;
};

/// Reads a borrowed `std::istream`. One that goes bad fails the parse.
class XCS_BinSTLInputStream : public xercesc::BinInputStream {
public:
    explicit XCS_BinSTLInputStream(std::istream& stream) : stream_(stream) {}

    XMLFilePos curPos() const override { return position_; }
    XMLSize_t readBytes(XMLByte* toFill, XMLSize_t maxToRead) override;
    const XMLCh* getContentType() const override { return nullptr; }

private:
    std::istream& stream_;
    XMLFilePos position_ = 0;
};

/// A borrowed `std::istream` from its current position on, called "istream" in messages.
class XCS_STLInputSource : public xercesc::InputSource {
public:
    explicit XCS_STLInputSource(
        std::istream& stream,
        xercesc::MemoryManager* memory = xercesc::XMLPlatformUtils::fgMemoryManager)
        : InputSource(u"istream", memory), stream_(stream) {}

    xercesc::BinInputStream* makeStream() const override;

private:
    std::istream& stream_;
};

} // namespace xmlu

namespace kestrix_internal {

/// A local file. Xerces would take some paths for URLs, and convert the rest with the locale.
class FileInputSource : public xercesc::InputSource {
public:
    explicit FileInputSource(std::string path);

    /// Null if the file cannot be opened, which Xerces then reports.
    xercesc::BinInputStream* makeStream() const override;

private:
    std::string path_;
};

} // namespace kestrix_internal
