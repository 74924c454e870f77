#include "sql/database_sniff.hpp"

#include "kestrix/logging/error_list.hpp"
#include "sql/shared_connection.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace kestrix_internal {

std::string firstBytesOfFile(const std::string& path, std::size_t count) {
    zentavo::zv_errs errors;
    zv_sqlpp11_connection connection({.path = path}, &errors,
                                     zentavo::zv_errs::ERR_KTX_VXQ_READING_FILE);
    sqlite3_file* file = nullptr;
    if (!connection.ok() ||
        sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
            SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr)
        return {};
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || size <= 0)
        return {};
    std::string bytes(std::min<std::size_t>(count, static_cast<std::size_t>(size)), '\0');
    if (file->pMethods->xRead(file, bytes.data(), static_cast<int>(bytes.size()), 0) != SQLITE_OK)
        return {};
    return bytes;
}

} // namespace kestrix_internal
