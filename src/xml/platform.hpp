#pragma once

#include "kestrix/logging/error_list.hpp"
#include "xml/error_reporter.hpp"
#include "xml/schema_sources.hpp"

#include <xercesc/framework/MemoryManager.hpp>

#include <mutex>

namespace kestrix_internal {

/// Gives Xerces its memory, so that running out of it is a `std::bad_alloc` as everywhere else.
class zv_XMLMemHandler : public xercesc::MemoryManager {
public:
    MemoryManager* getExceptionMemoryManager() override { return this; }
    void* allocate(XMLSize_t size) override { return ::operator new(size); }
    void deallocate(void* memory) override { ::operator delete(memory); }
};

/// Starts Xerces for its first user, and stops it when the process exits and the last has gone.
class zv_XMLPlatform {
public:
    /// Keeps Xerces running while it lives. `errors`, which may be null, is told of a failed start
    /// and of any panic meanwhile.
    class Use {
    public:
        explicit Use(zentavo::zv_errs* errors = nullptr);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        /// If not, nothing of Xerces may be called.
        bool isRunning() const { return running_; }

    private:
        zentavo::zv_errs* errors_;
        bool running_;
    };

    static zv_XMLPlatform& instance();

    GrammarCache& grammars() { return grammars_; }

private:
    zv_XMLPlatform() = default;

    /// Takes a use and says whether Xerces runs. A failed start is not tried again.
    bool initialise();
    void release();

    std::mutex mutex_;
    int useCount_ = 0;
    bool initialised_ = false;
    zv_XMLMemHandler memory_;
    zentavo::zv_errs errors_;
    zv_XMLErrorReporter reporter_{&errors_};
    GrammarCache grammars_;
};

} // namespace kestrix_internal
