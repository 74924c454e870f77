#include "platform/system_messages.hpp"

#include "platform/numbers.hpp"
#include "platform/text.hpp"

#include <array>
#include <cstring>
#include <nl_types.h>
#include <unistd.h>

namespace kestrix_internal {

std::string systemErrorText(int errorNumber) {
    const char* const text = ::strerrordesc_np(errorNumber);
    return text ? text : "Unknown error " + std::to_string(errorNumber);
}

std::string getComputerName() {
    std::array<char, 256> name{};
    return ::gethostname(name.data(), name.size() - 1) == 0 ? name.data() : "";
}

} // namespace kestrix_internal

namespace NARROW_CHAR_PAL {

using namespace kestrix_internal;

class MsgCatalog::Module {
public:
    explicit Module(nl_catd catalogue) : catalogue_(catalogue) {}
    ~Module() { ::catclose(catalogue_); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    /// Null if there is no such catalogue.
    static std::unique_ptr<Module> open(const std::string& name) {
        const nl_catd catalogue = ::catopen(name.c_str(), NL_CAT_LOCALE);
        const bool failed = reinterpret_cast<std::intptr_t>(catalogue) == -1;
        return failed ? nullptr : std::make_unique<Module>(catalogue);
    }

    const char* find(int code) const { return ::catgets(catalogue_, NL_SETD, code, nullptr); }

private:
    nl_catd catalogue_;
};

MsgCatalog::MsgCatalog(std::string moduleBaseName) : moduleBaseName_(std::move(moduleBaseName)) {}

MsgCatalog::~MsgCatalog() = default;

std::string MsgCatalog::getMessage(std::uint32_t code) {
    const std::lock_guard guard(lock_);
    if (!module_ && !moduleBaseName_.empty())
        module_ = Module::open(getModuleDirectory() + moduleBaseName_ + "0809.cat");

    const char* text = module_ ? module_->find(static_cast<int>(code)) : nullptr;
    if (!text)
        text = ::strerrordesc_np(static_cast<int>(code));
    if (!text)
        return "Message 0x" + formatHex(code) + " not found in the catalog.";
    return std::string(trimRight(text));
}

} // namespace NARROW_CHAR_PAL
