// Times the road from a results file to protein hits, and prints a table in Markdown.
//
// Usage: benchmark [--queries N] [--repeats N] [--caches]
//
// Times are those of whole processes, the best of the repeats; in the table of summary caches,
// which --caches prints alone, their medians. They are given as multiples of md5sum over the
// same file, which makes them comparable between machines.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Second size of a comparison, as a multiple of the first. The growth columns divide the seconds
// at the two sizes, so work that is linear in the size shows about 4.0 x and quadratic work about
// 16 x.
constexpr int kGrowth = 4;
// The growth that the tables name as their aim, one step above linear. It is only printed: no run
// fails for exceeding it.
constexpr int kGrowthLimit = 5;

struct Work {
    const char* name; ///< as benchmark_work knows it
    const char* description;
    // Aim as text for the table, compared with nothing in code. The plain number is in multiples
    // of md5sum's seconds, and "memory" in multiples of the file's size.
    const char* limit;
    // Keeps the caches that an earlier run left behind. Without it they are deleted before every
    // repeat.
    bool usesEarlierCaches = false;
};

// The order matters twice. "cache" must stand right before "first-hits", which reads what it
// wrote, and other functions pick entries by position: 2 is "summarise", 3 is "cache" and 4 is
// "first-hits". A new entry before these shifts them all.
constexpr Work kWorks[] = {
    {"open", "open in memory", "3"},
    {"index", "open and build the index", "8"},
    {"summarise", "summarise at 1% FDR, walk every hit", "12, memory 3"},
    {"cache", "the same, writing both caches", "30"},
    {"first-hits", "reopen from the caches, read 50 hits", "0.5, memory 0.5", true},
};

// What one child process cost and said. A figure taken from a series of repeats is one whole Run,
// so its seconds, memory and output belong to the same process.
struct Run {
    double seconds = 0;
    double peakBytes = 0;
    std::string output;
};

class Bench {
public:
    // The repeats must be at least 1, since best() takes an element of the sorted runs; option()
    // sees to that for the command line.
    explicit Bench(int repeats) : repeats_(repeats) { fs::create_directories(folder_); }
    // Takes the generated files, caches and outputs away together, as they all lie below this one
    // folder.
    ~Bench() { fs::remove_all(folder_); }

    /// Replaces the results file, a results database with `database`; returns its size.
    double generate(const char* shape, int size, bool database = false) {
        // The extension is what tells benchmark_generate which format to write. file_ then names
        // the new file for all later measurements, so a caller must finish with one format before
        // it generates the other.
        file_ = folder_ / (database ? "F000001.vxq" : "F000001.dat");
        // Run once and outside best(), because the time that generating takes is of no interest.
        run({programs_ / "benchmark_generate", shape, std::to_string(size), file_});
        return static_cast<double>(fs::file_size(file_));
    }

    /// From now on a figure is the median of the repeats rather than their best.
    void takeMedians() { medians_ = true; }

    // Goes through best() without keeping caches, so it deletes them. It must not be called
    // between work that writes the caches and work that reads them.
    Run digest() const { return best({"md5sum", file_}, false); }
    /// md5sum over what the latest piece of work wrote.
    Run digestOutput() const {
        // run() sends the standard output of every child to "output" and truncates it first.
        // md5sum on that very file would find it emptied, so it reads a copy.
        const fs::path copy = folder_ / "written";
        // The copy of an earlier, smaller size may still be there, and copy_file would throw on it
        // without this option.
        fs::copy_file(folder_ / "output", copy, fs::copy_options::overwrite_existing);
        return best({"md5sum", copy}, false);
    }

    Run measure(const Work& work) const { return measure(work.name, work.usesEarlierCaches); }
    Run measure(const char* work, bool keepCaches = false) const {
        return best({programs_ / "benchmark_work", work, file_, caches_}, keepCaches);
    }

private:
    // Runs the command repeats_ times and picks one run by its seconds. When the caches are not
    // kept they are deleted before each repeat, not just before the first, so that the second
    // repeat does not find the work of the first done. The caches of the last repeat stay for
    // whoever reads them next.
    Run best(const std::vector<std::string>& command, bool keepCaches) const {
        std::vector<Run> runs;
        for (int i = 0; i < repeats_; ++i) {
            if (!keepCaches)
                fs::remove_all(caches_);
            runs.push_back(run(command));
        }
        std::ranges::sort(runs, {}, &Run::seconds);
        // With 3 repeats the median is runs[1]; with an even number, say 4, it is runs[2], the
        // slower of the middle two.
        return medians_ ? runs[runs.size() / 2] : runs.front();
    }

    // Starts one program, waits for it and returns its cost with the first line of its output. The
    // command is taken by value because the argument list needs writable character pointers, which
    // point into these strings and so hold only while the strings are left alone.
    Run run(std::vector<std::string> command) const {
        std::vector<char*> arguments;
        for (std::string& word : command)
            arguments.push_back(word.data());
        // The argument list ends at a null pointer; this is how the child's argument count is
        // found.
        arguments.push_back(nullptr);
        // A file rather than a pipe: the child can write a whole converted search without waiting
        // for a reader, and digestOutput() can read it afterwards. Standard error is not
        // redirected, so a child's messages appear with the benchmark's own.
        const fs::path output = folder_ / "output";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);

        // The clock covers starting the process and waiting for its end, so loading the program
        // and releasing its memory count too.
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        // Stays at -1 if the program can't be started, so that the one check below catches this as
        // well as a non-zero exit code or a death by signal.
        int status = -1;
        rusage usage{};
        // posix_spawnp looks up a bare name such as md5sum in PATH and takes one with a slash as
        // it is. wait4 reports the usage of this child alone, where getrusage for children would
        // give the largest peak among all those waited for so far.
        if (posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) == 0)
            wait4(child, &status, 0, &usage);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        posix_spawn_file_actions_destroy(&actions);
        // The message uses the second word of the command, so each command needs at least two.
        if (status != 0)
            throw std::runtime_error(command[0] + ' ' + command[1] + " failed");

        // Linux gives ru_maxrss in units of 1024 bytes.
        Run result{elapsed.count(), 1024.0 * static_cast<double>(usage.ru_maxrss)};
        std::ifstream printed(output);
        // One line is enough: the work programs print their digest on a single line, and a
        // converted search, which is far longer, is read from the file instead.
        std::getline(printed, result.output);
        return result;
    }

    int repeats_;
    bool medians_ = false;
    // The programs that generate and work are looked for beside this executable, whatever the
    // current directory is.
    fs::path programs_ = fs::canonical("/proc/self/exe").parent_path();
    // The process id keeps two benchmarks that run at once out of each other's files. Members are
    // initialised in the order of their declaration, so folder_ must stay above caches_, which is
    // built from it.
    fs::path folder_ = fs::temp_directory_path() / ("kestrix-bench-" + std::to_string(getpid()));
    fs::path file_;
    fs::path caches_ = folder_ / "caches";
};

// Measures the works on the current file and returns the runs in the order of kWorks, so that an
// index serves for both.
std::vector<Run> measureAll(Bench& bench) {
    std::vector<Run> runs;
    for (const Work& work : kWorks)
        runs.push_back(bench.measure(work));
    // Both walk every hit, one in memory and one while writing the caches, so their digests of
    // hits, proteins, matches, residues and scores must agree to the letter. A fast but wrong
    // cache thus ends the benchmark instead of entering the table.
    const std::string &inMemory = runs[2].output, &withCaches = runs[3].output;
    if (inMemory != withCaches)
        throw std::runtime_error("the caches change the answer: " + inMemory + " / " + withCaches);
    return runs;
}

void printTypicalSearch(Bench& bench, int numQueries) {
    const double size = bench.generate("typical", numQueries);
    // Taken at the smaller size only. The larger runs are compared with the smaller ones and not
    // with md5sum.
    const double unit = bench.digest().seconds;
    const std::vector<Run> runs = measureAll(bench);
    std::printf("%d queries, %.0f MB; md5sum takes %.2f s.\n%s\n\n", numQueries, size / 1e6, unit,
                runs[2].output.c_str());
    // Shows the heading before the longer runs begin, even where standard output is a pipe and
    // would be buffered.
    std::fflush(stdout);

    bench.generate("typical", kGrowth * numQueries);
    const std::vector<Run> largerRuns = measureAll(bench);
    std::printf(
        "| %-37s | Seconds | x md5sum | Memory / file | %-15s | At %d x the size (aim: %d) |\n"
        "|---|--:|--:|--:|---|--:|\n",
        "Work", "Aim, at most", kGrowth, kGrowthLimit);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::printf("| %-37s | %7.2f | %8.2f | %13.2f | %-15s | %22.1f x |\n",
                    kWorks[i].description, runs[i].seconds, runs[i].seconds / unit,
                    runs[i].peakBytes / size, kWorks[i].limit,
                    largerRuns[i].seconds / runs[i].seconds);
    }
}

// Prints one row for a shape that strains a single protein or family. The size given is the larger
// one here, and the growth is measured from a quarter of it.
void printExtreme(Bench& bench, const char* shape, int size, const std::string& description) {
    const Work &summarise = kWorks[2], &cache = kWorks[3];
    // A size below 4 would divide to 0, so the quarter is at least 1.
    bench.generate(shape, std::max(1, size / kGrowth));
    // Must be measured before the next generate(), which replaces the file.
    const double quarter[] = {bench.measure(summarise).seconds, bench.measure(cache).seconds};
    bench.generate(shape, size);
    const double whole[] = {bench.measure(summarise).seconds, bench.measure(cache).seconds};
    std::printf("| %-37s | %6.2f s, %4.1f x | %8.2f s, %4.1f x |\n", description.c_str(), whole[0],
                whole[0] / quarter[0], whole[1], whole[1] / quarter[1]);
}

/// The same search as a results database: reading its queries, and then its matches, against the
/// text file's, and writing it out as text against md5sum over that text.
void printDatabase(Bench& bench, int numQueries) {
    struct Row {
        double textQueries, databaseQueries, textMatches, databaseMatches, convert, digest,
            peakBytes, size;
    };
    // Measures both formats at one size. The text file comes first; generating the database then
    // redirects the same calls to measure() to the new file.
    const auto measureAt = [&](int size) {
        Row row{};
        bench.generate("typical", size);
        row.textQueries = bench.measure("queries").seconds;
        row.textMatches = bench.measure("matches").seconds;
        // The size kept is the database's, since the peak memory of converting is stated as a
        // multiple of it.
        row.size = bench.generate("typical", size, /*database=*/true);
        row.databaseQueries = bench.measure("queries").seconds;
        row.databaseMatches = bench.measure("matches").seconds;
        const Run converted = bench.measure("convert");
        row.convert = converted.seconds;
        row.peakBytes = converted.peakBytes;
        // Has to follow the conversion directly: any other run would overwrite the output that is
        // to be digested.
        row.digest = bench.digestOutput().seconds;
        return row;
    };
    const Row row = measureAt(numQueries);
    const Row larger = measureAt(kGrowth * numQueries);
    std::printf("\n%d queries as a results database, %.0f MB.\n\n"
                "| %-37s | Seconds | Against | %-15s | At %d x the size (aim: %d) |\n"
                "|---|--:|--:|---|--:|\n",
                numQueries, row.size / 1e6, "Work", "Aim, at most", kGrowth, kGrowthLimit);
    std::printf("| %-37s | %7.2f | %5.2f x text | %-15s | %22.1f x |\n", "read every query's peaks",
                row.databaseQueries, row.databaseQueries / row.textQueries, "1.5",
                larger.databaseQueries / row.databaseQueries);
    // The "matches" work reads the queries first, so this time includes that of the row above and
    // is not an addition to it.
    std::printf("| %-37s | %7.2f | %5.2f x text | %-15s | %22.1f x |\n",
                "then every target match (peptide summary)", row.databaseMatches,
                row.databaseMatches / row.textMatches, "1.5",
                larger.databaseMatches / row.databaseMatches);
    std::printf("| %-37s | %7.2f | %5.2f x md5sum | %-15s | %22.1f x |\n", "write it out as text",
                row.convert, row.convert / row.digest, "2", larger.convert / row.convert);
    std::printf("Converting needs at its peak %.2f times the database's size in memory.\n",
                row.peakBytes / row.size);
}

/// The summary of the same search as a results database against the text file's: summarising,
/// writing its SQL cache against writing the text caches, and reopening from that cache against
/// md5sum over the text file.
void printDatabaseSummary(Bench& bench, int numQueries) {
    const Work &summarise = kWorks[2], &cache = kWorks[3], &firstHits = kWorks[4];
    struct Row {
        Run text, database, textCache, databaseCache, databaseFirstHits;
        double digest = 0;
    };
    // Fills a Row at one size, the text file first and then the database.
    const auto measureAt = [&](int size) {
        Row row;
        bench.generate("typical", size);
        // Comes before the database is generated, so that the unit is md5sum over the text file
        // even for the database's rows.
        row.digest = bench.digest().seconds;
        row.text = bench.measure(summarise);
        row.textCache = bench.measure(cache);
        bench.generate("typical", size, /*database=*/true);
        row.database = bench.measure(summarise);
        row.databaseCache = bench.measure(cache);
        // Reads the SQL cache that the line above has just written, so no other measurement may
        // come between them.
        row.databaseFirstHits = bench.measure(firstHits);
        // The digest of the text summary is the reference for both database runs. The reopened one
        // is left out because it walks only the first 50 hits and prints other totals.
        if (row.database.output != row.text.output || row.databaseCache.output != row.text.output)
            throw std::runtime_error("the results database changes the answer: " + row.text.output +
                                     " / " + row.database.output + " / " +
                                     row.databaseCache.output);
        return row;
    };
    const Row row = measureAt(numQueries);
    const Row larger = measureAt(kGrowth * numQueries);
    std::printf("\nSummaries of %d queries as a results database, against the text file.\n\n"
                "| %-37s | Seconds | Against | %-15s | At %d x the size (aim: %d) |\n"
                "|---|--:|--:|---|--:|\n",
                numQueries, "Work", "Aim, at most", kGrowth, kGrowthLimit);
    std::printf("| %-37s | %7.2f | %5.2f x text | %-15s | %22.1f x |\n", summarise.description,
                row.database.seconds, row.database.seconds / row.text.seconds, "1.5",
                larger.database.seconds / row.database.seconds);
    std::printf("| %-37s | %7.2f | %5.2f x text | %-15s | %22.1f x |\n",
                "the same, writing its SQL cache", row.databaseCache.seconds,
                row.databaseCache.seconds / row.textCache.seconds, "2",
                larger.databaseCache.seconds / row.databaseCache.seconds);
    std::printf("| %-37s | %7.2f | %5.2f x md5sum | %-15s | %22.1f x |\n",
                "reopen from the SQL cache, read 50 hits", row.databaseFirstHits.seconds,
                row.databaseFirstHits.seconds / row.digest, "0.5",
                larger.databaseFirstHits.seconds / row.databaseFirstHits.seconds);
    // Compares the peaks of two summaries at the same size, so 1.00 means that the database needs
    // as much memory as the text file.
    std::printf("md5sum over the text file takes %.2f s. Summarising needs at its peak %.2f times "
                "the memory of the text summary (aim: at most 1), %.2f times at %d x the size.\n",
                row.digest, row.database.peakBytes / row.text.peakBytes,
                larger.database.peakBytes / larger.text.peakBytes, kGrowth);
}

/// Precursor quantitation of the whole search, with saving, against the summary alone.
void printPrecursorQuantitation(Bench& bench, int numQueries) {
    const Work& summarise = kWorks[2];
    const auto measureAt = [&](int size) {
        bench.generate("typical", size);
        // The "ms1" process makes its own summary before it quantifies, so its time contains the
        // summary's. With 10 s for the summary and 15 s for the whole, the table shows 1.50 x
        // summary.
        return std::pair{bench.measure(summarise), bench.measure("ms1")};
    };
    const auto [summary, quantified] = measureAt(numQueries);
    const Run largerQuantified = measureAt(kGrowth * numQueries).second;
    std::printf("\nPrecursor quantitation of %d queries: %s\n\n"
                "| %-37s | Seconds | x summary | Memory x summary | %-15s | At %d x the size "
                "(aim: %d) |\n|---|--:|--:|--:|---|--:|\n",
                numQueries, quantified.output.c_str(), "Work", "Aim, at most", kGrowth,
                kGrowthLimit);
    std::printf("| %-37s | %7.2f | %9.2f | %16.2f | %-15s | %22.1f x |\n",
                "summarise, quantify, save cdb and XML", quantified.seconds,
                quantified.seconds / summary.seconds, quantified.peakBytes / summary.peakBytes,
                "2, memory 2", largerQuantified.seconds / quantified.seconds);
}

/// Reporter quantitation of the typical search with a 10-plex: every peptide ratio, normalised,
/// and every protein's ratios, beyond the summary that it needs, against that summary.
void printQuantitation(Bench& bench, int numQueries) {
    const auto measureAt = [&](int size) {
        bench.generate("reporter", size);
        const double summary = bench.measure("summarise").seconds;
        // Unlike the precursor table, this one takes the summary's time off: 10 s for the summary
        // and 15 s for the whole leave 5 s, shown as 0.50 x summary. The growth is likewise that
        // of the difference.
        return std::pair{summary, bench.measure("quantify").seconds - summary};
    };
    const auto [summary, quantitation] = measureAt(numQueries);
    const double larger = measureAt(kGrowth * numQueries).second;
    std::printf("\n| %-37s | Seconds | x summary | Aim, at most | At %d x the size (aim: %d) |\n"
                "|---|--:|--:|---|--:|\n",
                "Work", kGrowth, kGrowthLimit);
    std::printf("| %-37s | %7.2f | %9.2f | %-12s | %22.1f x |\n", "reporter quantitation, 10-plex",
                quantitation, quantitation / summary, "1", larger / quantitation);
}

/// A summary read back from its caches against one made without them, for both formats, as the
/// whole walk of every hit, and by the other questions that a report asks.
class SummaryCaches {
public:
    explicit SummaryCaches(Bench& bench) : bench_(bench) {}

    // Measures both formats at both sizes before it prints anything, so a differing answer ends
    // the benchmark without a partial table.
    void print(int numQueries) {
        const Format text = measure("typical", numQueries, false);
        const Format database = measure("typical", numQueries, true);
        const Format largerText = measure("typical", kGrowth * numQueries, false);
        const Format largerDatabase = measure("typical", kGrowth * numQueries, true);
        expectSameAnswers(text, database);
        expectSameAnswers(largerText, largerDatabase);

        std::printf(
            "\nSummary caches, %d queries: medians of whole processes; md5sum over the text "
            "file takes %.2f s, over the results database %.2f s.\n\n"
            "| %-52s | Text file | At %d x | Results database | At %d x | %-26s |\n"
            "|---|--:|--:|--:|--:|---|\n",
            numQueries, text.digest, database.digest, "Work", kGrowth, kGrowth, "Aim, at most");
        for (const Row& row : kRows) {
            // Each figure gets the text format of the same size as its second argument; the twin
            // of another size would mix growth into the ratio. For the text file it is the format
            // itself, so rows of the kind "database x text" show 1.00 there.
            const double values[] = {row.figure(text, text), row.figure(largerText, largerText),
                                     row.figure(database, text),
                                     row.figure(largerDatabase, largerText)};
            std::printf("| %-52s | %9.2f | %6.2f | %16.2f | %6.2f | %-26s |\n", row.description,
                        values[0], values[1], values[2], values[3], row.aim);
        }
        // The largest growth among five of the runs, compared as whole processes with nothing
        // subtracted. If walking goes from 2 s to 8.2 s (4.1 x) and reading from 1 s to 4.3 s (4.3
        // x), and the others grow less, the result is 4.3.
        const auto growth = [&](const Format& f, const Format& larger) {
            double most = 0;
            for (const auto member : {&Format::walk, &Format::writing, &Format::reading,
                                      &Format::copies, &Format::thresholds})
                most = std::max(most, (larger.*member).seconds / (f.*member).seconds);
            return most;
        };
        std::printf("At %d x the queries each whole process takes at most %.2f x as long with the "
                    "text file, %.2f x with the results database (aim: at most 4.4).\n",
                    kGrowth, growth(text, largerText), growth(database, largerDatabase));
    }

private:
    // The runs for one format at one size. The unique, thresholds, pointers and copies runs make a
    // summary first, so their own cost appears only after a bare run is subtracted.
    struct Format {
        double digest = 0;
        Run walk, bare, pointers, copies, unique, thresholds, writing, reading, firstHits,
            cachedBare, cachedUnique;

        /// The seconds that the work adds to the bare summary, by each of its calls.
        double perCall(const Run& work) const { return perCall(work, bare); }
        // stod reads the number that the output starts with and stops at the text behind it. For
        // "200 calls, 150 unique" with 3 s against 1 s without the calls, it gives 2 / 200 = 0.01
        // s a call. An output without a leading number makes stod throw.
        double perCall(const Run& work, const Run& without) const {
            return (work.seconds - without.seconds) / std::stod(work.output);
        }
        /// The same for a repeated walk, by each match that it reads: "10 walks: 3 hits, 5
        /// proteins, 40 matches".
        double perMatch(const Run& work) const {
            // The hits and proteins are matched but not stored. The example above gives 10 * 40 =
            // 400 matches read.
            long walks = 0, matches = 0;
            std::sscanf(work.output.c_str(), "%ld walks: %*d hits, %*d proteins, %ld matches",
                        &walks, &matches);
            // The process makes its summary once, however often it walks, so bare is subtracted
            // once. With 2.4 s against 2 s, 400 matches cost 0.001 s each. The lower bound of 1
            // avoids a division by zero when there are no matches.
            return (work.seconds - bare.seconds) /
                   static_cast<double>(std::max(walks * matches, 1L));
        }
    };
    /// A figure of one format, whose text twin is `text`.
    using Figure = double (*)(const Format& format, const Format& text);
    struct Row {
        const char* description;
        Figure figure;
        const char* aim;
    };
    // The lambdas capture nothing, so they convert to plain function pointers and the table can be
    // a constant. The factor 1e6 turns seconds into microseconds where the description says "us".
    static constexpr Row kRows[] = {
        {"uncached summary, walk every hit: x md5sum",
         [](const Format& f, const Format&) { return f.walk.seconds / f.digest; },
         "5; database 1.15 x text"},
        {"the same: database x text",
         [](const Format& f, const Format& t) { return f.walk.seconds / t.walk.seconds; },
         "1.15 (database)"},
        {"walk every hit writing the caches: x uncached",
         [](const Format& f, const Format&) { return f.writing.seconds / f.walk.seconds; }, ""},
        {"walk every hit reading the caches back: x uncached",
         [](const Format& f, const Format&) { return f.reading.seconds / f.walk.seconds; }, "0.7"},
        {"memory of that walk: x the uncached walk's",
         [](const Format& f, const Format&) { return f.reading.peakBytes / f.walk.peakBytes; },
         "1"},
        {"reopen from the caches, 50 hits: x md5sum",
         [](const Format& f, const Format&) { return f.firstHits.seconds / f.digest; },
         "0.1; database 0.12"},
        {"isPeptideUnique, every match, uncached: us a call",
         [](const Format& f, const Format&) { return f.perCall(f.unique) * 1e6; }, ""},
        {"the same from the caches: us a call",
         [](const Format& f, const Format&) {
             // Both runs read the summary back from the caches, so their difference is the calls
             // alone. Subtracting the uncached bare run would mix in the gap between making a
             // summary and loading one.
             return f.perCall(f.cachedUnique, f.cachedBare) * 1e6;
         },
         ""},
        {"walk the matches of the hits by pointer: us a match",
         [](const Format& f, const Format&) { return f.perMatch(f.pointers) * 1e6; }, ""},
        {"the same by copy: us a match",
         [](const Format& f, const Format&) { return f.perMatch(f.copies) * 1e6; }, ""},
        {"the same: x by pointer",
         [](const Format& f, const Format&) {
             // Compares the walks without the summary in them. With 2 s for bare, 2.4 s by pointer
             // and 2.8 s by copy this gives 2.0, where the whole processes would show only 1.17.
             return f.perMatch(f.copies) / f.perMatch(f.pointers);
         },
         "2"},
        {"threshold for 1% FDR counting sequences: s a call",
         [](const Format& f, const Format&) { return f.perCall(f.thresholds); }, ""},
        {"the same: x the text file's",
         [](const Format& f, const Format& t) {
             return f.perCall(f.thresholds) / t.perCall(t.thresholds);
         },
         "2 (database)"},
    };

    // Generates the file and takes all its runs in a fixed order: first those that delete the
    // caches, then the one that writes them, and last those that read them.
    Format measure(const char* shape, int size, bool database) {
        Format f;
        bench_.generate(shape, size, database);
        // Over the file in its own format, so a database's multiples of md5sum refer to the
        // database and not to its text twin.
        f.digest = bench_.digest().seconds;
        f.walk = bench_.measure("summarise");
        f.bare = bench_.measure("bare");
        f.pointers = bench_.measure("pointers");
        f.copies = bench_.measure("copies");
        f.unique = bench_.measure("unique");
        f.thresholds = bench_.measure("fdr");
        // The last run that may clear the caches. A digest() or an uncached measure() placed
        // further down would delete what the next four runs read.
        f.writing = bench_.measure("cache");
        // What follows reads the caches that the last of these runs wrote.
        f.reading = bench_.measure("cache", /*keepCaches=*/true);
        f.firstHits = bench_.measure("first-hits", true);
        f.cachedBare = bench_.measure("bare-cache", true);
        f.cachedUnique = bench_.measure("cache-unique", true);
        // The repeated walks say how often they walked, and then what the others say.
        const auto walked = [](const Run& run) {
            // Turns "10 walks: 3 hits, 5 proteins, ..." into "3 hits, 5 proteins, ...", which can
            // be compared with a single walk.
            return run.output.substr(run.output.find(": ") + 2);
        };
        const std::string answers[] = {f.walk.output, walked(f.pointers), walked(f.copies),
                                       f.writing.output, f.reading.output};
        // All five are equal when as many match the first as there are. The uniqueness answers
        // have a wording of their own and are compared as a pair, uncached against cached.
        if (std::ranges::count(answers, answers[0]) != std::ssize(answers) ||
            f.unique.output != f.cachedUnique.output)
            throw std::runtime_error("the answer differs between walks: " + answers[0] + " / " +
                                     answers[1] + " / " + answers[2] + " / " + answers[3] + " / " +
                                     answers[4] + " / " + f.unique.output + " / " +
                                     f.cachedUnique.output);
        return f;
    }

    // One uncached run for each kind of question is enough here, as measure() has already matched
    // the other walks, and the cached uniqueness answer, to these.
    static void expectSameAnswers(const Format& text, const Format& database) {
        if (text.walk.output != database.walk.output ||
            text.unique.output != database.unique.output ||
            text.thresholds.output != database.thresholds.output)
            throw std::runtime_error("the results database changes the answer: " +
                                     text.walk.output + " / " + database.walk.output);
    }

    // Must outlive this object. It also decides whether the figures are medians or bests, so
    // takeMedians() belongs before print().
    Bench& bench_;
};

// Returns the number after the given name. A distance of 0 to the end means that the name is
// absent, and 1 that it is the last word with no value; both give the fallback. Values below 1
// become 1, and text that is no number makes stoi throw, which main reports.
int option(const std::vector<std::string>& arguments, const char* name, int fallback) {
    const auto found = std::ranges::find(arguments, name);
    return arguments.end() - found >= 2 ? std::max(1, std::stoi(found[1])) : fallback;
}

} // namespace

// With the try around the whole function body, bench is destroyed before the handler runs, so the
// temporary folder goes even when a measurement fails.
int main(int argc, char** argv) try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const int numQueries = option(arguments, "--queries", 100'000);
    Bench bench(option(arguments, "--repeats", 3));
    if (std::ranges::find(arguments, "--caches") != arguments.end()) {
        bench.takeMedians();
        SummaryCaches(bench).print(numQueries);
        return EXIT_SUCCESS;
    }
    printTypicalSearch(bench, numQueries);
    printDatabase(bench, numQueries);
    printDatabaseSummary(bench, numQueries);
    printPrecursorQuantitation(bench, numQueries);
    printQuantitation(bench, numQueries);

    // Scales the extreme shapes with the search: 100,000 queries give a family of 2,000 proteins
    // and a protein with 20,000 matches.
    const int familySize = numQueries / 50, numMatches = numQueries / 5;
    std::printf("\n| Against a quarter of the size (aim: %d) | Summarise | Writing the caches |\n"
                "|---|--:|--:|\n",
                kGrowthLimit);
    printExtreme(bench, "family", familySize,
                 "one family of " + std::to_string(familySize) + " proteins");
    printExtreme(bench, "protein", numMatches,
                 "one protein with " + std::to_string(numMatches) + " matches");

    // There is no way back to the best of the repeats, so this has to come after the tables above.
    bench.takeMedians();
    SummaryCaches(bench).print(numQueries);
} catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark: %s\n", error.what());
    return EXIT_FAILURE;
}
