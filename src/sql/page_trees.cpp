#include "sql/page_trees.hpp"

#include "sql/shared_connection.hpp"

#include <sqlite3.h>

#include <string_view>
#include <vector>

namespace kestrix_internal {

namespace {

/// The file header of page 1, which holds the page size.
constexpr int kFileHeaderSize = 100;
constexpr int kPageSizeAt = 16;
constexpr int kFileFormatAt = 18;
constexpr int kReservedBytesAt = 20;
/// The page size stored as 1 stands for this one, which does not fit in two bytes.
constexpr std::int64_t kLargestPageSize = 65536;
/// The smallest usable page that SQLite opens.
constexpr std::int64_t kSmallestUsableSize = 480;
/// The file format of a database whose changes stand in a write-ahead log beside it.
constexpr unsigned char kWriteAheadLogFormat = 2;
/// SQLite's cursors go no deeper.
constexpr int kDeepestTree = 20;

enum PageKind : unsigned char {
    InteriorIndex = 2,
    InteriorTable = 5,
    LeafIndex = 10,
    LeafTable = 13,
};

/// The header of a B-tree page: its kind, cell count, where cell content starts; then, for an
/// interior page, its rightmost child.
constexpr int kCellCountAt = 3;
constexpr int kContentStartAt = 5;
constexpr int kRightChildAt = 8;
constexpr int kLeafHeaderSize = 8;
constexpr int kInteriorHeaderSize = 12;
/// The smallest cell that can end a page.
constexpr int kSmallestCell = 4;

std::uint32_t twoBytes(const std::vector<unsigned char>& page, std::int64_t at) {
    return std::uint32_t{page[at]} << 8 | page[at + 1];
}

std::uint32_t fourBytes(const std::vector<unsigned char>& page, std::int64_t at) {
    return twoBytes(page, at) << 16 | twoBytes(page, at + 2);
}

/// Reads and checks the pages of the trees, level by level.
class TreeWalk {
public:
    TreeWalk(sqlite3_file& file, std::int64_t pageSize, std::int64_t usableSize,
             std::int64_t numPages)
        : file_(file), pageSize_(pageSize), usableSize_(usableSize), numPages_(numPages),
          claimed_(static_cast<std::size_t>(numPages) + 1, false), page_(pageSize) {}

    std::string damageOfTree(std::int64_t root) {
        if (std::string fault = claim(root, 0); !fault.empty())
            return fault;
        if (std::string fault = readPage(root); !fault.empty())
            return fault;
        // The root tells whether the tree is a table's or an index's: a table without rowids
        // is kept in a tree of the index kind.
        const unsigned char kind = page_[headerAt(root)];
        const bool isIndex = kind == InteriorIndex || kind == LeafIndex;
        const unsigned char interior = isIndex ? InteriorIndex : InteriorTable;
        const unsigned char leaf = isIndex ? LeafIndex : LeafTable;
        // A small tree is its root alone.
        if (kind != interior)
            return damageOfLayout(root, leaf);
        std::vector<std::int64_t> level{root};
        for (int depth = 1; depth < kDeepestTree; ++depth) {
            std::vector<std::int64_t> children;
            for (const std::int64_t page : level) {
                std::string fault = readPage(page);
                if (fault.empty())
                    fault = damageOfLayout(page, interior);
                if (fault.empty())
                    fault = addChildren(page, children);
                if (!fault.empty())
                    return fault;
            }
            // The leaves of a tree all stand at one depth: the first tells that the level below
            // is theirs, and the others are not read.
            if (std::string fault = readPage(children.front()); !fault.empty())
                return fault;
            if (page_[headerAt(children.front())] == leaf)
                return damageOfLayout(children.front(), leaf);
            level = std::move(children);
        }
        return "the tree from page " + std::to_string(root) + " is deeper than " +
               std::to_string(kDeepestTree) + " levels";
    }

private:
    static std::int64_t headerAt(std::int64_t page) { return page == 1 ? kFileHeaderSize : 0; }

    std::string readPage(std::int64_t page) {
        if (file_.pMethods->xRead(&file_, page_.data(), static_cast<int>(pageSize_),
                                  (page - 1) * pageSize_) != SQLITE_OK)
            return "page " + std::to_string(page) + " cannot be read";
        return {};
    }

    /// A page that a tree names must be one of the file's, and named once.
    std::string claim(std::int64_t child, std::int64_t parent) {
        const std::string by =
            parent == 0 ? std::string("a root") : "page " + std::to_string(parent);
        if (child < 1 || child > numPages_ || (parent != 0 && child == 1))
            return by + " names page " + std::to_string(child) + ", which the file does not have";
        if (claimed_[static_cast<std::size_t>(child)])
            return by + " names page " + std::to_string(child) + ", which another names already";
        claimed_[static_cast<std::size_t>(child)] = true;
        return {};
    }

    /// Whether the page read last is of the kind wanted and its cells stand within it.
    std::string damageOfLayout(std::int64_t page, unsigned char wanted) const {
        const std::int64_t header = headerAt(page);
        const unsigned char kind = page_[header];
        const std::string name = "page " + std::to_string(page);
        if (kind != wanted)
            return name + " is of kind " + std::to_string(kind) + " where its tree has " +
                   std::to_string(wanted);
        const std::int64_t cells = twoBytes(page_, header + kCellCountAt);
        std::int64_t contentStart = twoBytes(page_, header + kContentStartAt);
        if (contentStart == 0)
            contentStart = kLargestPageSize;
        const std::int64_t firstCell =
            header +
            (kind == InteriorIndex || kind == InteriorTable ? kInteriorHeaderSize
                                                            : kLeafHeaderSize) +
            2 * cells;
        if (firstCell > contentStart || contentStart > usableSize_)
            return name + " holds " + std::to_string(cells) +
                   " cells, more than fit before its content at " + std::to_string(contentStart);
        for (std::int64_t cell = 0; cell < cells; ++cell) {
            const std::int64_t at = twoBytes(page_, firstCell - 2 * (cells - cell));
            if (at < contentStart || at > usableSize_ - kSmallestCell)
                return name + " places cell " + std::to_string(cell) + " at " + std::to_string(at) +
                       ", outside its content";
        }
        return {};
    }

    std::string addChildren(std::int64_t page, std::vector<std::int64_t>& children) {
        const std::int64_t header = headerAt(page);
        const std::int64_t cells = twoBytes(page_, header + kCellCountAt);
        const std::int64_t pointers = header + kInteriorHeaderSize;
        for (std::int64_t cell = 0; cell <= cells; ++cell) {
            const std::int64_t child = cell < cells
                                           ? fourBytes(page_, twoBytes(page_, pointers + 2 * cell))
                                           : fourBytes(page_, header + kRightChildAt);
            if (std::string fault = claim(child, page); !fault.empty())
                return fault;
            children.push_back(child);
        }
        return {};
    }

    sqlite3_file& file_;
    const std::int64_t pageSize_;
    const std::int64_t usableSize_;
    const std::int64_t numPages_;
    std::vector<bool> claimed_;
    std::vector<unsigned char> page_;
};

} // namespace

std::string damageOfPageTrees(zv_sqlpp11_connection& connection,
                              std::span<const std::int64_t> roots) {
    sqlite3_file* file = nullptr;
    if (connection.handle() == nullptr ||
        sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
            SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr)
        return {};
    std::vector<unsigned char> header(kFileHeaderSize);
    if (file->pMethods->xRead(file, header.data(), kFileHeaderSize, 0) != SQLITE_OK)
        return "the file header cannot be read";
    // What a log beside the file holds is not in the pages read here.
    if (header[kFileFormatAt] == kWriteAheadLogFormat)
        return {};
    std::int64_t pageSize = twoBytes(header, kPageSizeAt);
    if (pageSize == 1)
        pageSize = kLargestPageSize;
    const std::int64_t usableSize = pageSize - header[kReservedBytesAt];
    sqlite3_int64 fileSize = 0;
    if (file->pMethods->xFileSize(file, &fileSize) != SQLITE_OK)
        return "the size of the file cannot be read";
    if (pageSize < kFileHeaderSize || (pageSize & (pageSize - 1)) != 0 ||
        usableSize < kSmallestUsableSize)
        return "the file has pages of " + std::to_string(pageSize) + " bytes, " +
               std::to_string(usableSize) + " of them usable";
    TreeWalk walk(*file, pageSize, usableSize, fileSize / pageSize);
    for (const std::int64_t root : roots) {
        if (std::string fault = walk.damageOfTree(root); !fault.empty())
            return fault;
    }
    return {};
}

} // namespace kestrix_internal
