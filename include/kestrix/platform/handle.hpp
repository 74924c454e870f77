#pragma once

#include <atomic>

namespace zentavo {

/// Data shared by any number of `zv_handle`s, and deleted by the last of them to let go.
///
/// A body that was never attached to a handle belongs to whoever made it. Handles may come and go
/// in several threads at once, but nothing guards the data of a derived body.
class zv_body {
public:
    zv_body() = default;
    virtual ~zv_body() = default;

    /// Handles stay with the body they are attached to: a copy starts with none.
    zv_body(const zv_body&) {}
    zv_body& operator=(const zv_body&) { return *this; }

private:
    friend class zv_handle;

    void addRef() { handles_.fetch_add(1, std::memory_order_relaxed); }

    /// True when the last handle has gone.
    bool release() { return handles_.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    std::atomic<int> handles_ = 0;
};

/// The base of value classes whose copies share one `zv_body`.
///
/// There is no copy on write: a change made through one handle is seen through all of them.
class zv_handle {
public:
    virtual ~zv_handle();

protected:
    /// Shares `body`, which was made with `new` or is null.
    explicit zv_handle(zv_body* body);
    zv_handle(const zv_handle& other);
    zv_handle& operator=(const zv_handle& other);

    /// Lets go of the current body and shares `body` instead.
    void attachBody(zv_body* body);

    zv_body* body() { return body_; }
    const zv_body* body() const { return body_; }

    /// Whether another handle shares the body too.
    bool isShared() const {
        return body_ != nullptr && body_->handles_.load(std::memory_order_relaxed) > 1;
    }

private:
    zv_body* body_ = nullptr;
};

} // namespace zentavo
