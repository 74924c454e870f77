#pragma once

#include "kestrix/platform/mutex.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace kestrix_internal {

/// The C library's English text for an `errno` value. Safe in any thread.
std::string systemErrorText(int errorNumber);

/// The name of this computer, or empty text if the system will not tell.
std::string getComputerName();

} // namespace kestrix_internal

namespace NARROW_CHAR_PAL {

using kestrix_internal::getComputerName;

/// Turns message codes into texts: from an optional module, else from the system's `errno` texts.
///
/// A module is a message catalogue made by `gencat`, with the texts in its first set. Its file is
/// named by the module directory, the base name, the language "0809" (British English) and ".cat".
/// One catalogue may be used from several threads.
class MsgCatalog {
public:
    /// With an empty base name there is no module.
    explicit MsgCatalog(std::string moduleBaseName);
    virtual ~MsgCatalog();

    /// What is put before the base name. With the default, empty text, `NLSPATH` finds the module.
    virtual std::string getModuleDirectory() const { return {}; }

    /// The text without trailing white space, or a sentence saying that the code has none.
    std::string getMessage(std::uint32_t code);

private:
    class Module;

    std::string moduleBaseName_;
    CriticalSection lock_;
    std::unique_ptr<Module> module_;
};

} // namespace NARROW_CHAR_PAL
