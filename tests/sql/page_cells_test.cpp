#include "sql/page_cells.hpp"
#include "support/files.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kestrix_test {
namespace {

using namespace kestrix_internal::sqlite_pages;

constexpr CellPass kPasses[] = {CellPass::fastest, CellPass::oneByOne};

/// An SQLite file held in memory, with a rowid table `t` and a table without rowids `w`, whose
/// tree is one of an index, each of some hundred rows.
struct Image {
    std::vector<unsigned char> bytes;
    std::size_t pageSize = 0;
    std::size_t usable = 0;
    std::uint32_t tableRoot = 0;
    std::uint32_t indexRoot = 0;

    unsigned char* page(std::uint32_t number) { return bytes.data() + (number - 1) * pageSize; }
};

std::uint32_t rootOf(sqlite3* db, const char* name) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name=?", -1, &statement,
                       nullptr);
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    const std::uint32_t root =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
    sqlite3_finalize(statement);
    return root;
}

Image imageOf(int pageSize, int reserved, int rows) {
    const TemporaryDirectory directory;
    const std::string path = directory.path("pages.db");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, ("PRAGMA page_size=" + std::to_string(pageSize)).c_str(), nullptr, nullptr,
                 nullptr);
    const std::string fill =
        "CREATE TABLE t(a); CREATE TABLE w(a PRIMARY KEY) WITHOUT ROWID;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
        std::to_string(rows) +
        ") INSERT INTO t SELECT randomblob(i % 40) FROM n;"
        "INSERT INTO w SELECT rowid * 7919 FROM t;";
    sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr);
    // The reserved bytes change as the file is written anew.
    int reserve = reserved; // Given back as the reserve before.
    sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
    Image image;
    image.bytes.assign(bytes, bytes + size);
    image.pageSize = static_cast<std::size_t>(pageSize);
    image.usable = image.pageSize - image.bytes[kReservedBytesAt];
    image.tableRoot = rootOf(db, "t");
    image.indexRoot = rootOf(db, "w");
    sqlite3_free(bytes);
    sqlite3_close(db);
    EXPECT_EQ(image.usable, image.pageSize - static_cast<std::size_t>(reserved));
    return image;
}

/// Whether SQLite, told to check the cells of each page, finds the file damaged as it counts the
/// rows of `table`, which reads the root page and, from an upper one, its children, but no cell.
bool sqliteFindsDamage(const Image& image, const char* table) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(image.bytes.size()));
    std::memcpy(copy, image.bytes.data(), image.bytes.size());
    const auto size = static_cast<sqlite3_int64>(image.bytes.size());
    sqlite3_deserialize(db, "main", copy, size, size, SQLITE_DESERIALIZE_FREEONCLOSE);
    sqlite3_exec(db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
    const int result = sqlite3_exec(db, (std::string("SELECT count(*) FROM ") + table).c_str(),
                                    nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_TRUE(result == SQLITE_OK || result == SQLITE_CORRUPT) << result;
    return result == SQLITE_CORRUPT;
}

void putTwoBytes(unsigned char* at, std::size_t value) {
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

void putVarint(std::vector<unsigned char>& out, std::uint64_t value) {
    unsigned char bytes[9];
    int size = 0;
    do {
        bytes[size++] = value & 0x7fU;
        value >>= 7;
    } while (value != 0);
    for (int n = size - 1; n >= 0; --n)
        out.push_back(static_cast<unsigned char>(bytes[n] | (n > 0 ? 0x80U : 0)));
}

/// A leaf of `kind` of sixteen small cells, packed in order a little before the end of its usable
/// bytes.
struct Leaf {
    unsigned char kind;
    std::size_t usable;
    std::vector<unsigned char> bytes;
    std::vector<std::size_t> places;

    static constexpr std::size_t kCells = 16;

    Leaf(unsigned char pageKind, std::size_t pageSize, std::size_t usableBytes)
        : kind(pageKind), usable(usableBytes), bytes(pageSize, 0) {
        std::size_t top = usable - kFreeAtTheEnd;
        for (std::size_t n = 0; n < kCells; ++n) {
            const std::vector<unsigned char> cell = cellOf(10, static_cast<std::int64_t>(n + 1));
            top -= cell.size();
            std::copy(cell.begin(), cell.end(), bytes.begin() + static_cast<std::ptrdiff_t>(top));
            places.push_back(top);
        }
        std::reverse(places.begin(), places.end());
        bytes[0] = kind;
        putTwoBytes(&bytes[5], top);
        write();
    }

    /// The bytes left free at the end of the page, for a cell placed there: room for one that
    /// keeps a part of its payload and leaves the rest to overflow pages.
    static constexpr std::size_t kFreeAtTheEnd = 1024;

    /// A cell of a payload of `payload` bytes and, on a leaf of a table, rowid `rowid`.
    std::vector<unsigned char> cellOf(std::size_t payload, std::int64_t rowid) const {
        std::vector<unsigned char> cell;
        putVarint(cell, payload);
        if (kind == LeafTable)
            putVarint(cell, static_cast<std::uint64_t>(rowid));
        cell.resize(cell.size() + payload, 0x11);
        return cell;
    }

    std::size_t firstCell() const { return 8 + 2 * places.size(); }

    /// Places as the fourth cell one of a payload of `payload` bytes, more than the page keeps,
    /// so that it ends `past` bytes past the last usable byte. The page keeps what leaves whole
    /// overflow pages of the rest, or the least where that would be too much.
    void placeOverflowing(std::size_t payload, std::size_t past) {
        const std::size_t maxLocal =
            kind == LeafTable ? usable - 35 : (usable - 12) * 64 / 255 - 23;
        const std::size_t minLocal = (usable - 12) * 32 / 255 - 23;
        const std::size_t surplus = minLocal + (payload - minLocal) % (usable - 4);
        std::vector<unsigned char> cell;
        putVarint(cell, payload);
        if (kind == LeafTable)
            putVarint(cell, 99);
        const std::size_t size = cell.size() + (surplus <= maxLocal ? surplus : minLocal) + 4;
        places[3] = usable - size + past;
        put(places[3], cell);
    }

    void put(std::size_t at, const std::vector<unsigned char>& cell) {
        std::copy(cell.begin(), cell.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }

    void write() {
        putTwoBytes(&bytes[3], places.size());
        for (std::size_t n = 0; n < places.size(); ++n)
            putTwoBytes(&bytes[8 + 2 * n], places[n]);
    }
};

// Each case changes a leaf of sixteen cells, whose fourth lies in the first eight that a check
// takes at once, and says whether its cells still stand within it: a cell may start right after
// the cell pointers and end at the last usable byte, overlap another or lie in the gap before the
// cell content, and the freeblocks are not looked at; a cell in the pointers or the header, or
// one whose header or payload runs past the usable bytes, makes the page damaged. SQLite, told to
// check the cells, judges each page alike.
TEST(PageCells, StandWhereSqliteFindsThemWithinTheLeafAndInEitherPass) {
    constexpr std::size_t kChanged = 3;
    struct Case {
        const char* name;
        int reserved;
        void (*change)(Leaf&);
        bool stand;
    };
    const Case cases[] = {
        {"sound", 0, [](Leaf&) {}, true},
        {"a cell ending at the last byte", 0,
         [](Leaf& leaf) {
             const auto cell = leaf.cellOf(20, 99);
             leaf.places[kChanged] = leaf.usable - cell.size();
             leaf.put(leaf.places[kChanged], cell);
         },
         true},
        {"a cell ending a byte past the last", 0,
         [](Leaf& leaf) {
             const auto cell = leaf.cellOf(20, 99);
             leaf.places[kChanged] = leaf.usable - cell.size() + 1;
             leaf.put(leaf.places[kChanged], std::vector(cell.begin(), cell.end() - 1));
         },
         false},
        {"a cell in the reserved bytes", 32,
         [](Leaf& leaf) {
             const auto cell = leaf.cellOf(20, 99);
             leaf.places[kChanged] = leaf.usable - cell.size() + 8;
             leaf.put(leaf.places[kChanged], cell);
         },
         false},
        {"a cell at the last byte", 0,
         [](Leaf& leaf) {
             leaf.places[kChanged] = leaf.usable - 1;
             leaf.bytes[leaf.usable - 1] = 0;
         },
         false},
        {"the smallest cell at the fourth byte from the end", 0,
         [](Leaf& leaf) {
             leaf.places[kChanged] = leaf.usable - 4;
             leaf.put(leaf.places[kChanged], leaf.cellOf(leaf.kind == LeafTable ? 1 : 2, 1));
         },
         true},
        {"a cell at the third byte from the end", 0,
         [](Leaf& leaf) {
             leaf.places[kChanged] = leaf.usable - 3;
             leaf.put(leaf.places[kChanged], {0, 1, 0});
         },
         false},
        {"a cell right after the cell pointers", 0,
         [](Leaf& leaf) {
             leaf.places[kChanged] = leaf.firstCell();
             leaf.put(leaf.places[kChanged], leaf.cellOf(5, 99));
         },
         true},
        {"a cell starting in the last cell pointer", 0,
         [](Leaf& leaf) {
             // Its first byte is the low byte of the last pointer, made 5: a cell that would fit.
             const std::size_t last = ((leaf.places.back() - 0x100) & ~std::size_t{0xff}) | 5;
             leaf.places.back() = last;
             leaf.put(last, leaf.cellOf(10, 16));
             leaf.places[kChanged] = leaf.firstCell() - 1;
             leaf.put(leaf.firstCell(), leaf.cellOf(5, 99));
         },
         false},
        {"a cell in the page header", 0, [](Leaf& leaf) { leaf.places[kChanged] = 3; }, false},
        {"a cell in the gap before the cell content", 0,
         [](Leaf& leaf) {
             leaf.places[kChanged] = 600;
             leaf.put(leaf.places[kChanged], leaf.cellOf(30, 99));
         },
         true},
        {"two cells that overlap", 0,
         [](Leaf& leaf) { leaf.places[kChanged] = leaf.places[kChanged + 1] + 1; }, true},
        {"a payload too long for where its cell starts", 0,
         [](Leaf& leaf) {
             std::vector<unsigned char> cell;
             putVarint(cell, 20000);
             putVarint(cell, 99);
             leaf.places[kChanged] = leaf.usable - 100;
             leaf.put(leaf.places[kChanged], cell);
         },
         false},
        {"a payload kept in overflow pages, ending at the last byte", 0,
         [](Leaf& leaf) { leaf.placeOverflowing(5000, 0); }, true},
        {"a payload kept in overflow pages, ending a byte past the last", 0,
         [](Leaf& leaf) { leaf.placeOverflowing(5000, 1); }, false},
        {"a payload whose rest would not fill its overflow pages, ending at the last byte", 0,
         [](Leaf& leaf) { leaf.placeOverflowing(8100, 0); }, true},
        {"freeblocks and fragments out of place", 0,
         [](Leaf& leaf) {
             putTwoBytes(&leaf.bytes[1], 0xfffe);
             leaf.bytes[7] = 0xff;
             putTwoBytes(&leaf.bytes[5], 20);
         },
         true},
    };
    for (const int reserved : {0, 32}) {
        Image image = imageOf(4096, reserved, 200);
        ASSERT_NE(image.tableRoot, 0U);
        ASSERT_NE(image.indexRoot, 0U);
        for (const unsigned char kind : {LeafTable, LeafIndex}) {
            const std::uint32_t root = kind == LeafTable ? image.tableRoot : image.indexRoot;
            for (const Case& c : cases) {
                if (c.reserved != reserved)
                    continue;
                SCOPED_TRACE(std::string(c.name) + (kind == LeafTable ? ", table" : ", index"));
                Leaf leaf(kind, image.pageSize, image.usable);
                c.change(leaf);
                leaf.write();
                Image changed = image;
                std::copy(leaf.bytes.begin(), leaf.bytes.end(), changed.page(root));
                EXPECT_EQ(sqliteFindsDamage(changed, kind == LeafTable ? "t" : "w"), !c.stand);
                for (const CellPass pass : kPasses)
                    EXPECT_EQ(cellsStandInPage(leaf.bytes, root, image.usable, pass), c.stand);
            }
        }
    }
}

// Pages of each kind, of sound cells with some changed at random: their places moved to the
// edges of the cell area, onto another cell or anywhere, their sizes' bytes changed. Both passes
// find what SQLite finds, but where a payload size takes more than four bytes: those pages are
// left to SQLite.
TEST(PageCells, StandOnRandomPagesWhereSqliteFindsThemWithinThem) {
    std::mt19937_64 random(20270102);
    const auto below = [&](std::size_t n) { return n == 0 ? 0 : random() % n; };
    int compared = 0;
    int damaged = 0;
    for (const auto& [pageSize, reserved] : {std::pair{512, 0}, {4096, 0}, {4096, 33}, {8192, 8}}) {
        const Image image = imageOf(pageSize, reserved, 3000);
        const std::size_t usable = image.usable;
        std::vector<std::uint32_t> tableLeaves;
        std::vector<std::uint32_t> indexLeaves;
        for (std::size_t number = 1; number <= image.bytes.size() / image.pageSize; ++number) {
            const unsigned char kind = image.bytes[(number - 1) * image.pageSize];
            if (number != image.tableRoot && kind == LeafTable)
                tableLeaves.push_back(static_cast<std::uint32_t>(number));
            if (number != image.indexRoot && kind == LeafIndex)
                indexLeaves.push_back(static_cast<std::uint32_t>(number));
        }
        ASSERT_FALSE(tableLeaves.empty());
        ASSERT_FALSE(indexLeaves.empty());
        for (int round = 0; round < 400; ++round) {
            const unsigned char kind =
                std::array{LeafTable, LeafIndex, InteriorTable, InteriorIndex}[round % 4];
            const bool table = kind == LeafTable || kind == InteriorTable;
            const bool interior = isInterior(kind);
            const std::vector<std::uint32_t>& leaves = table ? tableLeaves : indexLeaves;
            const std::uint32_t root = table ? image.tableRoot : image.indexRoot;
            Image changed = image;
            unsigned char* page = changed.page(root);
            std::fill(page, page + usable, 0);
            const std::size_t header = interior ? 12 : 8;
            const std::size_t maxLocal =
                kind == LeafTable ? usable - 35 : (usable - 12) * 64 / 255 - 23;
            const std::size_t minLocal = (usable - 12) * 32 / 255 - 23;
            std::size_t cells = below(10) == 0 ? below(12) : 8 + below(usable / 12);
            std::vector<std::size_t> places;
            std::size_t top = usable;
            for (std::size_t n = 0; n < cells; ++n) {
                std::vector<unsigned char> cell;
                if (interior) {
                    const std::uint32_t child = leaves[below(leaves.size())];
                    for (int shift = 24; shift >= 0; shift -= 8)
                        cell.push_back(static_cast<unsigned char>(child >> shift));
                }
                const std::size_t payload =
                    below(20) == 0 ? below(3 * usable) : below(below(3) == 0 ? 127 : 20);
                if (kind != InteriorTable)
                    putVarint(cell, payload);
                if (table)
                    putVarint(cell, below(3) == 0 ? random() >> (1 + 7 * below(9)) : below(100000));
                if (kind != InteriorTable) {
                    std::size_t local = payload;
                    if (payload > maxLocal) {
                        const std::size_t surplus = minLocal + (payload - minLocal) % (usable - 4);
                        local = (surplus <= maxLocal ? surplus : minLocal) + 4;
                    }
                    for (std::size_t n = 0; n < local; ++n)
                        cell.push_back(static_cast<unsigned char>(random()));
                }
                cell.resize(std::max<std::size_t>(cell.size(), 4));
                if (top < cell.size() + header + 2 * cells)
                    break;
                top -= cell.size();
                std::copy(cell.begin(), cell.end(), page + top);
                places.push_back(top);
            }
            cells = places.size();
            std::shuffle(places.begin(), places.end(), random);
            const std::size_t firstCell = header + 2 * cells;
            for (std::size_t change = below(3) == 0 ? 0 : 1 + below(3); change > 0 && cells > 0;
                 --change) {
                std::size_t& place = places[below(cells)];
                switch (below(6)) {
                case 0:
                    place = usable - 1 - below(10);
                    break;
                case 1:
                    place = firstCell + below(3) - 2;
                    break;
                case 2:
                    place = below(image.pageSize + 20);
                    break;
                case 3:
                    place = places[below(cells)] + below(7) - 3;
                    break;
                default:
                    if (const std::size_t at = place + below(10); at < usable)
                        page[at] = below(2) == 0 ? static_cast<unsigned char>(random()) : 0xff;
                }
            }
            page[0] = kind;
            putTwoBytes(page + 1, below(0x10000));
            putTwoBytes(page + 5, top);
            if (interior)
                for (int n = 0; n < 4; ++n)
                    page[8 + n] = static_cast<unsigned char>(leaves.front() >> (24 - 8 * n));
            putTwoBytes(page + 3, cells);
            for (std::size_t n = 0; n < cells; ++n)
                putTwoBytes(page + header + 2 * n, places[n]);
            const Bytes bytes(page, image.pageSize);
            // SQLite judges an upper page by its children too: they must be the leaves.
            bool childrenSound = true;
            bool longPayloadSize = false;
            for (const std::size_t at : places) {
                if (at < firstCell || at + 4 > usable)
                    continue;
                if (interior &&
                    std::find(leaves.begin(), leaves.end(), fourBytes(bytes, at)) == leaves.end())
                    childrenSound = false;
                const std::size_t size = at + (interior ? 4 : 0);
                if (kind != InteriorTable && size + 4 <= usable &&
                    (page[size] & page[size + 1] & page[size + 2] & page[size + 3] & 0x80U) != 0)
                    longPayloadSize = true;
            }
            // An upper page without cells is one whose layout the reader rejects before its cells.
            if (!childrenSound || (interior && cells == 0))
                continue;
            const bool stand = cellsStandInPage(bytes, root, usable);
            EXPECT_EQ(cellsStandInPage(bytes, root, usable, CellPass::oneByOne), stand);
            const bool sqliteDamage = sqliteFindsDamage(changed, table ? "t" : "w");
            if (longPayloadSize && !stand && !sqliteDamage)
                continue;
            ++compared;
            damaged += sqliteDamage ? 1 : 0;
            EXPECT_EQ(stand, !sqliteDamage) << "page size " << pageSize << ", kind " << int{kind}
                                            << ", " << cells << " cells, round " << round;
        }
    }
    // Enough of either answer to mean something.
    EXPECT_GT(damaged, compared / 5);
    EXPECT_LT(damaged, compared * 4 / 5);
}

} // namespace
} // namespace kestrix_test
