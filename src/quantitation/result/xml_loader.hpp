#pragma once

namespace kestrix_internal {

/// The reader of quantitation result files, under the name that its callers use. It carries no
/// data of its own.
class zv_qres_xmlloader {};

} // namespace kestrix_internal
