#pragma once

#include "kestrix/logging/errors.hpp"
#include "kestrix/storage/cache_stream.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kestrix_internal {
class File;
}

namespace zentavo {

/// One file that holds many zv_cache_streams, each under a number.
///
/// Streams are appended, and an index at the end of the file says where they are. Call save() after
/// writing or deleting: without it the file cannot be opened again. A new file can be read only
/// after it has been saved, closed and opened.
///
/// Every operation returns false and records an error when it fails. Several threads may read,
/// write and delete streams at once; one thread opens, saves and closes.
class zv_cache_file : public zv_errors {
public:
    static constexpr unsigned int OPEN_FLAG_READ_ONLY = 1;

    zv_cache_file();

    /// Closes the file without saving.
    ~zv_cache_file();

    /// Without OPEN_FLAG_READ_ONLY a missing file is created. Does nothing if a file of that name
    /// is open already, in whichever mode.
    bool open(const std::string& fileName, unsigned int flags);

    /// Stores a stream, which must not be empty. One without an identifier is given a new one.
    /// Streams are gathered and written to the file a megabyte at a time, and at the latest by
    /// save(), readStream() or close(): a failure to write them is reported there, and the streams
    /// that did not reach the file are forgotten (a stream written again keeps its earlier bytes).
    /// A new stream gets its identifier only when this call succeeds.
    bool writeStream(zv_cache_stream& stream);

    /// Fills the stream with the bytes stored under its identifier.
    bool readStream(zv_cache_stream& stream);

    /// Forgets the stream's identifier and empties the stream. The file does not shrink.
    bool deleteStream(zv_cache_stream& stream);

    bool save();

    /// Closes the file without saving.
    void close();

    /// Empty while no file is open.
    std::string getFileName() const { return fileName_; }

private:
    struct Extent {
        std::int64_t position;
        std::uint32_t length;
    };

    bool readHeader();
    bool readIndex();
    bool checkWritable() const;
    /// Writes the gathered streams.
    bool writePending();
    bool canSeekTo(std::int64_t position) const;
    template <typename... Details>
    bool fail(int error, const Details&... details) const;
    bool failWithErrno(int error) const;

    std::unique_ptr<kestrix_internal::File> file_;
    std::string fileName_;
    bool isReadOnly_ = false;
    bool isIndexLoaded_ = false;
    std::int64_t dataEnd_ = 0;
    std::int64_t highestId_ = -1;
    std::map<std::int64_t, Extent> index_;
    /// Streams written but not yet in the file, which they are to enter at `pendingStart_`.
    std::string pending_;
    std::int64_t pendingStart_ = 0;
    /// Where each stream written since then was before, if it was in the index.
    std::map<std::int64_t, std::optional<Extent>> pendingPrevious_;
    std::mutex mutex_;
};

} // namespace zentavo
