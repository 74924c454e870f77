#pragma once

#include <cstdint>
#include <memory>

namespace kestrix_internal {
class AbortScope;
class zv_http_helper_progress_impl;
} // namespace kestrix_internal

namespace zentavo {

/// How far an upload or a download has come, and the way to stop it.
///
/// Pass one to a transfer. While that runs, any other thread may call the getters and setAbort().
/// A transfer resets the object when it starts, an earlier request to stop included.
class zv_http_helper_progress {
public:
    zv_http_helper_progress();

    /// The progress of one transfer among several. As it goes from 0 to 1, `parent` goes from
    /// `baseProportion` to `baseProportion + span` and counts its bytes on from `byteOffset`.
    /// Aborting the parent aborts the child. The parent must outlive the child.
    zv_http_helper_progress(zv_http_helper_progress& parent, double baseProportion,
                            std::uint64_t byteOffset, double span);

    /// A copy has the same parent, and is otherwise independent.
    zv_http_helper_progress(const zv_http_helper_progress& other);
    zv_http_helper_progress& operator=(const zv_http_helper_progress& other);
    void copyFrom(const zv_http_helper_progress* other);
    ~zv_http_helper_progress();

    std::uint64_t getCurrentBytes() const;

    /// 0 when the size is not known, as in every download.
    std::uint64_t getTotalBytes() const;

    /// From 0 to 1. When the size is not known it creeps towards 1 as data arrives.
    double getProportion() const;

    bool hasParent() const;
    bool isStarted() const;

    /// Whether the transfer has ended successfully.
    bool isComplete() const;

    /// Asks the transfer to stop, which it does within a fraction of a second.
    void setAbort();
    bool isAbortSet() const;

    // Second names.
    std::uint64_t current() const { return getCurrentBytes(); }
    std::uint64_t total() const { return getTotalBytes(); }
    double proportion() const { return getProportion(); }

protected:
    /// Takes ownership of `tracker`, which must not be null.
    explicit zv_http_helper_progress(kestrix_internal::zv_http_helper_progress_impl* tracker);

private:
    friend class kestrix_internal::AbortScope;
    friend class zv_http_helper;
    friend class zv_http_client_search;

    std::unique_ptr<kestrix_internal::zv_http_helper_progress_impl> tracker_;
};

} // namespace zentavo
