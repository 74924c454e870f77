#pragma once

#include <atomic>
#include <cstdint>

namespace kestrix_internal {

/// The state behind a `zv_http_helper_progress`. One thread reports; any other may read or abort.
class zv_http_helper_progress_impl {
public:
    zv_http_helper_progress_impl() = default;

    /// A tracker for the share `span` of `parent` that begins at `baseProportion`, after
    /// `byteOffset` of its bytes.
    zv_http_helper_progress_impl(zv_http_helper_progress_impl& parent, double baseProportion,
                                 std::uint64_t byteOffset, double span)
        : parent_(&parent), baseProportion_(baseProportion), byteOffset_(byteOffset), span_(span) {}

    void copyFrom(const zv_http_helper_progress_impl* other);

    std::uint64_t getCurrentBytes() const { return currentBytes_; }
    std::uint64_t getTotalBytes() const { return totalBytes_; }
    double getProportion() const { return complete_ ? 1.0 : static_cast<double>(proportion_); }
    bool hasParent() const { return parent_ != nullptr; }
    bool isStarted() const { return started_; }
    bool isComplete() const { return complete_; }

    /// Whether this tracker, or one of which it is a part, was asked to stop.
    bool isAbortSet() const { return abort_ || (parent_ && parent_->isAbortSet()); }
    void setAbort() { abort_ = true; }

    /// Starts afresh, which also forgets this tracker's own request to stop.
    void setStarted();

    /// `total` is 0 when the size is not known.
    void setProgress(std::uint64_t done, std::uint64_t total);
    void setComplete() { complete_ = true; }

private:
    /// An atomic value that can be copied.
    template <typename T>
    class Shared {
    public:
        Shared(T value = {}) : value_(value) {}
        Shared(const Shared& other) : value_(other.value_.load()) {}
        Shared& operator=(const Shared& other) {
            value_ = other.value_.load();
            return *this;
        }
        operator T() const { return value_; }

    private:
        std::atomic<T> value_;
    };

    void report(std::uint64_t done, std::uint64_t total, const double* proportionOfChild);

    Shared<bool> abort_;
    Shared<bool> started_;
    Shared<bool> complete_;
    Shared<std::uint64_t> currentBytes_;
    Shared<std::uint64_t> totalBytes_;
    Shared<std::uint64_t> updateCount_;
    Shared<double> proportion_;
    zv_http_helper_progress_impl* parent_ = nullptr;
    double baseProportion_ = 0;
    std::uint64_t byteOffset_ = 0;
    double span_ = 1;
};

} // namespace kestrix_internal
