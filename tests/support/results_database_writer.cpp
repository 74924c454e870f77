/*
 * Writes a described search as a results database, either straight into an SQLite file or as an
 * SQL script that may be gzipped. The public functions choose a sink and run one writer over the
 * search; the writer creates the tables and sends its rows through a single checked method to that
 * sink. Proteins get their numbers as they are met, so their table is written only after the
 * queries, hits and mixtures. The text form of the same search is produced too, cut off before its
 * query sections, compressed and stored in chunks. A sink has to be closed or finished at the end,
 * since that is where the last errors show.
 */
#include "support/results_database_writer.hpp"

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

namespace kestrix_test {
namespace {

constexpr std::int64_t kApplicationId = 0x0FF80C38;
constexpr int kSchemaMajor = 1;
constexpr int kSchemaMinor = 0;
// For zlib, 15 asks for the largest window, and adding 16 asks for a gzip header and trailer in
// place of the zlib ones.
constexpr int kGzipWindow = 15 + 16;
// Script text is gathered to at least 1 MiB before it goes to the compressor or the stream.
constexpr std::size_t kScriptFlushSize = 1 << 20;
// The highest position that a Seq, Comp or Tag detail may have: Seq20 is taken, Seq21 is refused.
constexpr int kMaxQualifiers = 20;
// Ends with the opening quote of the name, so a section name can be appended directly when lines
// are compared.
constexpr std::string_view kSectionHeader = "Content-Type: application/x-Vorlex; name=\"";
constexpr std::string_view kMultipartHeader = "Content-Type: multipart/mixed; boundary=";

// The tables of a results database, with the columns by which a row is found.
enum Table {
    // The enumerators are indexes into kTables, so both lists need the same order. A new table
    // goes to the same place in each, or rows end up in the wrong table.
    SchemaVersion,
    SearchHeader,
    SearchParameters,
    SearchConfigFiles,
    SearchSymbolMasses,
    HeaderMessages,
    SearchDatabases,
    SearchTaxonomy,
    SearchSpectralLibraries,
    SearchSpectralLibraryMods,
    SearchVariableMods,
    SearchVariableModNl,
    SearchFixedMods,
    QueryData,
    QuerySummary,
    QuerySeq,
    QueryComp,
    QuerySeqTag,
    PsmPeptides,
    PsmProteins,
    PsmEtMods,
    PsmSeqTags,
    PsmSlMods,
    PsmLinkedSites,
    PsmMonolinks,
    PsmSubstitutions,
    PmfHitPeptides,
    PmfHitProteins,
    PmfHitEtMods,
    PmfHitSeqTags,
    PmfHitMixture,
    PmfHitMixtureComponents,
    ProteinData,
    LegacyDat28File,
    LegacyCompressFormat,
};

// Describes a table by the SQL fragments from which its CREATE TABLE statement is put together.
struct TableDefinition {
    std::string_view name;
    // Also counted by its commas, so a column type must not contain one.
    std::string_view columns;
    std::string_view key; ///< Empty: any number of rows with the same values.
};

// Rows are inserted without column names, so the order of the columns here is the order of the
// values in each call of add. Changing a column means changing those calls as well.
constexpr TableDefinition kTables[] = {
    {"schema_version",
     "major_version INTEGER, minor_version INTEGER, product_name TEXT, product_version TEXT", ""},
    {"search__header", "key TEXT, value TEXT", "key"},
    {"search__parameters", "key TEXT, value TEXT", "key"},
    {"search__config_files", "key TEXT, value TEXT", "key"},
    {"search__symbol_masses", "symbol TEXT, mass REAL", "symbol"},
    {"header__messages", "message_idx INTEGER, severity TEXT, message TEXT", "message_idx"},
    {"search__databases",
     "db_id INTEGER, db_name TEXT, fasta_file TEXT, release TEXT, db_type TEXT, sequences INTEGER, "
     "sequences_after_tax INTEGER, residues INTEGER, decoy_type INTEGER, et_sequences INTEGER",
     "db_id"},
    {"search__taxonomy", "classification TEXT, include TEXT, exclude TEXT", ""},
    {"search__spectral_libraries",
     "db_id INTEGER, sl_exec_command TEXT, reference_db_id INTEGER, entries INTEGER, itol REAL, "
     "itol_units TEXT",
     "db_id"},
    {"search__spectral_library_mods", "mod_num INTEGER, mod_name TEXT, delta REAL", "mod_num"},
    {"search__variable_mods", "mod_num INTEGER, mod_name TEXT, delta REAL", "mod_num"},
    {"search__variable_mod_nl", "mod_num INTEGER, type TEXT, idx INTEGER, value REAL",
     "mod_num, type, idx"},
    {"search__fixed_mods",
     "mod_num INTEGER, mod_name TEXT, delta REAL, neutral_loss REAL, residues TEXT", "mod_num"},
    {"query__data",
     "query_id INTEGER, source_index INTEGER, title TEXT, pep_tol REAL, pep_tol_units TEXT, "
     "instrument TEXT, rules TEXT, internals_min_mass REAL, internals_max_mass REAL, charge TEXT, "
     "rt_in_seconds TEXT, rt_indices TEXT, scans TEXT, scans_indices TEXT, raw_scans TEXT, "
     "raw_scans_indices TEXT, mass_min REAL, mass_max REAL, int_min TEXT, int_max TEXT, "
     "num_vals INTEGER, ions1 TEXT, ions1_charge TEXT, ions2 TEXT, ions2_charge TEXT, ions3 TEXT, "
     "ions3_charge TEXT, ion_mobility REAL, raw_file TEXT, locus TEXT, it_mods TEXT",
     "query_id"},
    {"query__summary",
     "query_id INTEGER, psm_type INTEGER, observed_mr REAL, observed_m_z REAL, charge INTEGER, "
     "intensity REAL, qmatch INTEGER, plughole REAL",
     "query_id, psm_type"},
    {"query__seq", "query_id INTEGER, idx INTEGER, seq TEXT", "query_id, idx"},
    {"query__comp", "query_id INTEGER, idx INTEGER, comp TEXT", "query_id, idx"},
    {"query__seq_tag", "query_id INTEGER, idx INTEGER, tag TEXT", "query_id, idx"},
    {"psm__peptides",
     "query_id INTEGER, rank_id INTEGER, sequence_idx INTEGER, psm_type INTEGER, "
     "missed_cleavages INTEGER, peptide_mr REAL, delta REAL, ions_score REAL, sequence TEXT, "
     "varmods_string TEXT, primary_nl TEXT, summed_mods_string TEXT, summed_mods_primary_nl TEXT, "
     "local_mods_string TEXT, local_mods_primary_nl TEXT, ions_matched INTEGER, "
     "ion_series_found TEXT, peaks_used_from_ions1 INTEGER, peaks_used_from_ions2 INTEGER, "
     "peaks_used_from_ions3 INTEGER, drange_start_pos INTEGER, drange_end_pos INTEGER, "
     "quant_component_name TEXT",
     "query_id, rank_id, psm_type, sequence_idx"},
    {"psm__proteins",
     "query_id INTEGER, rank_id INTEGER, sequence_idx INTEGER, psm_type INTEGER, "
     "protein_id INTEGER, frame_number INTEGER, start_idx INTEGER, end_idx INTEGER, "
     "multiplicity INTEGER, residue_before TEXT, residue_after TEXT, sl_src_db_id INTEGER, "
     "sl_offset INTEGER, sl_checksum TEXT",
     "query_id, rank_id, sequence_idx, psm_type, protein_id, start_idx, end_idx, frame_number"},
    {"psm__et_mods",
     "query_id INTEGER, rank_id INTEGER, psm_type INTEGER, mass REAL, nl_mass REAL, "
     "scoring_nl TEXT, satellite_nl TEXT, original_na_seq TEXT, "
     "modified_na_seq TEXT, req_pep_nl TEXT, pep_nl TEXT, mod_title TEXT",
     "query_id, rank_id, psm_type"},
    {"psm__seq_tags",
     "query_id INTEGER, rank_id INTEGER, psm_type INTEGER, tag_num INTEGER, start_pos INTEGER, "
     "end_pos INTEGER, series_id INTEGER",
     "query_id, rank_id, psm_type, tag_num"},
    {"psm__sl_mods",
     "query_id INTEGER, rank_id INTEGER, psm_type INTEGER, site INTEGER, mod_num INTEGER",
     "query_id, rank_id, psm_type, site"},
    {"psm__linked_sites",
     "query_id INTEGER, rank_id INTEGER, psm_type INTEGER, linkage_idx INTEGER, "
     "site_from INTEGER, link_from INTEGER, mod_num_from INTEGER, site_to INTEGER, "
     "link_to INTEGER, mod_num_to INTEGER",
     "query_id, rank_id, psm_type, linkage_idx"},
    {"psm__monolinks",
     "query_id INTEGER, rank_id INTEGER, psm_type INTEGER, linkage_idx INTEGER, "
     "site_from INTEGER, link_from INTEGER, mod_num_from INTEGER, mod_nl_idx_from INTEGER",
     "query_id, rank_id, psm_type, linkage_idx"},
    {"psm__substitutions",
     "query_id INTEGER, rank_id INTEGER, psm_type INTEGER, site INTEGER, "
     "ambiguous_residue TEXT, residue TEXT",
     "query_id, rank_id, psm_type, site"},
    {"pmf_hit__peptides",
     "hit_id INTEGER, query_id INTEGER, psm_type INTEGER, missed_cleavages INTEGER, "
     "peptide_mr REAL, delta REAL, ions_score REAL, start_idx INTEGER, end_idx INTEGER, "
     "sequence TEXT, multiplicity INTEGER, varmods_string TEXT, primary_nl TEXT, "
     "summed_mods_string TEXT, summed_mods_primary_nl TEXT, local_mods_string TEXT, "
     "local_mods_primary_nl TEXT, ions_matched INTEGER, ion_series_found TEXT, "
     "peaks_used_from_ions1 INTEGER, peaks_used_from_ions2 INTEGER, "
     "peaks_used_from_ions3 INTEGER, total_area_of_matched_peaks INTEGER, "
     "drange_start_pos INTEGER, drange_end_pos INTEGER, term_start TEXT, term_end TEXT",
     "hit_id, query_id, psm_type"},
    {"pmf_hit__proteins",
     "hit_id INTEGER, psm_type INTEGER, protein_id INTEGER, protein_score REAL, "
     "frame_number INTEGER",
     "hit_id, psm_type, protein_id"},
    {"pmf_hit__et_mods",
     "hit_id INTEGER, query_id INTEGER, psm_type INTEGER, mass REAL, "
     "nl_mass REAL, scoring_nl TEXT, satellite_nl TEXT, original_na_seq TEXT, "
     "modified_na_seq TEXT, req_pep_nl TEXT, pep_nl TEXT, mod_title TEXT",
     "hit_id, query_id, psm_type"},
    {"pmf_hit__seq_tags",
     "hit_id INTEGER, query_id INTEGER, psm_type INTEGER, tag_num INTEGER, start_pos INTEGER, "
     "end_pos INTEGER, series_id INTEGER",
     "hit_id, query_id, psm_type, tag_num"},
    {"pmf_hit__mixture",
     "mixture_id INTEGER, psm_type INTEGER, score REAL, num_prot INTEGER, num_match INTEGER",
     "mixture_id, psm_type"},
    {"pmf_hit__mixture_components",
     "mixture_id INTEGER, component_id INTEGER, protein_id INTEGER, psm_type INTEGER",
     "mixture_id, component_id, psm_type"},
    {"protein__data",
     "protein_id INTEGER, is_decoy BOOLEAN, protein_seq_id INTEGER, db_id INTEGER, "
     "accession_str TEXT, mass REAL, title TEXT, taxonomy_id INTEGER, "
     "has_top_scoring_peptide BOOLEAN",
     "protein_id"},
    {"legacy__dat28_file", "idx INTEGER, data BLOB", "idx"},
    {"legacy__compress_format", "format TEXT", ""},
};

// A type of its own, so that the variant below can tell raw bytes from text, although both are
// held in a string.
struct Blob {
    std::string bytes;
};

/// A value of a column; monostate is NULL.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

// For columns where an absent text is NULL and not an empty string.
Value orNull(const std::string& text) {
    return text.empty() ? Value() : Value(text);
}

// One more than the number of commas: schema_version has three commas and so four columns.
int columnCount(const TableDefinition& table) {
    return static_cast<int>(std::ranges::count(table.columns, ',')) + 1;
}

// For search__header with keys this gives CREATE TABLE search__header (key TEXT, value TEXT,
// PRIMARY KEY (key)). There is no semicolon at the end, because the script sink adds one to
// whatever it executes.
std::string createStatement(const TableDefinition& table, bool keys) {
    std::string sql = "CREATE TABLE " + std::string(table.name) + " (" + std::string(table.columns);
    if (keys && !table.key.empty())
        sql += ", PRIMARY KEY (" + std::string(table.key) + ")";
    return sql + ")";
}

// The fewest digits that read back as the same double: 0.1 gives 0.1 and 5.0 gives 5. No precision
// is lost, unlike with sixDecimals.
std::string shortest(double value) {
    std::array<char, 64> digits;
    return {digits.data(), std::to_chars(digits.begin(), digits.end(), value).ptr};
}

// Always six digits after the point, so 1.5 gives 1.500000. The buffer is large because fixed
// notation writes the largest doubles with 309 digits before the point.
std::string sixDecimals(double value) {
    std::array<char, 400> digits;
    return {digits.data(),
            std::to_chars(digits.begin(), digits.end(), value, std::chars_format::fixed, 6).ptr};
}

// Keeps empty pieces: "a,,b" gives three, and an empty text gives one empty piece, never an empty
// list. Callers that check the number of fields rely on this.
std::vector<std::string> splitAt(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // For the last piece end is npos, and substr cuts the oversized length to what is left.
        pieces.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

// The whole text has to be a number: "12" passes, while "12a", " 12", "+12", an empty text and a
// number beyond 64 bits all throw. The second argument only names the culprit in the message.
std::int64_t wholeNumber(const std::string& text, const std::string& what) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument(what + " is not a whole number: " + text);
    return number;
}

// Reads two numbers parted by one comma: "100,700" gives 100 and 700. Any other number of fields
// throws.
std::pair<double, double> numberPair(const std::string& text, const std::string& what) {
    const auto fields = splitAt(text, ',');
    if (fields.size() != 2)
        throw std::invalid_argument(what + " is not two numbers: " + text);
    return {std::strtod(fields[0].c_str(), nullptr), std::strtod(fields[1].c_str(), nullptr)};
}

// Called for details that the tables cannot hold, so that a test search fails loudly and does not
// lose part of its content. As it never returns, callers need no branch after it.
[[noreturn]] void noPlaceFor(const std::string& key) {
    throw std::invalid_argument("a results database has no place for \"" + key + "\"");
}

/// Where rows go: an SQLite file or an SQL script.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void execute(const std::string& sql) = 0;
    // The values stand in the order of the table's columns, one for each column.
    virtual void insert(Table table, std::span<const Value> values) = 0;
};

// Holds one connection and a prepared insert for each table used so far. Tables have to be created
// through execute before the first insert into them, since preparing a statement looks the table
// up.
class DatabaseSink : public Sink {
public:
    explicit DatabaseSink(const std::string& path) : path_(path) {
        // An older database at the path would make the CREATE TABLE statements fail. A missing
        // file is no error here.
        std::filesystem::remove(path);
        sqlite3* handle = nullptr;
        const int opened = sqlite3_open_v2(path.c_str(), &handle,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Taken over before the result is checked: SQLite usually hands out a connection even when
        // opening fails, it has to be closed, and fail reads the error text from it.
        database_.reset(handle);
        if (opened != SQLITE_OK)
            fail("cannot create");
        // One empty place for each table, filled by the first insert into that table.
        statements_.resize(std::size(kTables));
    }

    void execute(const std::string& sql) override {
        if (sqlite3_exec(database_.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail("cannot run " + sql + " on");
    }

    void insert(Table table, std::span<const Value> values) override {
        sqlite3_stmt* statement = prepared(table);
        // SQLite numbers its parameters from 1.
        for (int column = 1; const Value& value : values)
            bind(statement, column++, value);
        if (sqlite3_step(statement) != SQLITE_DONE)
            fail("cannot insert into " + std::string(kTables[table].name) + " of");
        // A statement has to be reset before it can be bound and run again. The old bindings
        // survive a reset, but the next row replaces all of them.
        sqlite3_reset(statement);
    }

    // To be called once, after the last row. Closing fails while statements are alive, so they are
    // finalised first. The pointer is released so that the destructor does not close the
    // connection a second time.
    void close() {
        statements_.clear();
        if (sqlite3_close(database_.release()) != SQLITE_OK)
            throw std::runtime_error("cannot close " + path_);
    }

private:
    // One deleter for both SQLite types. It uses sqlite3_close_v2 for the case where an exception
    // skips close(), as that call also accepts a connection with statements left.
    struct Closer {
        void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };

    // The message comes from the connection, so this has to run before another SQLite call on it
    // replaces the error.
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(what + " " + path_ + ": " + sqlite3_errmsg(database_.get()));
    }

    // Makes the insert statement on first use and keeps it, so that many rows share one parse of
    // the SQL. For search__header it is INSERT INTO search__header VALUES (?,?). The returned
    // pointer stays owned by statements_.
    sqlite3_stmt* prepared(Table table) {
        auto& statement = statements_.at(table);
        if (!statement) {
            std::string sql = "INSERT INTO " + std::string(kTables[table].name) + " VALUES (?";
            for (int column = 1; column < columnCount(kTables[table]); ++column)
                sql += ",?";
            sqlite3_stmt* made = nullptr;
            if (sqlite3_prepare_v2(database_.get(), (sql + ")").c_str(), -1, &made, nullptr) !=
                SQLITE_OK)
                fail("cannot prepare " + sql + " for");
            statement.reset(made);
        }
        return statement.get();
    }

    static void bind(sqlite3_stmt* statement, int column, const Value& value) {
        std::visit(
            [&](const auto& content) {
                using Type = std::decay_t<decltype(content)>;
                // SQLITE_TRANSIENT makes SQLite copy texts and bytes at once, so they need not
                // live until the statement runs. Lengths are passed explicitly, so a zero byte
                // inside does not end a value.
                if constexpr (std::is_same_v<Type, std::monostate>)
                    sqlite3_bind_null(statement, column);
                else if constexpr (std::is_same_v<Type, std::int64_t>)
                    sqlite3_bind_int64(statement, column, content);
                else if constexpr (std::is_same_v<Type, double>)
                    sqlite3_bind_double(statement, column, content);
                else if constexpr (std::is_same_v<Type, std::string>)
                    sqlite3_bind_text(statement, column, content.data(),
                                      static_cast<int>(content.size()), SQLITE_TRANSIENT);
                else
                    sqlite3_bind_blob(statement, column, content.bytes.data(),
                                      static_cast<int>(content.bytes.size()), SQLITE_TRANSIENT);
            },
            value);
    }

    std::string path_;
    std::unique_ptr<sqlite3, Closer> database_;
    // Declared after the connection and so destroyed before it, which finalises the statements
    // first.
    std::vector<std::unique_ptr<sqlite3_stmt, Closer>> statements_;
};

/// Compresses a stream of bytes with gzip, handing the output on as it comes.
class GzipCompressor {
public:
    GzipCompressor() {
        if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("cannot start gzip");
    }
    ~GzipCompressor() { deflateEnd(&stream_); }
    // A copy would share zlib's internal state, and both destructors would then free it.
    GzipCompressor(const GzipCompressor&) = delete;
    GzipCompressor& operator=(const GzipCompressor&) = delete;

    template <typename Output>
    void add(std::string_view bytes, Output output) {
        // Zlib may keep the bytes back for better compression, so the output can be handed an
        // empty piece now and the data later.
        run(bytes, Z_NO_FLUSH, output);
    }
    template <typename Output>
    void finish(Output output) {
        // Has to follow the last add: it brings out what zlib still holds and the gzip trailer,
        // without which the stream is incomplete.
        run({}, Z_FINISH, output);
    }

private:
    template <typename Output>
    void run(std::string_view bytes, int flush, Output output) {
        std::array<char, 1 << 16> buffer;
        // Zlib declares its input pointer without const but does not change the bytes.
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        // The count is a zlib uInt, so a single piece has to fit into that type.
        stream_.avail_in = static_cast<uInt>(bytes.size());
        int result = Z_OK;
        do {
            stream_.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream_.avail_out = buffer.size();
            result = deflate(&stream_, flush);
            // Z_BUF_ERROR is let through on purpose: it only means that a round had nothing to do,
            // which happens when the round before filled the buffer exactly.
            if (result == Z_STREAM_ERROR)
                throw std::runtime_error("gzip failed");
            // A buffer with no room left may mean that more output is waiting, so the loop goes
            // round again. When finishing, it runs until zlib reports the end of the stream.
            output(std::string_view(buffer.data(), buffer.size() - stream_.avail_out));
        } while (stream_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }

    // Zeroed, which makes zlib use its own memory functions.
    z_stream stream_{};
};

// Writes the statements as text, gathered in a buffer and compressed if asked. The stream belongs
// to the caller and has to outlive the sink. Without finish() the last part stays in the buffer,
// as there is no destructor that writes it.
class ScriptSink : public Sink {
public:
    ScriptSink(std::ostream& out, bool compressed) : out_(out) {
        if (compressed)
            gzip_.emplace();
    }

    void execute(const std::string& sql) override { write(sql + ";\n"); }

    void insert(Table table, std::span<const Value> values) override {
        std::string sql = "INSERT INTO " + std::string(kTables[table].name) + " VALUES(";
        // The separator is empty for the first value and a comma from then on, since exchange
        // returns the old one while setting the next. The row becomes, for example, 1,'a',NULL.
        for (std::string_view gap; const Value& value : values) {
            sql += std::exchange(gap, ",");
            literal(sql, value);
        }
        write(sql + ");\n");
    }

    // Order matters: the buffered text goes first, then the end of the gzip stream. A failed write
    // leaves the stream in a failed state, so one test at the end also catches earlier failures.
    void finish() {
        flush();
        if (gzip_)
            gzip_->finish([&](std::string_view bytes) { out_.write(bytes.data(), bytes.size()); });
        out_.flush();
        if (!out_)
            throw std::runtime_error("cannot write the script");
    }

private:
    // Appends one value in SQL notation to the statement being built.
    static void literal(std::string& sql, const Value& value) {
        constexpr std::string_view kHexDigits = "0123456789ABCDEF";
        std::visit(
            [&](const auto& content) {
                using Type = std::decay_t<decltype(content)>;
                if constexpr (std::is_same_v<Type, std::monostate>) {
                    sql += "NULL";
                } else if constexpr (std::is_same_v<Type, std::int64_t>) {
                    sql += std::to_string(content);
                } else if constexpr (std::is_same_v<Type, double>) {
                    // A whole number loses its point, 5.0 becoming 5, but a REAL column turns it
                    // back into a floating-point number.
                    sql += shortest(content);
                } else if constexpr (std::is_same_v<Type, std::string>) {
                    sql += '\'';
                    // A quote inside a text is doubled, so it's becomes 'it''s'. Other characters,
                    // line breaks included, are written as they are.
                    for (const char c : content)
                        sql += c == '\'' ? std::string_view("''") : std::string_view(&c, 1);
                    sql += '\'';
                } else {
                    sql += "X'";
                    for (const char c : content.bytes) {
                        // Plain char may be signed, and a byte above 127 would then give a
                        // negative index into the digits. Byte 0x4F is written as 4F.
                        const auto byte = static_cast<unsigned char>(c);
                        sql += {kHexDigits[byte / 16], kHexDigits[byte % 16]};
                    }
                    sql += '\'';
                }
            },
            value);
    }

    void write(const std::string& text) {
        buffer_ += text;
        // Tested after appending, so statements are never split between buffers, and one longer
        // than the limit just makes a larger buffer.
        if (buffer_.size() >= kScriptFlushSize)
            flush();
    }

    void flush() {
        if (gzip_)
            gzip_->add(buffer_,
                       [&](std::string_view bytes) { out_.write(bytes.data(), bytes.size()); });
        else
            out_ << buffer_;
        buffer_.clear();
    }

    std::ostream& out_;
    std::optional<GzipCompressor> gzip_;
    std::string buffer_;
};

/// Keeps the text results file up to its first query or index section, and ends it there with
/// the closing line, as a results database stores it.
class StoredTextFilter : public std::streambuf {
public:
    explicit StoredTextFilter(std::function<void(std::string_view)> output)
        : output_(std::move(output)) {}

    // To be called after the last write. A final line without a newline is still waiting in line_
    // and is treated like the others.
    void finish() {
        if (!line_.empty())
            take(std::exchange(line_, {}));
        if (!held_.empty())
            output_(std::exchange(held_, {}));
        // Uses the boundary and line end learnt from the multipart header, so the shortened text
        // closes as the full one would: boundary abc gives --abc--.
        output_("--" + boundary_ + "--" + lineEnd_);
    }

protected:
    // No buffer is ever set for this stream, so single characters arrive here. They take the same
    // way as longer pieces, which keeps the line gathering in one place.
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            const char byte = traits_type::to_char_type(c);
            xsputn(&byte, 1);
        }
        return traits_type::not_eof(c);
    }

    // Pieces can begin and end anywhere, and only whole lines go on to take. After "ab" and then
    // "c\nd", the line "abc" has been passed on and "d" waits.
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        std::string_view text(bytes, static_cast<std::size_t>(count));
        while (!text.empty() && !ended_) {
            const std::size_t end = text.find('\n');
            line_ += text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
            if (end == std::string_view::npos)
                break;
            text.remove_prefix(end + 1);
            take(std::exchange(line_, {}));
        }
        // Reports everything as written even after the cut, so that the writer of the text sees no
        // failure when the rest is dropped.
        return count;
    }

private:
    // Gets one line with its line end and passes it on, holds it back or ends the text.
    void take(const std::string& line) {
        if (ended_)
            return;
        if (line.starts_with(kMultipartHeader)) {
            // The line end is taken from this line, so a file with CRLF gets a closing line with
            // CRLF, and the boundary is cut without either character.
            lineEnd_ = line.ends_with("\r\n") ? "\r\n" : "\n";
            boundary_ = line.substr(kMultipartHeader.size(),
                                    line.size() - kMultipartHeader.size() - lineEnd_.size());
        }
        // The name of a section comes one line after its divider, so the decision falls here, with
        // the divider still held. Names that merely begin with "query" count, such as query1,
        // while "index" has to match up to its closing quote.
        if (!held_.empty() && (line.starts_with(std::string(kSectionHeader) + "query") ||
                               line.starts_with(std::string(kSectionHeader) + "index\""))) {
            ended_ = true;
            // The held divider is dropped, as the closing line takes its place.
            held_.clear();
            return;
        }
        // The section is one to keep, so its divider goes out before this line.
        if (!held_.empty())
            output_(std::exchange(held_, {}));
        // Any line that starts with two dashes is held, whether or not it is a real divider. It
        // goes out ahead of the next line, so the order is kept.
        if (line.starts_with("--"))
            held_ = line;
        else
            output_(line);
    }

    std::function<void(std::string_view)> output_;
    std::string line_;
    std::string held_; ///< A section divider, until the section's name is known.
    std::string boundary_;
    std::string lineEnd_ = "\n";
    bool ended_ = false;
};

// Runs the text writer into the filter, so the full text never exists in memory here. The pieces
// reach the output in order, and the closing line comes last, from finish.
void writeStoredText(const Search& search, const TextLayout& layout,
                     const std::function<void(std::string_view)>& output) {
    StoredTextFilter filter(output);
    std::ostream out(&filter);
    writeTextResults(out, search, layout);
    filter.finish();
}

// The numeric values of MatchKind are what the psm_type columns store, so renumbering the
// enumerators changes the databases.
int psmTypeOf(MatchKind kind) {
    return static_cast<int>(kind);
}

// The kinds whose matches have a single peptide. Crosslinks are left out because a query keeps
// them in a list of their own, with two peptides each.
constexpr MatchKind kLinearKinds[] = {MatchKind::Target, MatchKind::Decoy, MatchKind::ErrorTolerant,
                                      MatchKind::ErrorTolerantDecoy, MatchKind::Library};
constexpr MatchKind kAllKinds[] = {MatchKind::Target,        MatchKind::Decoy,
                                   MatchKind::ErrorTolerant, MatchKind::ErrorTolerantDecoy,
                                   MatchKind::Library,       MatchKind::Crosslink};

// Only these two kinds use decoy proteins; library matches and crosslinks refer to targets.
bool isDecoy(MatchKind kind) {
    return kind == MatchKind::Decoy || kind == MatchKind::ErrorTolerantDecoy;
}

/// The texts of a match that the peptide table holds, by the name of the detail.
struct MatchTexts {
    std::string primaryNl;
    std::string summedMods;
    std::string summedModsNl;
    std::string localMods;
    std::string localModsNl;
    std::string component;
    std::string scoringNl;
    std::string satelliteNl;
    std::string peptideNl;
    std::string requiredPeptideNl;
    std::string naDiff;
    std::string drange;
};

// Meant for one call of write() on a sink without these tables. It keeps references to the sink,
// the search and the layout, which have to outlive it. The numbers given to proteins and the set
// of top scoring ones build up while matches are written and are used at the end.
class DatabaseWriter {
public:
    DatabaseWriter(Sink& sink, const Search& search, const DatabaseLayout& layout)
        : sink_(sink), search_(search), layout_(layout), inventory_(takeInventory(search)) {
        // Known proteins are numbered before any match is written, targets first and then decoys.
        // A match that names one of them finds this entry, with its own mass and description, and
        // does not add a bare one.
        for (const Protein& protein : inventory_.proteins)
            proteinId(protein, false);
        for (const Protein& protein : inventory_.decoyProteins)
            proteinId(protein, true);
    }

    void write() {
        // SQLite applies a page size only while the database is still empty, so this precedes the
        // first table. Zero keeps SQLite's default.
        if (layout_.pageSize > 0)
            sink_.execute("PRAGMA page_size=" + std::to_string(layout_.pageSize));
        sink_.execute("PRAGMA application_id=" + std::to_string(kApplicationId));
        // All tables and rows go into one transaction, which spares a commit for each statement.
        sink_.execute("BEGIN TRANSACTION");
        for (const TableDefinition& table : kTables)
            sink_.execute(createStatement(table, layout_.keys));
        add(SchemaVersion,
            {std::int64_t{kSchemaMajor}, std::int64_t{kSchemaMinor}, "Vorlex", search_.version});
        writeHeader();
        writeParameters();
        writeMasses();
        writeModifications();
        writeDatabases();
        writeEmbeddedFiles();
        forEachQuery(search_, [&](int number, const Query& query) { writeQuery(number, query); });
        writeHits(search_.hits, MatchKind::Target);
        writeHits(search_.decoyHits, MatchKind::Decoy);
        writeMixtures();
        // Has to follow the queries, hits and mixtures, because each of them can still add
        // proteins, and the matches decide which ones are marked as top scoring.
        writeProteins();
        writeStoredText();
        sink_.execute("COMMIT");
        // The caller's own statements run after the commit. They see the complete database and may
        // change it, also with commands that SQLite refuses inside a transaction, such as VACUUM.
        for (const std::string& sql : layout_.sql)
            sink_.execute(sql);
    }

private:
    void add(Table table, std::initializer_list<Value> values) {
        // Values are matched to columns by position alone, so a row that is too short or too long
        // is stopped here and the table is named. It is a logic error because the calls in this
        // class fix the number.
        if (std::ssize(values) != columnCount(kTables[table]))
            throw std::logic_error("wrong number of values for " +
                                   std::string(kTables[table].name));
        sink_.insert(table, std::span(values.begin(), values.size()));
    }

    void writeHeader() {
        for (const auto& [key, value] : headerOf(search_)) {
            // Warn followed only by digits becomes a message with that number: Warn3 gives index 3
            // and severity warning. Warn alone, or a key such as Warnings, stays an ordinary
            // header entry.
            if (key.starts_with("Warn") && key.size() > 4 &&
                key.find_first_not_of("0123456789", 4) == std::string::npos)
                add(HeaderMessages, {wholeNumber(key.substr(4), key), "warning", value});
            else
                add(SearchHeader, {key, value});
        }
    }

    void writeParameters() {
        // A results database lists its databases in a table of their own.
        const auto isDatabaseKey = [](const std::string& key) {
            // Matches DB and DB with a number, such as DB2. A key such as DBX is kept as a
            // parameter.
            return key == "DB" || (key.starts_with("DB") && key.size() > 2 &&
                                   key.find_first_not_of("0123456789", 2) == std::string::npos);
        };
        for (const auto& [key, value] : parametersOf(search_, inventory_)) {
            if (!isDatabaseKey(key))
                add(SearchParameters, {key, value});
        }
    }

    void writeMasses() {
        // The text results file keeps six decimals, and both must give the same masses.
        const auto rounded = [](double mass) {
            return std::strtod(sixDecimals(mass).c_str(), nullptr);
        };
        // Each letter gets a row, including those that are no amino acid, with whatever mass
        // residueMass gives.
        for (char residue = 'A'; residue <= 'Z'; ++residue)
            add(SearchSymbolMasses,
                {std::string(1, residue), rounded(residueMass(search_, residue))});
        // The symbol is the key of the table, so these names have to differ from the single
        // capital letters above.
        for (const auto& [symbol, mass] : symbolMasses(search_))
            add(SearchSymbolMasses, {symbol, rounded(mass)});
    }

    // Each of the three lists is numbered from 1 on its own, in the order of the search. Matches
    // refer to modifications by these numbers, so the order carries meaning.
    void writeModifications() {
        for (std::int64_t number = 1; const Modification& mod : search_.variableMods) {
            add(SearchVariableMods, {number, mod.name, mod.delta});
            // Each variable modification gets exactly one neutral loss, of type scoring and index
            // 1, even if its value is 0.
            add(SearchVariableModNl, {number, "scoring", std::int64_t{1}, mod.neutralLoss});
            ++number;
        }
        for (std::int64_t number = 1; const Modification& mod : search_.fixedMods)
            add(SearchFixedMods, {number++, mod.name, mod.delta, mod.neutralLoss, mod.residues});
        for (std::int64_t number = 1; const Modification& mod : search_.libraryMods)
            add(SearchSpectralLibraryMods, {number++, mod.name, mod.delta});
    }

    // An absent key and an empty value look the same to the caller.
    std::string headerValue(const std::string& key) const {
        const auto found = search_.header.find(key);
        return found == search_.header.end() ? std::string() : found->second;
    }

    // NULL when the header lacks the key; a value that is not a whole number throws and names the
    // key.
    Value headerNumber(const std::string& key) const {
        const std::string text = headerValue(key);
        return text.empty() ? Value() : Value(wholeNumber(text, key));
    }

    void writeDatabases() {
        // An invented average that stands in for real residue counts: 100 sequences are listed
        // with 40000 residues.
        constexpr std::int64_t kResiduesPerSequence = 400;
        const auto count = static_cast<int>(search_.databases.size());
        for (int number = 1; const Database& database : search_.databases) {
            // The first database uses the bare header keys and later ones append their number:
            // decoy_type, then decoy_type2.
            const std::string suffix = number == 1 ? "" : std::to_string(number);
            const Value decoyType = headerNumber("decoy_type" + suffix);
            // The sequence count is used again as the count after taxonomy, so no filtering shows.
            // A later database without a decoy type of its own takes that of the first, while
            // et_sequences has no such fallback and stays NULL.
            add(SearchDatabases,
                {std::int64_t{number}, database.name, "/sequences/" + database.name + ".fasta",
                 database.name + ".fasta", database.type, std::int64_t{database.sequences},
                 std::int64_t{database.sequences},
                 std::int64_t{database.sequences} * kResiduesPerSequence,
                 std::holds_alternative<std::monostate>(decoyType) && number > 1
                     ? headerNumber("decoy_type")
                     : decoyType,
                 headerNumber("et_sequences" + suffix)});
            if (database.type == "SL") {
                // The number ties this row to the one just written in search__databases. A
                // reference of 0 means none and becomes NULL, and the tolerance is the same 0.5 Da
                // for each library.
                add(SearchSpectralLibraries,
                    {std::int64_t{number}, orNull(headerValue("sl_exec_command" + suffix)),
                     database.reference > 0 ? Value(std::int64_t{database.reference}) : Value(),
                     std::int64_t{database.sequences}, 0.5, "Da"});
            }
            // The text results file has no figures for a reference database that was not searched,
            // and its totals leave it out.
            if (database.reference > count && !referencesWritten_.contains(database.reference)) {
                // Several libraries may share a reference, but db_id is the key, so it is written
                // once and named after the first library that refers to it. With two databases
                // searched, reference 3 gets such a row, while reference 1 already has its own.
                referencesWritten_.insert(database.reference);
                const std::string name = database.name + "_reference";
                add(SearchDatabases,
                    {std::int64_t{database.reference}, name, "/sequences/" + name + ".fasta",
                     name + ".fasta", "SLREF", std::int64_t{0}, std::int64_t{0}, std::int64_t{0},
                     Value(), Value()});
            }
            ++number;
        }
    }

    void writeEmbeddedFiles() {
        // The taxonomy is taken apart into rows; other files are stored whole under their names.
        for (const auto& [name, text] : search_.embeddedFiles) {
            if (name == "taxonomy")
                writeTaxonomy(text);
            else
                add(SearchConfigFiles, {name, text});
        }
    }

    /// The choices of a taxonomy file: "Title:", "Include:" and "Exclude:" lines, each choice
    /// ended by "*".
    void writeTaxonomy(const std::string& text) {
        // Title, include and exclude texts of the choice being read. It has no value outside a
        // choice, so lines before the first title are ignored.
        std::optional<std::array<std::string, 3>> choice;
        // Writes the open choice, if there is one, and forgets it. It can therefore be called at a
        // "*", at the next title and at the end of the text without writing a choice twice.
        const auto end = [&] {
            if (choice)
                add(SearchTaxonomy, {(*choice)[0], (*choice)[1], (*choice)[2]});
            choice.reset();
        };
        for (std::string line : splitAt(text, '\n')) {
            // The rest of the line without leading spaces, or an empty text if only spaces follow
            // the label.
            const auto valueAfter = [&](std::string_view label) {
                const std::size_t start = line.find_first_not_of(' ', label.size());
                return start == std::string::npos ? std::string() : line.substr(start);
            };
            if (line.starts_with("Title:")) {
                // Ends a previous choice that had no "*" of its own.
                end();
                choice = {valueAfter("Title:"), "", ""};
            } else if (choice && line.starts_with("Include:")) {
                (*choice)[1] = valueAfter("Include:");
            } else if (choice && line.starts_with("Exclude:")) {
                (*choice)[2] = valueAfter("Exclude:");
            } else if (line.starts_with("*")) {
                end();
            }
        }
        // The last choice may lack its "*" too.
        end();
    }

    // The free-form details of a query, sorted by the columns they fill. Empty texts and optionals
    // without a value become NULL.
    struct QueryTexts {
        std::string itMods, instrument, rules, scans, rawScans, rawFile, locus, ions2, ions3,
            retentionTimes;
        std::optional<std::pair<double, double>> internals;
        std::optional<std::pair<double, std::string>> peptideTolerance;
        std::optional<double> ionMobility;
        // Keyed by position, so rows come out in order and positions may have gaps.
        std::map<int, std::string> seq, comp, tag;
    };

    static QueryTexts queryTexts(const Query& query) {
        QueryTexts texts;
        // Set before the details are read, so an rtinseconds detail replaces it.
        if (query.retentionTime)
            texts.retentionTimes = shortest(*query.retentionTime);
        // Maps the name of a detail to the member that receives it. Another plain text detail
        // needs a line here, a member in QueryTexts and a column in query__data.
        const std::pair<const char*, std::string QueryTexts::*> plain[] = {
            {"IT_MODS", &QueryTexts::itMods},    {"INSTRUMENT", &QueryTexts::instrument},
            {"RULES", &QueryTexts::rules},       {"scans", &QueryTexts::scans},
            {"rawscans", &QueryTexts::rawScans}, {"rawfile", &QueryTexts::rawFile},
            {"locus", &QueryTexts::locus},       {"Ions2", &QueryTexts::ions2},
            {"Ions3", &QueryTexts::ions3},       {"rtinseconds", &QueryTexts::retentionTimes}};
        const std::pair<const char*, std::map<int, std::string> QueryTexts::*> numbered[] = {
            {"Seq", &QueryTexts::seq}, {"Comp", &QueryTexts::comp}, {"Tag", &QueryTexts::tag}};
        for (const auto& [key, value] : query.details) {
            if (const auto field = std::ranges::find(
                    plain, key, [](const auto& p) { return std::string_view(p.first); });
                field != std::end(plain)) {
                texts.*(field->second) = value;
            } else if (key == "INTERNALS") {
                texts.internals = numberPair(value, key);
            } else if (key == "PepTol") {
                // A tolerance and its unit: "10,ppm" gives 10 and ppm.
                const auto fields = splitAt(value, ',');
                if (fields.size() != 2)
                    noPlaceFor(key + "=" + value);
                texts.peptideTolerance = {std::strtod(fields[0].c_str(), nullptr), fields[1]};
            } else if (key == "ion_mobility") {
                texts.ionMobility = std::strtod(value.c_str(), nullptr);
            } else {
                // Looks for one of the three names followed by digits alone, so Seq2 is found,
                // while Seq without a number and unknown names are refused.
                const auto list = std::ranges::find_if(numbered, [&](const auto& n) {
                    return key.starts_with(n.first) && key.size() > std::strlen(n.first) &&
                           key.find_first_not_of("0123456789", std::strlen(n.first)) ==
                               std::string::npos;
                });
                if (list == std::end(numbered))
                    noPlaceFor(key);
                const auto position = wholeNumber(key.substr(std::strlen(list->first)), key);
                if (position < 1 || position > kMaxQualifiers)
                    noPlaceFor(key);
                (texts.*(list->second))[static_cast<int>(position)] = value;
            }
        }
        return texts;
    }

    // Writes all rows of one query: its data, its numbered texts, one summary for each kind of
    // match in the search, then its matches.
    void writeQuery(int number, const Query& query) {
        const std::int64_t id = number;
        const QueryTexts texts = queryTexts(query);
        // Without peaks, or in a PMF search, the mass and intensity limits and the peak list stay
        // NULL and the number of values is 0.
        const bool hasPeaks = search_.type != "PMF" && !query.peaks.empty();
        Value massMin, massMax, intMin, intMax, ions1;
        if (hasPeaks) {
            const auto [lightest, heaviest] = std::ranges::minmax(query.peaks, {}, &Peak::mz);
            const auto [weakest, strongest] =
                std::ranges::minmax(query.peaks, {}, &Peak::intensity);
            // Masses are rounded to the six decimals used in the peak list. Intensities keep all
            // their digits and are texts, as their columns are.
            massMin = std::strtod(sixDecimals(lightest.mz).c_str(), nullptr);
            massMax = std::strtod(sixDecimals(heaviest.mz).c_str(), nullptr);
            intMin = shortest(weakest.intensity);
            intMax = shortest(strongest.intensity);
            std::string peaks;
            // Builds mass and intensity pairs such as 100.500000:10,200.000000:5, in the order of
            // the search.
            for (std::string_view gap; const Peak& peak : query.peaks)
                peaks.append(std::exchange(gap, ",")) +=
                    sixDecimals(peak.mz) + ":" + shortest(peak.intensity);
            ions1 = peaks;
        }
        const auto& internals = texts.internals;
        const auto& tolerance = texts.peptideTolerance;
        // Fills gaps from the query number: query 1 without a spectrum index gets 0, and without a
        // title it gets Spectrum 1. The title is stored percent-escaped. A PMF query has no charge
        // here, but its summary row below still holds one.
        add(QueryData, {id,
                        std::int64_t{query.spectrumIndex.value_or(number - 1)},
                        percentEscaped(query.title.empty() ? "Spectrum " + std::to_string(number)
                                                           : query.title),
                        tolerance ? Value(tolerance->first) : Value(),
                        tolerance ? Value(tolerance->second) : Value(),
                        orNull(texts.instrument),
                        orNull(texts.rules),
                        internals ? Value(internals->first) : Value(),
                        internals ? Value(internals->second) : Value(),
                        search_.type == "PMF" ? Value() : Value(chargeText(query.charge)),
                        orNull(texts.retentionTimes),
                        Value(),
                        orNull(texts.scans),
                        Value(),
                        orNull(texts.rawScans),
                        Value(),
                        massMin,
                        massMax,
                        intMin,
                        intMax,
                        std::int64_t{hasPeaks ? std::ssize(query.peaks) : 0},
                        ions1,
                        hasPeaks ? "" : Value(),
                        orNull(texts.ions2),
                        Value(),
                        orNull(texts.ions3),
                        Value(),
                        texts.ionMobility ? Value(*texts.ionMobility) : Value(),
                        orNull(texts.rawFile),
                        orNull(texts.locus),
                        orNull(texts.itMods)});
        for (const auto& [table, list] :
             {std::pair{QuerySeq, &texts.seq}, std::pair{QueryComp, &texts.comp},
              std::pair{QuerySeqTag, &texts.tag}}) {
            for (const auto& [position, text] : *list)
                add(table, {id, std::int64_t{position}, text});
        }
        // Depends on the kinds present in the whole search, not in this query, so a query without
        // decoy matches still has a decoy summary when other queries have such matches.
        for (const MatchKind kind : kAllKinds) {
            if (!inventory_.has.at(kind))
                continue;
            const Competition competition = competitionOf(query, kind);
            add(QuerySummary,
                {id, std::int64_t{psmTypeOf(kind)},
                 std::strtod(sixDecimals(observedMass(search_, query)).c_str(), nullptr),
                 std::strtod(sixDecimals(observedMz(search_, query)).c_str(), nullptr),
                 std::int64_t{query.charge}, query.intensity, std::int64_t{competition.candidates},
                 std::strtod(sixDecimals(competition.plughole).c_str(), nullptr)});
        }
        for (const MatchKind kind : kLinearKinds) {
            // The rank is the place in the list, counted from 1 for each kind. Nothing is sorted
            // by score here, so the search has to list its matches best first.
            for (int rank = 1; const Match& match : matchesOf(query, kind))
                writeMatch(id, rank++, kind, match);
        }
        for (int rank = 1; const Crosslink& link : query.crosslinks)
            writeCrosslink(id, rank++, link);
    }

    static MatchTexts matchTexts(const Match& match) {
        MatchTexts texts;
        const std::pair<const char*, std::string MatchTexts::*> fields[] = {
            {"primary_nl", &MatchTexts::primaryNl},
            {"summed_mods", &MatchTexts::summedMods},
            {"summed_primary_nl", &MatchTexts::summedModsNl},
            {"local_mods", &MatchTexts::localMods},
            {"local_primary_nl", &MatchTexts::localModsNl},
            {"comp", &MatchTexts::component},
            {"et_mods_master", &MatchTexts::scoringNl},
            {"et_mods_slave", &MatchTexts::satelliteNl},
            {"et_mods_pep", &MatchTexts::peptideNl},
            {"et_mods_reqpep", &MatchTexts::requiredPeptideNl},
            {"na_diff", &MatchTexts::naDiff},
            {"drange", &MatchTexts::drange}};
        for (const auto& [key, value] : match.details) {
            const auto field = std::ranges::find(
                fields, key, [](const auto& f) { return std::string_view(f.first); });
            // The three names in the else branch are lists that have tables of their own and are
            // written by writeMatchLists. Any other unknown name is refused.
            if (field != std::end(fields))
                texts.*(field->second) = value;
            else if (key != "subst" && key != "tag" && key != "looplinked_sites")
                noPlaceFor(key);
        }
        return texts;
    }

    /// The satellite rows of a match that are lists in the text results file.
    void writeMatchLists(std::int64_t query, std::int64_t rank, std::int64_t type,
                         const Match& match, std::int64_t part = kWholeMatch) {
        if (const auto links = match.details.find("looplinked_sites");
            links != match.details.end()) {
            // Several links are parted by commas: "3:7,9:12" gives linkage 1 from site 3 to 7 and
            // linkage 2 from 9 to 12.
            for (std::int64_t linkage = 1; const std::string& entry : splitAt(links->second, ',')) {
                const auto fields = splitAt(entry, ':');
                if (fields.size() != 2)
                    noPlaceFor("looplinked_sites=" + links->second);
                const std::int64_t from = wholeNumber(fields[0], "looplinked_sites");
                const std::int64_t to = wholeNumber(fields[1], "looplinked_sites");
                const auto modAt = [&](std::int64_t site) {
                    const auto found = match.mods.find(static_cast<int>(site));
                    return found != match.mods.end() ? std::int64_t{found->second} : 0;
                };
                // The linker may be recorded at either end. The first end wins, and 0 is stored if
                // neither has a modification. The row gets this number at both ends, and the same
                // part twice, because the link stays within one peptide.
                const std::int64_t mod = modAt(from) != 0 ? modAt(from) : modAt(to);
                add(PsmLinkedSites, {query, rank, type, linkage++, from, part, mod, to, part, mod});
            }
        }
        if (const auto subst = match.details.find("subst"); subst != match.details.end()) {
            const auto fields = splitAt(subst->second, ',');
            // The list consists of triples of site, ambiguous residue and actual residue: "4,X,L"
            // is one row, "4,X,L,9,B,N" two. A count that is no multiple of three is refused.
            if (fields.size() % 3 != 0)
                noPlaceFor("subst=" + subst->second);
            for (std::size_t at = 0; at < fields.size(); at += 3)
                add(PsmSubstitutions, {query, rank, type, wholeNumber(fields[at], "subst"),
                                       fields[at + 1], fields[at + 2]});
        }
        if (const auto tag = match.details.find("tag"); tag != match.details.end()) {
            for (const std::string& entry : splitAt(tag->second, ',')) {
                // Four whole numbers go straight into the last columns: "1:3:5:2" is tag 1 from
                // position 3 to 5 with series 2.
                const auto fields = splitAt(entry, ':');
                if (fields.size() != 4)
                    noPlaceFor("tag=" + tag->second);
                add(PsmSeqTags, {query, rank, type, wholeNumber(fields[0], "tag"),
                                 wholeNumber(fields[1], "tag"), wholeNumber(fields[2], "tag"),
                                 wholeNumber(fields[3], "tag")});
            }
        }
    }

    /// One end of the range of a tag's delta, "start,end"; NULL without one.
    static Value drangeEnd(const MatchTexts& texts, std::size_t end) {
        if (texts.drange.empty())
            return Value();
        const auto fields = splitAt(texts.drange, ',');
        if (fields.size() != 2)
            noPlaceFor("drange=" + texts.drange);
        return Value(wholeNumber(fields[end], "drange"));
    }

    /// The sequence_idx of a linear match, and of the whole of a crosslinked one; its two
    /// peptides are 1 and 2.
    static constexpr std::int64_t kWholeMatch = 0;

    // Writes one peptide row and a protein row for each place where the peptide occurs.
    // Modifications, score and delta are parameters, not taken from the match, because the
    // peptides of a crosslink carry those of the pair.
    void addPeptide(std::int64_t query, std::int64_t rank, std::int64_t part, MatchKind kind,
                    const Match& match, const std::string& mods, double score, double delta) {
        const MatchTexts texts = matchTexts(match);
        const std::int64_t type = psmTypeOf(kind);
        // Masses and deltas are rounded to six decimals, while the score is stored as it is.
        const auto rounded = [](double value) {
            return std::strtod(sixDecimals(value).c_str(), nullptr);
        };
        add(PsmPeptides, {query,
                          rank,
                          part,
                          type,
                          std::int64_t{match.missedCleavages},
                          rounded(calculatedMass(search_, match)),
                          rounded(delta),
                          score,
                          match.sequence,
                          mods,
                          orNull(texts.primaryNl),
                          orNull(texts.summedMods),
                          orNull(texts.summedModsNl),
                          orNull(texts.localMods),
                          orNull(texts.localModsNl),
                          std::int64_t{match.ionsMatched},
                          match.seriesUsed,
                          std::int64_t{match.peaksUsed},
                          std::int64_t{0},
                          std::int64_t{0},
                          drangeEnd(texts, 0),
                          drangeEnd(texts, 1),
                          orNull(texts.component)});
        for (std::size_t place = 0; place < match.proteins.size(); ++place) {
            const Occurrence& occurrence = match.proteins[place];
            // Library entries run parallel to the proteins by position. A protein beyond the end
            // of that list gets NULL in the three library columns.
            const LibraryEntry* entry =
                place < match.libraryEntries.size() ? &match.libraryEntries[place] : nullptr;
            // A protein met for the first time is added with this made-up description; for a known
            // one only its number is used. The kind of the match decides whether it is a decoy, so
            // one accession can have both a target and a decoy row.
            const std::int64_t protein =
                proteinId({.accession = occurrence.accession,
                           .description = "Protein " + occurrence.accession,
                           .database = occurrence.database},
                          isDecoy(kind));
            // A first rank of any kind is enough. writeProteins reads this set when all matches
            // are done.
            if (rank == 1)
                topScoring_.insert(protein);
            add(PsmProteins,
                {query, rank, part, type, protein, std::int64_t{occurrence.frame},
                 std::int64_t{startOf(match, occurrence)}, std::int64_t{endOf(match, occurrence)},
                 std::int64_t{occurrence.multiplicity}, std::string(1, occurrence.before),
                 std::string(1, occurrence.after),
                 entry ? Value(std::int64_t{entry->database}) : Value(),
                 entry ? Value(std::int64_t{entry->number}) : Value(),
                 entry ? Value(entry->checksum) : Value()});
        }
    }

    void writeMatch(std::int64_t query, std::int64_t rank, MatchKind kind, const Match& match) {
        const std::int64_t type = psmTypeOf(kind);
        addPeptide(query, rank, kWholeMatch, kind, match, modsString(match), match.score,
                   match.delta);
        // The texts beside an error-tolerant match have a row even without a modification.
        const MatchTexts texts = matchTexts(match);
        const bool anyErrTolText = !(texts.scoringNl + texts.satelliteNl + texts.peptideNl +
                                     texts.requiredPeptideNl + texts.naDiff)
                                        .empty();
        // Without a modification the row still exists for its texts, with mass, neutral loss and
        // title NULL.
        if (const auto& mod = match.unsuspectedMod; mod || anyErrTolText) {
            // The original and the modified sequence, parted by a comma. Without the detail both
            // columns are NULL, and with one piece only the second is.
            const auto naSeqs =
                texts.naDiff.empty() ? std::vector<std::string>{} : splitAt(texts.naDiff, ',');
            const auto naSeq = [&](std::size_t index) {
                return index < naSeqs.size() ? Value(naSeqs[index]) : Value();
            };
            add(PsmEtMods,
                {query, rank, type, mod ? Value(mod->delta) : Value(),
                 mod ? Value(mod->neutralLoss) : Value(), orNull(texts.scoringNl),
                 orNull(texts.satelliteNl), naSeq(0), naSeq(1), orNull(texts.requiredPeptideNl),
                 orNull(texts.peptideNl), mod ? Value(mod->name) : Value()});
        }
        for (const auto& [site, number] : match.libraryMods)
            add(PsmSlMods, {query, rank, type, std::int64_t{site}, std::int64_t{number}});
        writeMatchLists(query, rank, type, match);
    }

    // Writes three peptide rows, numbered 0 for the whole, 1 for alpha and 2 for beta, all with
    // the score and delta of the pair, and then the row that links the two.
    void writeCrosslink(std::int64_t query, std::int64_t rank, const Crosslink& link) {
        const std::int64_t type = psmTypeOf(MatchKind::Crosslink);
        // The whole match has a row of its own, for its score; its proteins are its peptides'.
        Match whole = link.alpha;
        whole.proteins.clear();
        addPeptide(query, rank, kWholeMatch, MatchKind::Crosslink, whole,
                   modsString(linkedPeptide(link, false)), link.score, link.delta);
        // False stands for alpha and part 1, true for beta and part 2. These part numbers return
        // in the linked sites.
        for (const bool beta : {false, true}) {
            const Match& peptide = beta ? link.beta : link.alpha;
            addPeptide(query, rank, beta ? 2 : 1, MatchKind::Crosslink, peptide,
                       modsString(linkedPeptide(link, beta)), link.score, link.delta);
            writeMatchLists(query, rank, type, peptide, beta ? 2 : 1);
        }
        // Linkage 1 joins a position in part 1 to one in part 2, with the linker's modification
        // number at both ends.
        add(PsmLinkedSites,
            {query, rank, type, std::int64_t{1}, std::int64_t{link.alphaPosition}, std::int64_t{1},
             std::int64_t{link.linker}, std::int64_t{link.betaPosition}, std::int64_t{2},
             std::int64_t{link.linker}});
    }

    // Hits are numbered by their place in the list, from 1 for each kind, which is why psm_type
    // belongs to the key. Each hit is followed by the peptides matched to it.
    void writeHits(const std::vector<ProteinHit>& hits, MatchKind kind) {
        const std::int64_t type = psmTypeOf(kind);
        for (std::int64_t number = 1; const ProteinHit& hit : hits) {
            add(PmfHitProteins, {number, type, proteinId(hit.protein, isDecoy(kind)), hit.score,
                                 std::int64_t{hit.frame}});
            for (const auto& [query, match] : hit.matches) {
                // The first protein of the match supplies the position, the neighbouring residues
                // and the multiplicity. A match without proteins throws here.
                const Occurrence& place = match.proteins.at(0);
                const MatchTexts texts = matchTexts(match);
                add(PmfHitPeptides,
                    {number,
                     std::int64_t{query},
                     type,
                     std::int64_t{match.missedCleavages},
                     std::strtod(sixDecimals(calculatedMass(search_, match)).c_str(), nullptr),
                     std::strtod(sixDecimals(match.delta).c_str(), nullptr),
                     match.score,
                     std::int64_t{startOf(match, place)},
                     std::int64_t{endOf(match, place)},
                     match.sequence,
                     std::int64_t{place.multiplicity},
                     modsString(match),
                     orNull(texts.primaryNl),
                     orNull(texts.summedMods),
                     orNull(texts.summedModsNl),
                     orNull(texts.localMods),
                     orNull(texts.localModsNl),
                     std::int64_t{match.ionsMatched},
                     match.seriesUsed,
                     std::int64_t{match.peaksUsed},
                     std::int64_t{0},
                     std::int64_t{0},
                     std::int64_t{0},
                     Value(),
                     Value(),
                     std::string(1, place.before),
                     std::string(1, place.after)});
                if (const auto& mod = match.unsuspectedMod) {
                    add(PmfHitEtMods,
                        {number, std::int64_t{query}, type, mod->delta, mod->neutralLoss, Value(),
                         Value(), Value(), Value(), Value(), Value(), mod->name});
                }
            }
            ++number;
        }
    }

    void writeMixtures() {
        // Mixtures and their components are both numbered from 1. They are stored with psm_type 0
        // and refer to target proteins, and the number of matches is left NULL.
        for (std::int64_t number = 1; const Mixture& mixture : search_.mixtures) {
            add(PmfHitMixture, {number, std::int64_t{0}, mixture.score,
                                std::int64_t{std::ssize(mixture.components)}, Value()});
            for (std::int64_t member = 1; const Occurrence& component : mixture.components) {
                const std::int64_t protein =
                    proteinId({.accession = component.accession,
                               .description = "Protein " + component.accession,
                               .database = component.database},
                              false);
                add(PmfHitMixtureComponents, {number, member++, protein, std::int64_t{0}});
            }
            ++number;
        }
    }

    /// The number of a protein, which is added if it is new.
    std::int64_t proteinId(const Protein& protein, bool decoy) {
        // A protein is identified by these three together: the same accession in another database,
        // or as a decoy, is a different protein.
        const auto key = std::tuple(decoy, protein.database, protein.accession);
        if (const auto known = proteinIds_.find(key); known != proteinIds_.end())
            return known->second;
        proteins_.emplace_back(protein, decoy);
        // The new size of the list is the number, so numbers start at 1 and protein n stands at
        // index n - 1. writeProteins counts on this.
        return proteinIds_[key] = std::ssize(proteins_);
    }

    // Walks the list in the order of its numbers, so the counter gives each row the number that
    // matches already refer to. The same value serves as sequence number.
    void writeProteins() {
        for (std::int64_t id = 1; const auto& [protein, decoy] : proteins_) {
            add(ProteinData,
                {id, std::int64_t{decoy}, id, std::int64_t{protein.database}, protein.accession,
                 protein.mass, protein.description,
                 protein.taxonomy != 0 ? Value(std::int64_t{protein.taxonomy}) : Value(),
                 std::int64_t{topScoring_.contains(id)}});
            ++id;
        }
        // Other accessions of a sequence are rows of their own with the same sequence number.
        for (std::int64_t id = std::ssize(proteins_) + 1, sequence = 1;
             const auto& [protein, decoy] : proteins_) {
            // These rows continue after the last protein. With two proteins, the first having two
            // synonyms, the synonyms become rows 3 and 4 with sequence number 1. They share mass
            // and description but are never marked as top scoring.
            for (const auto& [accession, taxonomy] : protein.synonyms) {
                add(ProteinData,
                    {id++, std::int64_t{decoy}, sequence, std::int64_t{protein.database}, accession,
                     protein.mass, protein.description,
                     taxonomy != 0 ? Value(std::int64_t{taxonomy}) : Value(), std::int64_t{0}});
            }
            // Advances for proteins without synonyms too, to stay in step with the numbers above.
            ++sequence;
        }
    }

    void writeStoredText() {
        std::int64_t chunk = 0;
        std::string pending;
        // Collects compressed bytes and writes a row whenever a full chunk is there. With a chunk
        // size of 100, 250 bytes become chunks 0 and 1 of 100 bytes and a last one of 50. The size
        // has to be above zero for the loop to end.
        const auto store = [&](std::string_view bytes) {
            pending += bytes;
            while (pending.size() >= layout_.chunkSize) {
                add(LegacyDat28File, {chunk++, Blob{pending.substr(0, layout_.chunkSize)}});
                pending.erase(0, layout_.chunkSize);
            }
        };
        GzipCompressor gzip;
        // The qualification is needed because this method hides the free function of the same
        // name.
        kestrix_test::writeStoredText(search_, layout_.storedText,
                                      [&](std::string_view text) { gzip.add(text, store); });
        // Brings the remaining compressed bytes through store, so only after this is the rest in
        // pending the last chunk.
        gzip.finish(store);
        if (!pending.empty())
            add(LegacyDat28File, {chunk, Blob{pending}});
        add(LegacyCompressFormat, {"gzip"});
    }

    Sink& sink_;
    const Search& search_;
    const DatabaseLayout& layout_;
    const Inventory inventory_;
    std::map<std::tuple<bool, int, std::string>, std::int64_t> proteinIds_;
    // Each protein with its decoy flag, in the order of the numbers.
    std::vector<std::pair<Protein, bool>> proteins_;
    std::set<std::int64_t> topScoring_;
    std::set<int> referencesWritten_;
};

} // namespace

void writeResultsDatabase(const std::string& path, const Search& search,
                          const DatabaseLayout& layout) {
    DatabaseSink sink(path);
    // Gives up the rollback journal, and below it the waits for the disk, for speed. Should
    // writing fail midway, the file is not to be used; the next write to the path removes it.
    sink.execute("PRAGMA journal_mode=OFF");
    sink.execute("PRAGMA synchronous=OFF");
    DatabaseWriter(sink, search, layout).write();
    // Closed explicitly so that a failure is thrown, as the destructor would pass over it.
    sink.close();
}

void writeResultsScript(std::ostream& out, const Search& search, bool compressed,
                        const DatabaseLayout& layout) {
    ScriptSink sink(out, compressed);
    DatabaseWriter(sink, search, layout).write();
    sink.finish();
}

void writeResultsScript(const std::string& path, const Search& search, bool compressed,
                        const DatabaseLayout& layout) {
    // Binary mode keeps the gzip bytes and line ends unchanged on platforms that translate
    // newlines.
    std::ofstream out(path, std::ios::binary);
    writeResultsScript(out, search, compressed, layout);
    // Closing writes out what the stream still buffers, so the test comes after it.
    out.close();
    if (!out)
        throw std::runtime_error("Cannot write " + path);
}

std::string resultsScript(const Search& search, bool compressed, const DatabaseLayout& layout) {
    std::ostringstream out;
    writeResultsScript(out, search, compressed, layout);
    return std::move(out).str();
}

// Gives the text that goes into the chunks, before compression. To match a database, the layout
// has to equal the storedText of its DatabaseLayout.
std::string storedTextResults(const Search& search, const TextLayout& layout) {
    std::string text;
    writeStoredText(search, layout, [&](std::string_view piece) { text += piece; });
    return text;
}

void writeSearch(const std::string& path, const Search& search) {
    // The ending of the path picks the format, and anything unknown becomes a text results file.
    // The order of the tests does not matter, because a path ending in .sql.gz does not end in
    // .sql.
    if (path.ends_with(".vxq"))
        writeResultsDatabase(path, search);
    else if (path.ends_with(".sql"))
        writeResultsScript(path, search);
    else if (path.ends_with(".sql.gz"))
        writeResultsScript(path, search, /*compressed=*/true);
    else
        writeTextResults(path, search);
}

} // namespace kestrix_test
