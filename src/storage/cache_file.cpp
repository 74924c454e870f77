// The layout of the file; all integers are little-endian.
//
//     header    0 (4 bytes), "PLNCACHE", the position of the index (8)
//     streams   their bytes, back to back
//     index     version (4), number of entries (8), and for each: identifier (8), position (8),
//               length (4)

#include "kestrix/storage/cache_file.hpp"

#include "logging/log_macros.hpp"
#include "platform/file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <map>
#include <optional>
#include <unistd.h>

namespace zentavo {

using kestrix_internal::File;

namespace {

constexpr std::string_view kSignature = "PLNCACHE";
// 4 + 8 + 8 bytes, as written by save. It is also the lowest position that readIndex accepts for a
// stream.
constexpr std::int64_t kHeaderSize = 20;
constexpr int kVersion = 2;
constexpr std::int64_t kIndexHeadSize = 12;
constexpr std::int64_t kEntrySize = 20;
/// How many bytes of streams are gathered before they are written in one go.
constexpr std::size_t kWriteBufferSize = 1 << 20;

/// Up to `length` bytes from `position` on; fewer if the file ends or cannot be read.
zv_cache_stream readPart(const File& file, std::int64_t position, std::int64_t length) {
    // Capped by what the file holds, so a damaged length cannot ask for a huge buffer; a position
    // past the end gives 0 bytes. Callers notice a short part by isOverExhausted or by its length.
    std::string bytes(std::max<std::int64_t>(0, std::min(length, file.size() - position)), '\0');
    errno = ENODATA; // the reason that is reported when the file merely ends
    const std::int64_t numRead = file.readAt(position, bytes.data(), bytes.size());
    zv_cache_stream stream;
    stream.addBytes(bytes.data(), std::max<std::int64_t>(numRead, 0));
    return stream;
}

} // namespace

zv_cache_file::zv_cache_file() = default;

zv_cache_file::~zv_cache_file() {
    close();
}

template <typename... Details>
bool zv_cache_file::fail(int error, const Details&... details) const {
    getErrorHandler()->setError(error, details..., fileName_);
    return false;
}

bool zv_cache_file::failWithErrno(int error) const {
    getErrorHandler()->setErrorPlusErrno(error, fileName_);
    return false;
}

// For writing, the seek also sets the place where writeAll puts its bytes. Reads pass their own
// position to readAt.
bool zv_cache_file::canSeekTo(std::int64_t position) const {
    return lseek(file_->descriptor(), position, SEEK_SET) >= 0;
}

bool zv_cache_file::open(const std::string& fileName, unsigned int flags) {
    // Opening the same name again keeps the state in memory and does not look at `flags`. Another
    // name closes the former file first.
    if (file_ && fileName == fileName_)
        return true;
    close();
    KESTRIX_LOG(this, zv_log::LOGMSG_QUANT_OPENING_CACHE_FILE, fileName);

    isReadOnly_ = (flags & OPEN_FLAG_READ_ONLY) != 0;
    File file =
        isReadOnly_ ? File::openForReading(fileName) : File::open(fileName, O_RDWR | O_CREAT);
    if (!file) {
        getErrorHandler()->setErrorPlusErrno(zv_errs::ERR_KTX_CACHE_OPENFAILED, fileName);
        return false;
    }
    file_ = std::make_unique<File>(std::move(file));
    fileName_ = fileName;
    dataEnd_ = kHeaderSize;
    // An empty file, such as one just created, has neither header nor index. Opening it succeeds,
    // but isIndexLoaded_ is not set here, and readStream goes by that.
    if (file_->size() == 0)
        return true;

    // The order is fixed: readHeader sets dataEnd_, where readIndex starts. After a failure close
    // drops the partly filled index.
    isIndexLoaded_ = readHeader() && readIndex();
    if (!isIndexLoaded_)
        close();
    return isIndexLoaded_;
}

bool zv_cache_file::readHeader() {
    zv_cache_stream header = readPart(*file_, 0, kHeaderSize);
    const int oldLayout = header.getInt32();
    if (header.isOverExhausted())
        return failWithErrno(zv_errs::ERR_KTX_CACHE_READFAILED);
    if (oldLayout != 0)
        return fail(zv_errs::ERR_KTX_CACHE_INVALIDFORMAT);

    std::string signature(kSignature.size(), '\0');
    header.getBytes(signature.data(), signature.size());
    if (signature != kSignature)
        return fail(zv_errs::ERR_KTX_CACHE_SIGNATUREINVALID);

    dataEnd_ = header.getInt64();
    if (dataEnd_ < kHeaderSize)
        return fail(zv_errs::ERR_KTX_CACHE_DATAOFFSETINVALID);
    return canSeekTo(dataEnd_) || failWithErrno(zv_errs::ERR_KTX_CACHE_FILESEEKFAILED);
}

bool zv_cache_file::readIndex() {
    zv_cache_stream head = readPart(*file_, dataEnd_, kIndexHeadSize);
    if (const int version = head.getInt32(); version != kVersion)
        return fail(zv_errs::ERR_KTX_CACHE_INVALIDVERSION, version);
    const std::uint64_t count = head.getUnsigned64();
    if (head.isOverExhausted())
        return failWithErrno(zv_errs::ERR_KTX_CACHE_READFAILED);

    // The count comes from the file and may be damaged, so the read is limited to the entries that
    // could fit: at most 100 for a file of 2000 bytes. With a larger count the loop ends at the
    // first missing entry.
    const auto possibleCount = std::min<std::uint64_t>(count, file_->size() / kEntrySize);
    zv_cache_stream entries =
        readPart(*file_, dataEnd_ + kIndexHeadSize, possibleCount * kEntrySize);
    highestId_ = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::int64_t id = entries.getInt64();
        if (entries.isOverExhausted() || id < 0)
            return fail(zv_errs::ERR_KTX_CACHE_INVALIDSTREAMID, id);
        const std::int64_t position = entries.getInt64();
        if (!entries.isOverExhausted() && position < kHeaderSize)
            return fail(zv_errs::ERR_KTX_CACHE_INVALIDSTREAMPOSITION, position);
        index_[id] = {position, entries.getUnsigned32()};
        if (entries.isOverExhausted())
            return failWithErrno(zv_errs::ERR_KTX_CACHE_READFAILED);
        highestId_ = std::max(highestId_, id);
    }
    // A repeated identifier overwrites its earlier entry, which leaves the index smaller than the
    // count.
    return index_.size() == count || fail(zv_errs::ERR_KTX_CACHE_DUPLICATESTREAMID);
}

bool zv_cache_file::checkWritable() const {
    if (!file_)
        return fail(zv_errs::ERR_KTX_CACHE_MODIFYCLOSED);
    return !isReadOnly_ || fail(zv_errs::ERR_KTX_CACHE_MODIFYREADONLYMODE);
}

// A stream without an identifier gets the next one after highestId_; one that has an identifier
// must already be in the index. Either way the bytes are appended, and the old bytes of a replaced
// stream stay in the file without an entry. Streams gather in pending_ until it reaches
// kWriteBufferSize.
bool zv_cache_file::writeStream(zv_cache_stream& stream) {
    const std::lock_guard lock(mutex_);
    if (!checkWritable())
        return false;
    std::int64_t id = stream.getId();
    if (id == zv_cache_stream::kNoId) {
        if (highestId_ == std::numeric_limits<std::int64_t>::max())
            return fail(zv_errs::ERR_KTX_CACHE_INVALIDSTREAMID, highestId_);
        id = highestId_ + 1;
    } else if (!index_.contains(id)) {
        return fail(zv_errs::ERR_KTX_CACHE_STREAMNOTFOUND, id);
    }

    if (stream.bytes_.empty())
        return fail(zv_errs::ERR_KTX_CACHE_WRITEFAILED);
    if (pending_.empty())
        pendingStart_ = dataEnd_;
    pending_ += stream.bytes_;
    // Should the gathered streams not reach the file, a stream written again keeps its old bytes.
    const auto known = index_.find(id);
    // try_emplace keeps the first entry, so a stream written twice in one batch still goes back to
    // its bytes from before the batch. nullopt marks a stream that is new.
    pendingPrevious_.try_emplace(id, known == index_.end() ? std::nullopt
                                                           : std::optional(known->second));
    // In a new file a first stream of 100 bytes gets position 20, and the next one 120.
    index_[id] = {dataEnd_, stream.getBufferLength()};
    dataEnd_ += std::ssize(stream.bytes_);
    highestId_ = std::max(highestId_, id);
    if (pending_.size() < kWriteBufferSize || writePending()) {
        // The identifier is set after success, so a new stream whose write failed still counts as
        // new.
        stream.setId(id);
        return true;
    }
    return false;
}

bool zv_cache_file::writePending() {
    if (pending_.empty())
        return true;
    int error = 0;
    // After a failed write, a file offset beyond pendingStart_ shows that part of the batch got
    // through.
    if (!canSeekTo(pendingStart_))
        error = zv_errs::ERR_KTX_CACHE_FILESEEKFAILED;
    else if (!file_->writeAll(pending_))
        error = lseek(file_->descriptor(), 0, SEEK_CUR) > pendingStart_
                    ? zv_errs::ERR_KTX_CACHE_WRITETRUNCATED
                    : zv_errs::ERR_KTX_CACHE_WRITEFAILED;
    pending_.clear();
    std::map<std::int64_t, std::optional<Extent>> previous = std::move(pendingPrevious_);
    pendingPrevious_.clear();
    if (error == 0)
        return true;
    // The streams that did not reach the file are forgotten, as if they had not been written:
    // new ones leave the index, and those written again point at their old bytes once more.
    for (const auto& [id, extent] : previous) {
        if (!index_.contains(id))
            continue; // deleted since
        if (extent)
            index_[id] = *extent;
        else
            index_.erase(id);
    }
    // The next batch starts where this one did and covers whatever part of it was written.
    dataEnd_ = pendingStart_;
    return fail(error);
}

bool zv_cache_file::readStream(zv_cache_stream& stream) {
    const std::lock_guard lock(mutex_);
    if (!isIndexLoaded_)
        return fail(zv_errs::ERR_KTX_CACHE_MODIFYCLOSED);
    if (stream.getId() == zv_cache_stream::kNoId)
        return fail(zv_errs::ERR_KTX_CACHE_UNINITIALISEDSTREAM);
    // The read below goes to the file, so gathered bytes have to be there first.
    if (!writePending())
        return false;
    const auto found = index_.find(stream.getId());
    if (found == index_.end())
        return fail(zv_errs::ERR_KTX_CACHE_STREAMNOTFOUND, stream.getId());

    const auto [position, length] = found->second;
    if (!canSeekTo(position))
        return fail(zv_errs::ERR_KTX_CACHE_FILESEEKFAILED);
    // Read into a separate stream, so that the caller's stream keeps its content if bytes are
    // missing.
    zv_cache_stream stored = readPart(*file_, position, length);
    if (stored.getBufferLength() != length)
        return failWithErrno(zv_errs::ERR_KTX_CACHE_READFAILED);
    stream.bytes_ = std::move(stored.bytes_);
    stream.position_ = 0;
    return true;
}

// Removes the index entry and empties the caller's stream; the stored bytes stay where they are.
// The file itself still lists the stream until save writes a new index.
bool zv_cache_file::deleteStream(zv_cache_stream& stream) {
    const std::lock_guard lock(mutex_);
    if (stream.getId() == zv_cache_stream::kNoId)
        return fail(zv_errs::ERR_KTX_CACHE_UNINITIALISEDSTREAM);
    if (!checkWritable())
        return false;
    if (index_.erase(stream.getId()) == 0)
        return fail(zv_errs::ERR_KTX_CACHE_STREAMNOTFOUND, stream.getId());
    // The identifier may be given out again. An entry left here would then make a failed write
    // bring back the deleted stream under it.
    pendingPrevious_.erase(stream.getId());
    // With streams 1, 2 and 5, deleting 5 sets this back to 2, and the next new stream becomes 3.
    if (stream.getId() == highestId_)
        highestId_ = index_.empty() ? 0 : index_.rbegin()->first;
    stream.clear();
    stream.setId(zv_cache_stream::kNoId);
    return true;
}

// The gathered streams go first, because that settles dataEnd_; then come the header that points
// there and the index itself. Streams written afterwards start at dataEnd_ and so go over this
// index, which makes another save necessary to put an index behind them.
bool zv_cache_file::save() {
    const std::lock_guard lock(mutex_);
    if (!file_ || isReadOnly_)
        return fail(zv_errs::ERR_KTX_CACHE_MODIFYREADONLYMODE);
    if (!writePending())
        return false;

    zv_cache_stream header;
    header.add(0);
    header.addBytes(kSignature.data(), kSignature.size());
    header.add(dataEnd_);
    if (!canSeekTo(0))
        return failWithErrno(zv_errs::ERR_KTX_CACHE_FILESEEKFAILED);
    if (!file_->writeAll(header.bytes_))
        return failWithErrno(zv_errs::ERR_KTX_CACHE_WRITEFAILED);

    zv_cache_stream index;
    index.add(kVersion);
    index.add(std::uint64_t{index_.size()});
    for (const auto& [id, extent] : index_) {
        index.add(id);
        index.add(extent.position);
        index.add(extent.length);
    }
    if (!canSeekTo(dataEnd_))
        return fail(zv_errs::ERR_KTX_CACHE_FILESEEKFAILED);
    return file_->writeAll(index.bytes_) || fail(zv_errs::ERR_KTX_CACHE_WRITEFAILED);
}

void zv_cache_file::close() {
    if (!file_)
        return;
    KESTRIX_LOG(this, zv_log::LOGMSG_QUANT_CLOSING_CACHE_FILE, fileName_);
    // Uses file_, fileName_ and index_, so it has to run before they are reset. It writes the
    // gathered streams but not the index, which is left to save.
    writePending();
    isIndexLoaded_ = false;
    file_.reset();
    fileName_.clear();
    index_.clear();
}

} // namespace zentavo
