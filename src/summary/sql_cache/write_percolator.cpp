// Writes the Percolator files that a summary read and the scores that it took from them.

#include "kestrix/results/results_database.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/system/file_utilities.hpp"
#include "platform/time_text.hpp"
#include "sql/batch_insert.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/summary_rows.hpp"

#include <string>

namespace kestrix_internal {

using zentavo::zv_fileutilities;

// Turns the modification time into text by way of gmtime(), so the result does not hang on the
// time zone of the machine. The newline is added only to a text that is not empty; a time that
// yields no text stays an empty string.
std::string storedFileDate(const std::string& fileName, zentavo::zv_errs* errors) {
    const std::int64_t modified =
        zv_fileutilities::getLastModificationTime(fileName.c_str(), errors);
    CTimeUtils clock;
    std::string date = clock.asctime(clock.gmtime(static_cast<std::time_t>(modified)));
    if (!date.empty())
        date += '\n';
    return date;
}

void writePercolatorFileRows(zv_sqlpp11_connection& connection, int percolatorParamsId,
                             const std::vector<std::string>& fileNames, bool decoy,
                             zentavo::zv_errs* errors) {
    using File = zv_vorlexresfilebase;
    // The test uses the decoy index even when the target output is wanted, so a shorter list
    // writes nothing at all. It covers the other two indexes as long as they lie below this one.
    if (fileNames.size() <= File::PERCOLATOR_OUTPUT_DECOY)
        return;
    const std::string& input = fileNames[File::PERCOLATOR_INPUT_FILE];
    const std::string& output =
        fileNames[decoy ? File::PERCOLATOR_OUTPUT_DECOY : File::PERCOLATOR_OUTPUT_TARGET];
    // Gives the size as an SQL literal, ready to be joined into the statement.
    const auto sizeOf = [](const std::string& name) {
        return SqlValue(static_cast<std::int64_t>(zv_fileutilities::getFileSize(name.c_str())))
            .literal();
    };

    if (zv_fileutilities::doesFileExist(input.c_str())) {
        const std::string date = storedFileDate(input, errors);
        // With OR IGNORE a file that is already recorded under the same key keeps its first row,
        // with the size and date of that time, and no error is raised.
        connection.execute("INSERT OR IGNORE INTO cached_data__percolator_input_files "
                           "(file_name,file_size,file_date) VALUES (" +
                           sqlQuoted(input) + "," + sizeOf(input) + "," + sqlQuoted(date) + ")");
    }
    // Judged apart from the input: the output row names the input file even where that file is
    // missing and got no row.
    if (zv_fileutilities::doesFileExist(output.c_str())) {
        const std::string date = storedFileDate(output, errors);
        connection.execute("INSERT OR IGNORE INTO cached_data__percolator_output_files "
                           "(percolator_params_id,input_file_name,file_name,file_size,file_date) "
                           "VALUES (" +
                           std::to_string(percolatorParamsId) + "," + sqlQuoted(input) + "," +
                           sqlQuoted(output) + "," + sizeOf(output) + "," + sqlQuoted(date) + ")");
    }
}

void writePercolatorScoreRows(zv_sqlpp11_connection& connection, int percolatorParamsId,
                              std::span<const PercolatorScores> scores) {
    WriterTransaction transaction(connection);
    {
        // The batch lives in a block of its own, so that it is finished before the commit.
        SqlBatchInsert rows(
            connection, insertOfSet("cached_data__percolator_scores", percolatorParamsId,
                                    "\"offset\",score,q_value,pep,vorlex_score,found_in_pop_file",
                                    "percolator_params_id"));
        // The position in the list, counted from 0, is stored as the offset, so the order of
        // `scores` must not change on the way here.
        for (std::size_t offset = 0; offset < scores.size(); ++offset) {
            const PercolatorScores& record = scores[offset];
            rows.add(offset, record.score, record.q_value, record.pep, record.vorlex_score,
                     record.found_in_pop_file);
        }
    }
    transaction.commit();
}

// Does not ask whether the Percolator parameter set is shared, as writePercolatorScores() does; it
// relies on the OR IGNORE of the statements when files come up again.
void zv_peptidesumsql::writePercolatorFiles() {
    if (!connection_ || (flags2_ & ZVPEPSUM_PERCOLATOR) == 0)
        return;
    writePercolatorFileRows(*connection_, percolatorParamsId_,
                            resultsFile_.getPercolatorFileNames(), decoy_, getErrorHandler());
}

void zv_peptidesumsql::writePercolatorScores(const std::vector<PercolatorScores>& scores) {
    // Without the Percolator flag the set gets no scores, whatever the list holds.
    if (!connection_ || (flags2_ & ZVPEPSUM_PERCOLATOR) == 0)
        return;
    // A set that shares the Percolator parameter set of an earlier one, which is complete, finds
    // the rows there.
    if (percolatorParamsId_ != paramsId_)
        return;
    writePercolatorScoreRows(*connection_, percolatorParamsId_, scores);
}

} // namespace kestrix_internal
