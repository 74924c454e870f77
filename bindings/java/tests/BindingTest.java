// The Java binding, used as a Java program uses it, through the real native library.
//
// Usage: java BindingTest CASE [ARGUMENT...]; it exits with 1 and says why when a check fails.

import java.io.IOException;
import java.io.PrintWriter;
import java.lang.ref.WeakReference;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.CoderResult;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.TreeSet;
import java.util.function.Supplier;
import zentavo.kestrix.*;

public class BindingTest {
    static void check(boolean condition, String what) {
        if (!condition) {
            System.err.println("Failed: " + what);
            System.exit(1);
        }
    }

    static String bits(double value) {
        return String.format("%016x", Double.doubleToRawLongBits(value));
    }

    static zv_vorlexresults_params fdrParameters() {
        zv_vorlexresults_params params = new zv_vorlexresults_params(
            zv_vorlexresults.ZVRES_CLUSTER_PROTEINS | zv_vorlexresults.ZVRES_SHOW_SUBSETS
            | zv_vorlexresults.ZVRES_MAXHITS_OVERRIDES_MINPROB);
        params.setFlags2(zv_peptidesummary.ZVPEPSUM_USE_HOMOLOGY_THRESH);
        params.setTargetFDR(0.01);
        params.setTargetFDRType(zv_vorlexresults.DS_COUNT_PSM);
        return params;
    }

    /// Every hit and match of the summary at 1% FDR, as write_answers.cpp writes them.
    static void summaryAnswers(String resultsFile, String answersFile) throws IOException {
        zv_vorlexresfilebase file = zv_vorlexresfilebase.createResfile(resultsFile);
        zv_peptidesummary summary = new zv_peptidesummary(file, fdrParameters());
        summary.createSummary();
        try (PrintWriter out = new PrintWriter(answersFile, "UTF-8")) {
            out.printf("valid %d threshold %s hits %d members %d\n", file.isValid() ? 1 : 0,
                bits(summary.getProbabilityThreshold()), summary.getNumberOfHits(),
                summary.getNumberOfFamilyMembers());
            for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
                for (int member = 1;; ++member) {
                    zv_protein protein = summary.getHit(hit, member);
                    if (protein == null)
                        break;
                    out.printf("hit %d.%d %s db %d score %s peptides %d\n", hit, member,
                        protein.getAccessionStr(), protein.getDB(), bits(protein.getScore()),
                        protein.getNumPeptides());
                    for (int n = 1; n <= protein.getNumPeptides(); ++n) {
                        int query = protein.getPeptideQuery(n);
                        int rank = protein.getPeptideP(n);
                        zv_peptide match = summary.getPeptide(query, rank);
                        out.printf("  match %d %d %s %s %s %s %d %d %d\n", query, rank,
                            match.getPeptideStr(), bits(match.getIonsScore()),
                            bits(match.getExpectationValue()), bits(match.getMrCalc()),
                            protein.getPeptideIsBold(n) ? 1 : 0, protein.getPeptideStart(n),
                            protein.getPeptideEnd(n));
                    }
                }
            }
        }
        check(summary.getNumberOfHits() > 0, "the summary keeps some hits");
    }

    /// Adds an enzyme to a copy of an enzymes file, saves it and reads it back.
    static void editConfiguration(String enzymesFile) throws IOException {
        String before = Files.readString(Path.of(enzymesFile));
        zv_enzymefile file = new zv_enzymefile(enzymesFile);
        check(file.isValid(), "the enzymes file reads: " + file.getLastErrorString());
        int count = file.getNumberOfEnzymes();
        check(file.getEnzymeByName("Glu-C") == null, "the file has no Glu-C yet");

        zv_enzyme enzyme = new zv_enzyme();
        enzyme.setTitle("Glu-C");
        enzyme.addCutter(zv_enzyme.CTERM_CUTTER, "DE", "P");
        zv_errs problems = new zv_errs();
        check(enzyme.verifyEnzyme(problems), "Glu-C is a sound enzyme");
        file.appendEnzyme(enzyme);
        file.save_file();
        check(file.isValid(), "the file saves: " + file.getLastErrorString());

        zv_enzymefile again = new zv_enzymefile(enzymesFile);
        check(again.getNumberOfEnzymes() == count + 1, "the saved file has one enzyme more");
        zv_enzyme read = again.getEnzymeByName("Glu-C");
        check(read != null && read.getTitle().equals("Glu-C"), "the saved file has Glu-C");
        String after = Files.readString(Path.of(enzymesFile));
        check(after.startsWith(before.substring(0, before.lastIndexOf('*'))),
            "the lines that were there stay as they were");

        // An entry keeps the file that it belongs to.
        Supplier<zv_enzyme> entryOfDroppedFile =
            () -> new zv_enzymefile(enzymesFile).getEnzymeByName("Glu-C");
        zv_enzyme entry = entryOfDroppedFile.get();
        collectGarbage();
        check(entry.getTitle().equals("Glu-C"), "an entry reads after its file is collected");
    }

    /// Output arguments: one-element arrays.
    static void massWithOutputArguments() {
        double[] low = {0}, high = {0};
        zv_fragmentvector.getMassesWithinTolerance(1000.0, 10, zv_fragmentvector.TOLERANCE_PPM, low,
            high);
        check(Math.abs(low[0] - 999.99) < 1e-9 && Math.abs(high[0] - 1000.01) < 1e-9,
            "10 ppm around 1000 Da is 999.99 to 1000.01, not " + low[0] + " to " + high[0]);
        zv_fragmentvector.getMassesWithinTolerance(500.0, 0.5, zv_fragmentvector.TOLERANCE_DALTON, low,
            high);
        check(low[0] == 499.5 && high[0] == 500.5, "0.5 Da around 500 is 499.5 to 500.5");

        // Residues P 97.052764, E 129.042593, T 101.047679, I 113.084064, D 115.026943,
        // K 128.094963, and water 18.010565.
        zv_aahelper calculator = new zv_aahelper();
        zv_errs errors = new zv_errs();
        vectori noMods = new vectori();
        double mass = calculator.calcPeptideMZ("PEPTIDEK", 8, 1, 8, noMods, 0, kestrix.MASS_TYPE_MONO,
            errors);
        check(Math.abs(mass - 927.454928) < 1e-4, "PEPTIDEK weighs 927.4549 Da, not " + mass);
    }

    /// Byte buffers are byte[]; a deque is a Java container; a match handed out through a pointer
    /// and a distance matrix are output arguments like the others.
    static void buffersAndPointerOutputs(String resultsFile, String familyFile) {
        byte[] plain = "The same words, again and again and again.\n".repeat(40)
            .getBytes(java.nio.charset.StandardCharsets.UTF_8);
        zv_zip zipped = new zv_zip(false, plain);
        check(zipped.isValid() && zipped.getZippedLen() > 0, "bytes compress at once");
        byte[] compressed = new byte[(int) zipped.getZippedLen()];
        check(zipped.getZipped(compressed) == compressed.length, "the compressed bytes copy out");
        check(compressed.length < plain.length / 4, "they are much fewer than the repeated text");
        zv_zip unzipped = new zv_zip(true, compressed);
        byte[] back = new byte[(int) unzipped.getUnZippedLen()];
        unzipped.getUnZipped(back);
        check(java.util.Arrays.equals(back, plain), "they decompress to what went in");
        // A gzip stream, compressed and then decompressed into the caller's buffers: an empty
        // piece ends the stream.
        zv_zip compressor = new zv_zip(false);
        java.io.ByteArrayOutputStream gzip = new java.io.ByteArrayOutputStream();
        byte[] chunk = new byte[plain.length + 100];
        for (byte[] piece : new byte[][] {plain, new byte[0]}) {
            compressor.compressMore(piece, chunk);
            gzip.write(chunk, 0, (int) compressor.getZippedLen());
        }
        byte[] gzipped = gzip.toByteArray();
        check(gzipped.length > 2 && gzipped[0] == 31 && gzipped[1] == -117,
            "a stream compresses into the caller's buffer as gzip");
        zv_zip stream = new zv_zip(true);
        java.util.Arrays.fill(chunk, (byte) 7);
        stream.decompressMore(gzipped, chunk);
        check(stream.getUnZippedLen() == plain.length && stream.hasStreamEnded(),
            "and decompresses into it");
        check(java.util.Arrays.equals(java.util.Arrays.copyOf(chunk, plain.length), plain)
                && chunk[plain.length] == 7,
            "which holds the chunk, and past it what was there");

        zv_cache_stream record = new zv_cache_stream();
        record.add(5);
        record.addBytes(new byte[] {1, 2, 0, -1});
        record.add(6);
        check(record.getInt32() == 5, "a record reads back its number");
        byte[] bytes = new byte[4];
        record.getBytes(bytes);
        check(java.util.Arrays.equals(bytes, new byte[] {1, 2, 0, -1}), "then its bytes");
        check(record.getInt32() == 6 && !record.isOverExhausted(), "then the next number");
        record.getBytes(bytes = new byte[] {9, 9});
        check(bytes[0] == 9 && record.isOverExhausted(), "reading past the end leaves the buffer");

        DequeDouble values = new DequeDouble();
        for (double value : new double[] {1, 2, 4, 8})
            values.push_back(value);
        check(zv_quant_stats.sortedMedian(values) == 3, "the median of 1, 2, 4 and 8 is 3");

        zv_vorlexresfilebase file = zv_vorlexresfilebase.createResfile(resultsFile);
        zv_peptidesummary summary = new zv_peptidesummary(file, fdrParameters());
        summary.createSummary();
        zv_peptide[] match = {null};
        check(summary.getPeptide(1, 1, match) && match[0] != null, "a match comes out by pointer");
        check(match[0].getPeptideStr().equals(summary.getPeptide(1, 1).getPeptideStr()),
            "the same match as the copy");
        summary.getPeptide(1, 9, match);
        check(match[0] != null && !match[0].getAnyMatch(), "and an empty one for a missing rank");

        // The members' own matches lie 40, 20 and 5 above the threshold.
        zv_vorlexresfilebase familyResults = zv_vorlexresfilebase.createResfile(familyFile);
        zv_peptidesummary families = new zv_peptidesummary(familyResults,
            new zv_vorlexresults_params(
                zv_vorlexresults.ZVRES_CLUSTER_PROTEINS | zv_vorlexresults.ZVRES_SHOW_SUBSETS, 0.05,
                50, "", 0, 0, "", 0));
        families.createSummary();
        vectori left = new vectori(), right = new vectori();
        vectord distances = new vectord();
        VecVecdouble matrix = new VecVecdouble();
        check(families.getTreeClusterNodes(1, left, right, distances,
                  zv_vorlexresults.TCM_PAIRWISE_MAXIMUM, matrix), "the family is a tree");
        check(matrix.size() == 3 && matrix.get(1).get(0) == 20 && matrix.get(2).get(0) == 5
                && matrix.get(2).get(1) == 5,
            "with the matrix of distances between its three members");
        check(distances.size() == 2 && distances.get(0) == 5 && distances.get(1) == 20,
            "joined at 5 and 20");
        check(families.getTreeClusterNodes(1, left, right, distances,
                  zv_vorlexresults.TCM_PAIRWISE_AVERAGE, matrix), "the matrix serves again");
        check(distances.get(0) == 5 && distances.get(1) == 12.5, "joined at 5 and 12.5 on average");
    }

    /// Precursor quantitation's tables of marks and fit sums are Java containers: a member that
    /// fills one fills the object that Java gives it, and a body's own table is edited in place.
    static void precursorMarksAndFits() {
        zv_ms1quant_match_body body = new zv_ms1quant_match_body();
        MapStringSetPairIntInt outliers = body.getOutliers();
        PairIntInt member = new PairIntInt(2, 3);
        body.setHitRatioSet(outliers, member, "L/H");
        check(body.isHitRatioSet(body.getOutliers(), new PairIntInt(2, 3), "L/H"),
            "a mark set through Java is in the body's own table");
        check(!body.isHitRatioSet(outliers, new PairIntInt(2, 0), "L/H"), "and only for that hit");
        body.clearHitRatioSet(outliers, member, "L/H");
        check(!body.isHitRatioSet(body.getOutliers(), member, "L/H"), "and is cleared there");

        MapPeptideQuantKeyFitSums sums = new MapPeptideQuantKeyFitSums();
        zv_peptide_quant_key key = new zv_peptide_quant_key(4, 1);
        zv_fitexy_result fit = new zv_fitexy_result();
        zv_ms1quantitation.accumulateFit(sums, key, fit);
        zv_ms1quantitation.accumulateFit(sums, new zv_peptide_quant_key(4, 1), fit);
        check(sums.size() == 1 && sums.get(key).getCount() == 2,
            "two fits of one key sum in one entry");
    }

    /// A C++ exception arrives as a java.lang.Exception with the text that C++ gives it.
    static void exceptionReachesJava(String badChargeFile, String cppTextFile) throws IOException {
        String cppText = Files.readString(Path.of(cppTextFile)).strip();
        zv_vorlexresfilebase file = zv_vorlexresfilebase.createResfile(badChargeFile);
        zv_inputquery query = new zv_inputquery(file, 1);
        check(query.getPeakCharge(1, 2) == 1, "the second peak has charge 1");
        try {
            query.getPeakCharge(1, 1);
            check(false, "a charge that is not a number throws");
        } catch (java.lang.Exception failure) {
            check(failure.getClass() == java.lang.Exception.class,
                "the exception is a java.lang.Exception");
            check(cppText.equals(failure.getMessage()), "the exception has the C++ text \""
                + cppText + "\", not \"" + failure.getMessage() + "\"");
        }
        check(query.getPeakCharge(1, 2) == 1, "the object works after the exception");
    }

    /// The message of a C++ exception that quotes its input crosses as every other text does:
    /// UTF-8 as its characters, Latin-1 byte by byte, nothing cut short.
    static void exceptionTextCrossesWhole(String folder, String cppTextFile) throws IOException {
        byte[] cppBytes = Files.readAllBytes(Path.of(cppTextFile));
        String cppText = expectedText(Arrays.copyOf(cppBytes, cppBytes.length - 1));
        check(cppText.endsWith("'caf\u00E9 \uD83E\uDDEA \u00E9t\u00E9'"),
            "C++ quotes the text of 4-byte UTF-8 and Latin-1: " + shown(cppText));
        zv_datfile file = new zv_datfile();
        try {
            file.updateForInstaller(new zv_errs(), folder + "/not.vorlex.dat",
                folder + "/vorlex.dat", null, folder + "/", "http://lab/vorlex/", "/seq/", false,
                zv_datfile.WST_APACHE, "www", null, zv_datfile.IFLG_UPDATEEXECAFTERSEARCH);
            check(false, "a number that is text throws");
        } catch (java.lang.Exception failure) {
            checkText(cppText, failure.getMessage(), "the exception's text");
        }
    }

    /// What C++ bytes should arrive as, by the JDK's own strict UTF-8 decoder: each well-formed
    /// sequence its character, and each byte that begins none the Latin-1 character of its value.
    static String expectedText(byte[] bytes) {
        CharsetDecoder decoder = StandardCharsets.UTF_8.newDecoder()
            .onMalformedInput(CodingErrorAction.REPORT)
            .onUnmappableCharacter(CodingErrorAction.REPORT);
        ByteBuffer in = ByteBuffer.wrap(bytes);
        CharBuffer out = CharBuffer.allocate(bytes.length + 1);
        for (CoderResult result; (result = decoder.decode(in, out, true)).isError();)
            out.put((char) (in.get() & 0xFF));
        decoder.flush(out);
        return out.flip().toString();
    }

    /// `text` in quotes, with each UTF-16 unit beyond printable ASCII as its escape.
    static String shown(String text) {
        StringBuilder units = new StringBuilder("\"");
        for (char unit : text.toCharArray()) {
            boolean printable = unit >= 0x20 && unit < 0x7F;
            units.append(printable ? String.valueOf(unit) : String.format("\\u%04x", (int) unit));
        }
        return units.append('"').toString();
    }

    static void checkText(String expected, String actual, String what) {
        check(expected.equals(actual), what + ": " + shown(expected) + ", not " + shown(actual));
    }

    /// Text from C++ arrives whole: UTF-8 as its characters, Latin-1 byte by byte, NUL and all;
    /// text from Java reaches C++ as standard UTF-8.
    static void textCrossesWhole(String resultsFile, String cppTextFile, String names,
                                 String enzymesFile) throws IOException {
        // Each line of the file is a text as C++ read it: the search title, each spectrum title,
        // then each hit's accession and description.
        byte[] cppBytes = Files.readAllBytes(Path.of(cppTextFile));
        List<String> cpp = new java.util.ArrayList<>();
        for (int start = 0, end; start < cppBytes.length; start = end + 1) {
            for (end = start; cppBytes[end] != '\n'; ++end) {}
            cpp.add(expectedText(Arrays.copyOfRange(cppBytes, start, end)));
        }
        check(cpp.get(1).equals("\uD83E\uDDEA caf\u00E9 sample 1")
                && cpp.get(2).equals("\u00E9t\u00E9 \u00E0 froid, caf\u00E9")
                && cpp.get(3).equals("before\u0000after")
                && cpp.get(4).equals("cut \u00F0\u009F\u00A7 short"),
            "the titles of the fixture hold 4-byte UTF-8, Latin-1, a NUL and a cut sequence");

        zv_vorlexresfilebase file = zv_vorlexresfilebase.createResfile(resultsFile);
        zv_peptidesummary summary = new zv_peptidesummary(file, fdrParameters());
        summary.createSummary();
        checkText(cpp.get(0), file.params().getCOM(), "the search title");
        for (int query = 1; query <= file.getNumQueries(); ++query)
            checkText(cpp.get(query), file.getInputQuery(query).getStringTitle(true),
                "the title of query " + query);
        int line = 1 + file.getNumQueries();
        check(cpp.size() == line + 2 * summary.getNumberOfHits(), "a line for each hit's texts");
        for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit, line += 2) {
            String accession = summary.getHit(hit, 0).getAccessionStr();
            checkText(cpp.get(line), accession, "the accession of hit " + hit);
            // The accession goes back to C++ as the bytes that it came from.
            checkText(cpp.get(line + 1), summary.getProteinDescription(accession, 1),
                "the description of " + accession);
        }
        check(cpp.contains("Prot\u00E9ine de r\u00E9serve caf\u00E9")
                && cpp.contains("PROT5-\uD83E\uDDEA"),
            "a hit has the Latin-1 description, and one the 4-byte accession");

        // A String that a member fills in.
        zv_fileutilities folder = new zv_fileutilities();
        folder.findOpen(names, "*.txt");
        TreeSet<String> found = new TreeSet<>();
        for (String[] name = {null}; folder.findNext(name);)
            found.add(name[0]);
        folder.findClose();
        check(found.equals(new TreeSet<>(List.of("caf\u00E9.txt", "\uD83E\uDDEA caf\u00E9.txt"))),
            "the names of files, in UTF-8 and in Latin-1, arrive as their characters: " + found);

        // Text into C++ and back: NUL stays, a surrogate pair is one 4-byte character and a lone
        // surrogate, which UTF-8 cannot hold, is U+FFFD.
        String sent = "nul\u0000 \uD83E\uDDEA caf\u00E9 \uD800 end";
        String kept = "nul\u0000 \uD83E\uDDEA caf\u00E9 \uFFFD end";
        VectorString list = new VectorString();
        list.add(sent);
        checkText(kept, list.get(0), "a String through a VectorString");
        zv_zip packed = new zv_zip(false, sent);
        byte[] zipped = new byte[(int) packed.getZippedLen()];
        packed.getZipped(zipped);
        zv_zip unpacked = new zv_zip(true, zipped);
        byte[] unzipped = new byte[(int) unpacked.getUnZippedLen()];
        unpacked.getUnZipped(unzipped);
        check(Arrays.equals(unzipped, kept.getBytes(StandardCharsets.UTF_8)),
            "a String reaches C++ as standard UTF-8, not " + Arrays.toString(unzipped));
        checkText(kept, unpacked.getUnZipped(), "and comes back as it went");
        // Compressed bytes as a String: not cut at the first NUL.
        check(new String(zipped, StandardCharsets.ISO_8859_1).indexOf('\u0000') > 0,
            "the compressed bytes hold a NUL");
        checkText(expectedText(zipped), packed.getZipped(), "bytes that are not UTF-8");

        // A title saved to a file is UTF-8, not the JVM's modified UTF-8 (CESU-8).
        String title = "Glu-C \uD83E\uDDEA caf\u00E9";
        zv_enzymefile enzymes = new zv_enzymefile(enzymesFile);
        zv_enzyme enzyme = new zv_enzyme();
        enzyme.setTitle(title);
        enzyme.addCutter(zv_enzyme.CTERM_CUTTER, "DE", "P");
        enzymes.appendEnzyme(enzyme);
        enzymes.save_file();
        check(enzymes.isValid(), "the enzymes file saves: " + enzymes.getLastErrorString());
        String saved = new String(Files.readAllBytes(Path.of(enzymesFile)),
            StandardCharsets.ISO_8859_1);
        check(saved.contains(new String(("Title:" + title + "\n").getBytes(StandardCharsets.UTF_8),
                  StandardCharsets.ISO_8859_1)),
            "the title is saved in UTF-8");
        zv_enzyme read = new zv_enzymefile(enzymesFile).getEnzymeByName(title);
        check(read != null, "the saved file has the enzyme by its name");
        checkText(title, read.getTitle(), "the title read back");
    }

    static void collectGarbage() {
        for (int round = 0; round < 5; ++round) {
            System.gc();
            System.runFinalization();
            // The pressure only urges the collector on: a small heap that the collector has not
            // emptied yet may have no room for it, and the next round collects again.
            try {
                byte[][] pressure = new byte[16][];
                for (int i = 0; i < pressure.length; ++i)
                    pressure[i] = new byte[1 << 20];
            } catch (OutOfMemoryError full) {
                continue;
            }
        }
    }

    /// A hit and a copied match outlive every reference to their summary and results file, and a
    /// summary outlives those to its file.
    static void collectedObjectStillUsed(String resultsFile) {
        Supplier<zv_protein> firstHit = () -> {
            zv_vorlexresfilebase file = zv_vorlexresfilebase.createResfile(resultsFile);
            zv_peptidesummary summary = new zv_peptidesummary(file, fdrParameters());
            summary.createSummary();
            return summary.getHit(1, 1);
        };
        zv_protein hit = firstHit.get();
        String accession = hit.getAccessionStr();
        collectGarbage();
        check(hit.getAccessionStr().equals(accession), "the hit still reads after collection");
        check(hit.getNumPeptides() > 0 && hit.getPeptideQuery(1) > 0, "its peptides are there");

        Supplier<zv_peptide> firstMatch = () -> {
            zv_vorlexresfilebase file = zv_vorlexresfilebase.createResfile(resultsFile);
            zv_peptidesummary summary = new zv_peptidesummary(file, fdrParameters());
            summary.createSummary();
            zv_protein protein = summary.getHit(1, 1);
            return summary.getPeptide(protein.getPeptideQuery(1), protein.getPeptideP(1));
        };
        zv_peptide match = firstMatch.get();
        String sequence = match.getPeptideStr();
        collectGarbage();
        check(match.getPeptideStr().equals(sequence) && match.getMrCalc() > 0,
            "a copied match still reads its summary after collection");

        Supplier<zv_peptidesummary> summaryOnly = () -> {
            zv_peptidesummary summary = new zv_peptidesummary(
                zv_vorlexresfilebase.createResfile(resultsFile), fdrParameters());
            return summary;
        };
        zv_peptidesummary summary = summaryOnly.get();
        collectGarbage();
        summary.createSummary();
        check(summary.getNumberOfHits() > 0, "a summary works after its file was collected");
        check(summary.getResfile().getNumQueries() == 30, "and reaches the file");
        zv_searchparams params = summary.getResfile().params();
        summary = null;
        collectGarbage();
        check(params.getDECOY() == 1, "the parameters outlive the summary and the file");
    }

    /// A summary of a results database that reads details again on demand outlives every
    /// reference to its file, and its hits, copied matches and threshold searches answer as
    /// those of the text twin do; a copied match outlives the summary too.
    static void databaseSummaryOutlivesItsFile(String databaseFile, String textFile) {
        zv_peptidesummary text = summaryOf(textFile);
        Supplier<zv_peptidesummary> overDroppedFile = () -> {
            zv_vorlexresults_params params = fdrParameters();
            params.setFlags2(params.getFlags2() | zv_peptidesummary.ZVPEPSUM_DISCARD_RELOADABLE);
            zv_peptidesummary summary = new zv_peptidesummary(
                zv_vorlexresfilebase.createResfile(databaseFile), params);
            summary.createSummary();
            return summary;
        };
        zv_peptidesummary summary = overDroppedFile.get();
        collectGarbage();
        check(summary.getNumberOfHits() == text.getNumberOfHits() && summary.getNumberOfHits() > 0,
            "a database's summary keeps as many hits as its text twin's");
        zv_protein hit = summary.getHit(1, 1);
        int query = hit.getPeptideQuery(1);
        int rank = hit.getPeptideP(1);
        zv_peptide copy = summary.getPeptide(query, rank);
        zv_peptide[] pointed = {null};
        summary.getPeptide(query, rank, pointed);
        String sequence = text.getPeptide(query, rank).getPeptideStr();
        check(hit.getAccessionStr().equals(text.getHit(1, 1).getAccessionStr())
                && copy.getPeptideStr().equals(sequence) && pointed[0].getPeptideStr().equals(sequence),
            "its hit and matches read the collected file");
        double[][] answers = new double[2][2];
        int[][] counts = new int[2][2];
        zv_peptidesummary[] both = {summary, text};
        for (int n = 0; n < 2; ++n) {
            double[] closest = {0}, minProbability = {0};
            int[] targets = {0}, decoys = {0};
            check(both[n].getThresholdForFDRAboveIdentity(0.05, zv_vorlexresults.DS_COUNT_SEQUENCE,
                      zv_vorlexresults.DM_FASTA, closest, minProbability, targets, decoys),
                "a threshold search counting sequences succeeds");
            answers[n] = new double[] {closest[0], minProbability[0]};
            counts[n] = new int[] {targets[0], decoys[0]};
        }
        check(counts[0][0] > 0 && Arrays.equals(answers[0], answers[1])
                && Arrays.equals(counts[0], counts[1]),
            "and gives the text twin's answers through the collected file");
        summary = null;
        hit = null;
        pointed = null;
        collectGarbage();
        check(copy.getPeptideStr().equals(sequence) && copy.getIonsScore() > 0,
            "a copied match reads as before once the summary is collected");
    }

    /// What a constructor or member keeps a reference to stays reachable while its Java object
    /// is: a mass calculator its results file, a quantitation helper its summary, method and
    /// modifications, a search its session, a progress node a subtask that it does not own.
    static void argumentsKeptByTheirUsers(String resultsFile) {
        // The calculator's file is its own: the summary below keeps another.
        zv_vorlexresfilebase calculatorFile = zv_vorlexresfilebase.createResfile(resultsFile);
        WeakReference<zv_vorlexresfilebase> fileSeen = new WeakReference<>(calculatorFile);
        zv_aahelper calculator = new zv_aahelper(calculatorFile, null);
        zv_vorlexresfilebase file = zv_vorlexresfilebase.createResfile(resultsFile);
        zv_peptidesummary summary = new zv_peptidesummary(file, fdrParameters());
        summary.createSummary();
        WeakReference<zv_peptidesummary> summarySeen = new WeakReference<>(summary);
        zv_quant_method method = new zv_quant_method();
        WeakReference<zv_quant_method> methodSeen = new WeakReference<>(method);
        zv_umod_configfile unimod = new zv_umod_configfile();
        WeakReference<zv_umod_configfile> unimodSeen = new WeakReference<>(unimod);
        zv_quant_helper helper = new zv_quant_helper(summary, method, unimod);
        zv_http_client_session session = new zv_http_client_session(new zv_http_helper(), "ab12");
        WeakReference<zv_http_client_session> sessionSeen = new WeakReference<>(session);
        zv_http_client_search search = new zv_http_client_search(session, "20261229-1");
        zv_http_client_search searchCopy = new zv_http_client_search(search);
        zv_progress_info parent = new zv_progress_info("search", java.math.BigInteger.TEN);
        zv_progress_info subtask = new zv_progress_info("decoys", java.math.BigInteger.TWO);
        WeakReference<zv_progress_info> subtaskSeen = new WeakReference<>(subtask);
        parent.addSubtask(subtask);
        calculatorFile = null;
        file = null;
        summary = null;
        method = null;
        unimod = null;
        session = null;
        search = null;
        subtask = null;
        collectGarbage();

        check(fileSeen.get() != null, "a mass calculator keeps its results file");
        zv_errs errors = new zv_errs();
        double mass = calculator.calcPeptideMZ("PEPTIDEK", 8, 1, 8, new vectori(), 0,
            kestrix.MASS_TYPE_MONO, errors);
        check(Math.abs(mass - 927.454928) < 1e-4, "and calculates with it, not " + mass);
        check(summarySeen.get() != null && methodSeen.get() != null && unimodSeen.get() != null,
            "a quantitation helper keeps its summary, method and modifications");
        check(helper.getSummary().getNumberOfHits() > 0, "and reads the summary");
        check(sessionSeen.get() != null, "a search and its copy keep the session");
        check(searchCopy.getSessionID().equals("ab12"), "and read it");
        check(subtaskSeen.get() != null, "a progress node keeps a subtask that it does not own");
        check(parent.getSubtaskProgress(1).getDescription().equals("decoys"), "and reads it");
    }

    static <T> WeakReference<T> seen(T object) {
        return new WeakReference<>(object);
    }

    static zv_peptidesummary summaryOf(String resultsFile) {
        zv_peptidesummary summary = new zv_peptidesummary(
            zv_vorlexresfilebase.createResfile(resultsFile), fdrParameters());
        summary.createSummary();
        return summary;
    }

    /// Objects that point into an argument keep it while they live, with collections forced and
    /// the compiler free to drop locals that are no longer read: quantitations their summary,
    /// imputation its quantitation and method, a transfer's progress its parent, a user's copy of
    /// a hit or match the summary, UniGene its results file, a results file its progress node, a
    /// monitor its loggers until they are removed.
    static void pointedIntoWhileUsed(String resultsFile) throws IOException {
        int hits = summaryOf(resultsFile).getNumberOfHits();
        check(hits > 0, "the summary has hits");
        zv_ms2quantitation ms2 = new zv_ms2quantitation(summaryOf(resultsFile));
        zv_ms1quantitation ms1 = new zv_ms1quantitation(summaryOf(resultsFile), new zv_quant_method());
        for (int call = 0; call < 500_000; ++call) {
            if (call % 100_000 == 0)
                collectGarbage();
            if (ms2.getPeptideSummary().getNumberOfHits() != hits
                || ms1.getSummary().getNumberOfHits() != hits)
                check(false, "a quantitation reads its summary on call " + call);
        }

        WeakReference<?>[] kept = new WeakReference<?>[4];
        Supplier<zv_ms1quantitation> opened = () -> {
            zv_peptidesummary summary = summaryOf(resultsFile);
            kept[0] = seen(summary);
            return zv_ms1quantitation.openQuantitationXmlResults(summary, new zv_quant_method(),
                "no-such-results.xml", "");
        };
        zv_ms1quantitation fromFile = opened.get();
        collectGarbage();
        check(kept[0].get() != null && fromFile.getSummary().getNumberOfHits() == hits,
            "a quantitation opened from a file keeps its summary");

        // A precursor match made over a quantitation points to it, as do its copies: made,
        // assigned, or at another charge.
        String[] matchKinds = {"made", "copied", "assigned", "at another charge"};
        for (int kind = 0; kind < matchKinds.length; ++kind) {
            final int made = kind;
            Supplier<zv_ms1quant_match_body> overQuantitation = () -> {
                zv_ms1quantitation quantitation =
                    new zv_ms1quantitation(summaryOf(resultsFile), new zv_quant_method());
                kept[0] = seen(quantitation);
                zv_ms1quant_match_body match = new zv_ms1quant_match_body(quantitation);
                return switch (made) {
                case 0 -> match;
                case 1 -> new zv_ms1quant_match_body(match);
                case 2 -> new zv_ms1quant_match_body().assign(match);
                default -> new zv_ms1quant_match_body(match, 3);
                };
            };
            zv_ms1quant_match_body match = overQuantitation.get();
            collectGarbage();
            check(kept[0].get() != null
                    && match.getQuantitation().getSummary().getNumberOfHits() == hits,
                "a precursor match " + matchKinds[kind] + " keeps the quantitation it points to");
        }
        Supplier<zv_ms1quant_hit_body> storedHit = () -> {
            zv_ms1quantitation quantitation =
                new zv_ms1quantitation(summaryOf(resultsFile), new zv_quant_method());
            kept[0] = seen(quantitation);
            return new zv_ms1quant_hit_body(quantitation);
        };
        zv_ms1quant_hit_body stored = storedHit.get();
        collectGarbage();
        check(kept[0].get() != null && stored.getOwner().getSummary().getNumberOfHits() == hits,
            "a stored hit keeps the quantitation that owns it");
        Runnable ownedAnew = () -> {
            zv_ms1quantitation quantitation =
                new zv_ms1quantitation(summaryOf(resultsFile), new zv_quant_method());
            kept[1] = seen(quantitation);
            stored.setOwner(quantitation);
        };
        ownedAnew.run();
        for (int round = 0; round < 50 && kept[0].get() != null; ++round)
            collectGarbage();
        check(kept[0].get() == null && kept[1].get() != null
                && stored.getOwner().getSummary().getNumberOfHits() == hits,
            "and, given another owner, keeps that one only");

        Supplier<zv_imputation> overMs2 = () -> {
            zv_ms2quantitation quantitation = new zv_ms2quantitation(summaryOf(resultsFile));
            zv_imputation_method method = new zv_imputation_average_value();
            kept[0] = seen(quantitation);
            kept[1] = seen(method);
            return new zv_imputation(quantitation, method, zv_imputation.IMPUTE_PEPTIDE_RATIO);
        };
        zv_imputation ratios = overMs2.get();
        collectGarbage();
        check(kept[0].get() != null && kept[1].get() != null,
            "imputation keeps its quantitation and method");
        ratios.impute();
        // Two peptides over two sub-projects; the second column's only known time is 22.
        Supplier<zv_imputation> overTimes = () -> {
            VecVecImputationPeptideData peptides = new VecVecImputationPeptideData();
            VecImputationPeptideData first = new VecImputationPeptideData();
            first.add(new zv_imputation_peptide_data(10, 1));
            VecImputationPeptideData second = new VecImputationPeptideData();
            second.add(new zv_imputation_peptide_data(20, 1));
            second.add(new zv_imputation_peptide_data(22, 2));
            peptides.add(first);
            peptides.add(second);
            return new zv_imputation(peptides, new zv_imputation_average_value(),
                java.math.BigInteger.TWO);
        };
        zv_imputation times = overTimes.get();
        collectGarbage();
        VecVecdouble completed = times.impute();
        check(completed.size() == 2 && completed.get(0).get(0) == 10 && completed.get(0).get(1) == 22
                && completed.get(1).get(0) == 20 && completed.get(1).get(1) == 22,
            "imputation fills a gap with the mean of its column through a collected method");

        Supplier<zv_http_helper_progress> child = () -> {
            zv_http_helper_progress parent = new zv_http_helper_progress();
            kept[0] = seen(parent);
            zv_http_helper_progress own = new zv_http_helper_progress(parent, 0.5,
                java.math.BigInteger.ZERO, 0.5);
            return new zv_http_helper_progress(own);
        };
        zv_http_helper_progress copy = child.get();
        collectGarbage();
        zv_http_helper_progress parent = (zv_http_helper_progress) kept[0].get();
        check(parent != null && copy.hasParent(), "a copy of a transfer's progress keeps the parent");
        parent.setAbort();
        check(copy.isAbortSet(), "and aborting the parent aborts it");
        parent = null;

        Supplier<zv_protein> hitCopy = () -> {
            zv_peptidesummary summary = summaryOf(resultsFile);
            kept[0] = seen(summary);
            return new zv_protein(summary.getHit(1, 1));
        };
        Supplier<zv_peptide> matchCopy = () -> {
            zv_peptidesummary summary = summaryOf(resultsFile);
            kept[1] = seen(summary);
            zv_peptide match = new zv_peptide();
            match.assign(summary.getPeptide(1, 1));
            return new zv_peptide(match);
        };
        zv_protein protein = hitCopy.get();
        zv_peptide match = matchCopy.get();
        collectGarbage();
        check(kept[0].get() != null && kept[1].get() != null,
            "copies of a hit and of a match keep their summaries");
        check(protein.getAccessionStr().equals(summaryOf(resultsFile).getHit(1, 1).getAccessionStr())
                && match.getPeptideStr().equals(summaryOf(resultsFile).getPeptide(1, 1).getPeptideStr()),
            "and read them");

        Supplier<zv_unigene_dat> unigene = () -> {
            zv_vorlexresfile_dat file = new zv_vorlexresfile_dat(resultsFile);
            kept[0] = seen(file);
            return new zv_unigene_dat(file, "no-such-unigene-file");
        };
        zv_unigene_dat clusters = unigene.get();
        collectGarbage();
        check(kept[0].get() != null && clusters.getUnigeneForAccession("BC000001", 1).isEmpty(),
            "UniGene keeps the results file that it records its errors on");

        // An error list keeps the list that it forwards to, until it forwards elsewhere or nowhere.
        zv_errs forwarding = new zv_errs();
        java.util.function.IntConsumer forwardToNew = slot -> {
            zv_errs list = new zv_errs();
            kept[slot] = seen(list);
            forwarding.forwardToParentInstance(list);
        };
        forwardToNew.accept(0);
        collectGarbage();
        forwarding.setError(zv_error_numbers.ERR_KTX_XML_SYSTEM_FAILED, "for the parent", 0, 1, "f");
        zv_errs firstParent = (zv_errs) kept[0].get();
        check(firstParent != null && firstParent.getLastErrorString().contains("for the parent"),
            "an error list keeps the list that it forwards to");
        firstParent = null;
        forwardToNew.accept(1);
        for (int round = 0; round < 50 && kept[0].get() != null; ++round)
            collectGarbage();
        check(kept[0].get() == null && kept[1].get() != null,
            "and lets it go for the next, which it keeps");
        forwarding.forwardToParentInstance(null);
        for (int round = 0; round < 50 && kept[1].get() != null; ++round)
            collectGarbage();
        check(kept[1].get() == null, "and lets that go when it forwards nowhere");

        Supplier<zv_vorlexresfilebase> reporting = () -> {
            zv_progress_info progress = new zv_progress_info("opening", java.math.BigInteger.TEN);
            kept[0] = seen(progress);
            return zv_vorlexresfilebase.createResfile(resultsFile, 0, "", 0, "../data/cache/%Y/%m",
                null, progress);
        };
        zv_vorlexresfilebase file = reporting.get();
        collectGarbage();
        zv_peptidesummary summary = new zv_peptidesummary(file, fdrParameters());
        summary.createSummary();
        check(kept[0].get() != null && file.getProgressInfo(false).getDescription().equals("opening"),
            "a results file keeps its progress node, which the summary reports to");

        zv_loggingmonitor monitor = new zv_loggingmonitor();
        Supplier<Integer> register = () -> {
            zv_buffer_logger logger = new zv_buffer_logger(zv_logger.COL_MSG);
            kept[0] = seen(logger);
            return monitor.addLogEventsHandler(logger);
        };
        int handler = register.get();
        collectGarbage();
        monitor.logMessage(zv_loggingmonitor.LVL_ERROR, zv_loggingmonitor.SRC_APPLICATION, 0,
            "a message to a kept logger", "BindingTest.java", 1);
        zv_buffer_logger logger = (zv_buffer_logger) kept[0].get();
        check(logger != null && String.join("\n", logger.flush()).contains("a message to a kept logger"),
            "a monitor keeps the logger whose handler number is all the caller kept");
        // A registered logger that the caller deletes stays until it is removed.
        logger.delete();
        monitor.logMessage(zv_loggingmonitor.LVL_ERROR, zv_loggingmonitor.SRC_APPLICATION, 0,
            "a message to a deleted logger", "BindingTest.java", 2);
        check(monitor.removeLogEventsHandler(handler), "the logger is removed");
        logger = null;
        for (int round = 0; round < 50 && kept[0].get() != null; ++round)
            collectGarbage();
        check(kept[0].get() == null, "and then no longer kept");

        Runnable addCatalogue = () -> {
            zv_log.msg_catalog_t entry = new zv_log.msg_catalog_t();
            entry.setNumber(0);
            entry.setSeverity(zv_log.sev_warn);
            kept[0] = seen(entry);
            new zv_errs().addToCatalog(entry, 1, zv_loggingmonitor.SRC_VENDORSTART + 7,
                zv_log.LOG_MESSAGES);
        };
        addCatalogue.run();
        collectGarbage();
        check(kept[0].get() != null, "a message catalogue stays in place once registered");
        for (long count : new long[] {2, -1}) {
            try {
                new zv_errs().addToCatalog(new zv_log.msg_catalog_t(), count,
                    zv_loggingmonitor.SRC_VENDORSTART + 8, zv_log.LOG_MESSAGES);
                check(false, "a catalogue of " + count + " entries from Java is refused");
            } catch (IllegalArgumentException refused) {
            }
        }
    }

    /// A loop that replaces a matrix by its product frees each old value once it is collected: a
    /// product keeps nothing, though a copied match still keeps its summary.
    static void valuesKeepNothing() throws IOException {
        java.math.BigInteger size = java.math.BigInteger.valueOf(20);
        zv_matrix factor = new zv_matrix(size, size, 0.05);
        zv_matrix m = new zv_matrix(size, size, 1.0);
        WeakReference<zv_matrix> first = seen(m);
        m = m.multiply(factor);
        collectGarbage();
        check(first.get() == null, "a product does not keep the matrix that made it");

        long atStart = 0;
        for (int round = 1; round <= 400_000; ++round) {
            m = m.multiply(factor);
            if (round % 50_000 != 0)
                continue;
            collectGarbage();
            long resident = residentKilobytes();
            if (round == 100_000)
                atStart = resident;
            // Each 20 x 20 value holds 3.2 kB of elements: kept, 50000 of them are 160 MB.
            check(round <= 100_000 || resident - atStart < 32_000,
                "memory stays bounded, but it grew by " + (resident - atStart) + " kB by round "
                    + round);
        }
        // Every element of each product is 20 times 1.0 times 0.05.
        check(Math.abs(m.getCR(java.math.BigInteger.ONE, java.math.BigInteger.TWO) - 1) < 1e-6,
            "and the products are right");
    }

    /// A method whose one modification group holds one local definition, titled `title`.
    static zv_quant_method methodWithLocalDefinition(String title) {
        zv_quant_localdef definition = new zv_quant_localdef();
        definition.setTitle(title);
        zv_quant_modgroup group = new zv_quant_modgroup();
        group.appendLocalDefinition(definition);
        zv_quant_method method = new zv_quant_method();
        method.appendModificationGroup(group);
        return method;
    }

    /// How a loop lets go of the copies that it was handed into a list.
    enum LettingGo {
        /// A new list each round, deleted, as a loop that makes objects quickly does.
        DELETING_THE_LIST,
        /// One list, cleared each round.
        CLEARING_THE_LIST,
        /// One list, whose element is removed each round.
        REMOVING_THE_ELEMENT,
    }

    /// The copies that a member hands to the caller to delete are Java's, and the list that they
    /// are handed in owns them: a loop that asks for them each round frees each round's copies
    /// once the list lets go of them, whether the list is freed or only emptied.
    static void copiesHandedOverAreFreed() throws IOException {
        // Each copy holds a title of 400 bytes on the native heap, which a lost copy keeps.
        String title = "local ".repeat(400 / 6 + 1).substring(0, 400);
        zv_quant_method method = methodWithLocalDefinition(title);
        for (LettingGo way : LettingGo.values()) {
            List<Long> growths = new ArrayList<>();
            long resident = 0;
            VectorLocalModification reused = new VectorLocalModification();
            for (int round = 1; round <= 700_000; ++round) {
                VectorLocalModification copies =
                    way == LettingGo.DELETING_THE_LIST ? new VectorLocalModification() : reused;
                method.getLocalModifications(copies);
                if (copies.size() != 1
                    || (round % 1000 == 0 && !copies.get(0).getTitle().equals(title)))
                    check(false, "the method hands over a copy of its definition in round " + round);
                switch (way) {
                case DELETING_THE_LIST -> copies.delete();
                case CLEARING_THE_LIST -> copies.clear();
                case REMOVING_THE_ELEMENT -> copies.remove(0);
                }
                // The first rounds warm up the compiler and the allocator's arenas.
                if (round % 100_000 != 0 || round < 200_000)
                    continue;
                collectGarbage();
                long now = residentKilobytes();
                if (round > 200_000)
                    growths.add(now - resident);
                resident = now;
            }
            System.out.println(way + ": resident memory grew by " + growths
                + " kB in each 100000 rounds");
            List<Long> sorted = new ArrayList<>(growths);
            Collections.sort(sorted);
            long middle = sorted.get(sorted.size() / 2);
            // 100000 lost copies hold at least 40000 kB of titles.
            check(middle < 10_000,
                way + ": the copies are freed, but memory grew by " + middle + " kB a stretch");
        }
    }

    /// A list of pointers keeps what it was given, and what a member gave it to own, while the
    /// list or an element read from it is reachable.
    static void listOfPointersKeepsItsTargets() {
        String title = "Own";
        VectorLocalModification[] given = {new VectorLocalModification()};
        WeakReference<?>[] kept = new WeakReference<?>[2];
        Runnable giveDefinitionOfGroup = () -> {
            zv_quant_modgroup group = new zv_quant_modgroup();
            zv_quant_localdef definition = new zv_quant_localdef();
            definition.setTitle(title);
            group.appendLocalDefinition(definition);
            kept[0] = seen(group);
            given[0].add(group.getLocalDefinition(0));
        };
        giveDefinitionOfGroup.run();
        collectGarbage();
        check(kept[0].get() != null && given[0].get(0).getTitle().equals(title),
            "a list keeps the group whose definition it was given");
        VectorLocalModification copy = new VectorLocalModification(given[0]);
        given[0] = null;
        collectGarbage();
        check(kept[0].get() != null && copy.get(0).getTitle().equals(title),
            "and so does a copy of the list");

        Supplier<zv_quant_localdef> firstCopy = () -> {
            VectorLocalModification copies = new VectorLocalModification();
            kept[1] = seen(copies);
            methodWithLocalDefinition(title).getLocalModifications(copies);
            return copies.get(0);
        };
        zv_quant_localdef element = firstCopy.get();
        collectGarbage();
        check(kept[1].get() != null && element.getTitle().equals(title),
            "an element read from a list keeps the list and the copy that it owns");
        element = null;
        for (int round = 0; round < 50 && kept[1].get() != null; ++round)
            collectGarbage();
        check(kept[1].get() == null, "which are let go with the element");

        // The list owns its copies, and lets go of those that it no longer holds; what was read
        // from it, or taken out of it, still reads its own.
        VectorLocalModification owner = new VectorLocalModification();
        zv_quant_method method = methodWithLocalDefinition(title);
        for (int round = 0; round < 3; ++round)
            method.getLocalModifications(owner);
        zv_quant_localdef read = owner.get(0);
        zv_quant_localdef removed = owner.remove(1);
        VectorLocalModification copied = new VectorLocalModification(owner);
        owner.clear();
        owner.delete();
        collectGarbage();
        check(read.getTitle().equals(title) && removed.getTitle().equals(title),
            "an element read or removed from a list outlives its place in it");
        check(copied.size() == 2 && copied.get(0).getTitle().equals(title)
                && copied.get(1).getTitle().equals(title),
            "and a copy of the list holds the copies that the list let go");
    }

    /// The body that a handle gives stays readable when the handle lets go of it: the handle takes
    /// a new body, is assigned another's, or is collected. The freed body's memory would go to the
    /// next body made, which the test fills with other values.
    static void bodyOutlivesItsHandle() {
        String[] changes = {"takes a new body", "is assigned another's", "is collected"};
        for (int change = 0; change < changes.length; ++change) {
            final int made = change;
            Supplier<zv_xic_body> bodyOfChanged = () -> {
                zv_xic xic = new zv_xic();
                xic.setStartIndex(7);
                zv_xic_body body = xic.body();
                if (made == 0)
                    xic.defaultValues();
                else if (made == 1)
                    xic.assign(new zv_xic());
                check(xic.getStartIndex() == -1 || made == 2, "a changed chromatogram starts anew");
                return body;
            };
            zv_xic_body body = bodyOfChanged.get();
            if (made == 2)
                collectGarbage();
            List<zv_xic> others = new ArrayList<>();
            for (int n = 0; n < 100; ++n) {
                others.add(new zv_xic());
                others.get(n).setStartIndex(99);
            }
            check(body.getStartIndex() == 7,
                "a chromatogram's body stays when the chromatogram " + changes[change]);
        }

        zv_ms1quant_match_body source = new zv_ms1quant_match_body();
        source.setKeyId(11);
        zv_ms1quant_match match = new zv_ms1quant_match(source);
        zv_ms1quant_match_body body = match.getBody();
        match.assign(new zv_ms1quant_match());
        check(match.isEmpty(), "an assigned precursor match is empty");
        List<zv_ms1quant_match_body> others = new ArrayList<>();
        for (int n = 0; n < 100; ++n) {
            others.add(new zv_ms1quant_match(source).getBody());
            others.get(n).setKeyId(99);
        }
        check(body.getKeyId() == 11, "a precursor match's body stays when the match is assigned");
    }

    /// A column read is a copy that outlives a change of the matrix, and one beyond the matrix
    /// throws. The freed columns would go to the next matrix of their size.
    static void columnsWithinTheMatrix() {
        zv_matrix matrix = new zv_matrix(java.math.BigInteger.TWO, java.math.BigInteger.valueOf(3), 1.5);
        matrix.setCR(java.math.BigInteger.ONE, java.math.BigInteger.TWO, 4.0);
        vectord column = matrix.column(java.math.BigInteger.ONE);
        column.set(0, 2.0);
        check(matrix.getCR(java.math.BigInteger.ONE, java.math.BigInteger.ZERO) == 1.5,
            "a change of a column read is the reader's own");
        matrix.resize(java.math.BigInteger.valueOf(100), java.math.BigInteger.valueOf(3), 0.0);
        vectord first = matrix.column(java.math.BigInteger.ZERO);
        matrix.transpose();
        List<zv_matrix> others = new ArrayList<>();
        for (int n = 0; n < 100; ++n)
            others.add(new zv_matrix(java.math.BigInteger.TWO, java.math.BigInteger.valueOf(3), -1));
        check(column.size() == 3 && column.get(0) == 2.0 && column.get(1) == 1.5 && column.get(2) == 4.0
                && first.size() == 3 && first.get(0) == 1.5,
            "a column reads as it was after the matrix was resized or transposed");
        for (long index : new long[] {3, 1L << 40, -1}) {
            try {
                matrix.column(java.math.BigInteger.valueOf(index));
                check(false, "column " + index + " of a matrix of 3 columns throws");
            } catch (IndexOutOfBoundsException refused) {
            }
        }
    }

    /// An element read from a container of classes is a copy that Java owns: it reads as it was
    /// once the container grows, shrinks or is cleared, and an element changes in place through
    /// set. The freed buffer of a container would go to the next one made of its size, which the
    /// test fills with other values.
    static void elementsOutliveTheirPlaces() {
        VectorPairIntInt pairs = new VectorPairIntInt();
        pairs.add(new PairIntInt(2, 3));
        PairIntInt pair = pairs.get(0);
        for (int n = 0; n < 100; ++n)
            pairs.add(new PairIntInt(n, n));
        List<VectorPairIntInt> others = new ArrayList<>();
        for (int n = 0; n < 100; ++n) {
            others.add(new VectorPairIntInt());
            others.get(n).add(new PairIntInt(-1, -1));
        }
        check(pair.getFirst() == 2 && pair.getSecond() == 3, "a pair reads as it was after its list grew");

        pair.setFirst(5);
        check(pairs.get(0).getFirst() == 2, "a change of an element read is the reader's own");
        pairs.set(0, pair);
        check(pairs.get(0).getFirst() == 5 && pairs.get(0).getSecond() == 3, "set changes the list's element");

        VecVecdouble columns = new VecVecdouble();
        columns.add(new vectord(new double[] {1.5, 2.5}));
        vectord column = columns.get(0);
        columns.clear();
        VecVecdouble otherColumns = new VecVecdouble();
        for (int n = 0; n < 100; ++n)
            otherColumns.add(new vectord(new double[] {-1, -1}));
        check(column.size() == 2 && column.get(1) == 2.5, "a list of a cleared list of lists reads as it was");

        // A queue frees a block of its elements once the last of them leaves.
        DequePairSizeDouble queue = new DequePairSizeDouble();
        for (int n = 0; n < 100; ++n)
            queue.push_back(new PairSizeDouble(n, n + 0.5));
        PairSizeDouble[] read = {queue.front(), queue.getitem(1)};
        for (int n = 0; n < 90; ++n)
            queue.pop_front();
        List<DequePairSizeDouble> otherQueues = new ArrayList<>();
        for (int n = 0; n < 100; ++n) {
            otherQueues.add(new DequePairSizeDouble());
            otherQueues.get(n).push_back(new PairSizeDouble(n, -1));
        }
        check(read[0].getSecond() == 0.5 && read[1].getSecond() == 1.5 && queue.back().getSecond() == 99.5,
            "the elements of a queue read as they were after they left the queue");
    }

    /// How many mappings of the process are of `file`: a text results file maps it while it lives.
    static long mappingsOf(String file) throws IOException {
        String name = Path.of(file).toRealPath().toString();
        return Files.readAllLines(Path.of("/proc/self/maps")).stream()
            .filter(line -> line.endsWith(name)).count();
    }

    static boolean throwsWhenCalled(Runnable call) {
        try {
            call.run();
            return false;
        } catch (NullPointerException deleted) {
            return true;
        }
    }

    /// delete() of an object that others still keep only marks it deleted: its own members throw,
    /// the others go on reading it, and it is freed when the last of them is deleted or collected.
    static void deleteWaitsForKeepers(String resultsFile) throws IOException, InterruptedException {
        check(mappingsOf(resultsFile) == 0, "no results file is open yet");
        String accession = summaryOf(resultsFile).getHit(1, 1).getAccessionStr();
        String sequence = summaryOf(resultsFile).getPeptide(1, 1).getPeptideStr();
        for (int round = 0; round < 10 && mappingsOf(resultsFile) > 0; ++round)
            collectGarbage();
        check(mappingsOf(resultsFile) == 0, "the summaries made for the answers are gone");

        // Freed at once, without a collection, when its last keeper is deleted.
        zv_vorlexresfilebase file = zv_vorlexresfilebase.createResfile(resultsFile);
        zv_peptidesummary summary = new zv_peptidesummary(file, fdrParameters());
        summary.createSummary();
        file.delete();
        check(mappingsOf(resultsFile) > 0, "a deleted results file stays open for its summary");
        summary.delete();
        check(mappingsOf(resultsFile) == 0, "and closes when the summary is deleted");

        // Kept while the summary is used, and then by the objects that the summary gives.
        file = zv_vorlexresfilebase.createResfile(resultsFile);
        summary = new zv_peptidesummary(file, fdrParameters());
        summary.createSummary();
        file.delete();
        check(throwsWhenCalled(file::getNumQueries), "a deleted results file throws");
        check(mappingsOf(resultsFile) > 0, "but stays open for its summary");
        for (int call = 0; call < 200_000; ++call) {
            if (call % 50_000 == 0)
                collectGarbage();
            if (!summary.getHit(1, 1).getAccessionStr().equals(accession)
                || !summary.getPeptide(1, 1).getPeptideStr().equals(sequence))
                check(false, "the summary reads its deleted results file on call " + call);
        }
        zv_peptidesummary other = new zv_peptidesummary(summary.getResfile(), fdrParameters());
        check(other.getResfile().getNumQueries() == 30, "which a new summary reaches through it");
        other.delete();
        for (int round = 0; round < 50 && mappingsOf(resultsFile) > 0; ++round) {
            collectGarbage();
            Thread.sleep(10);
        }
        check(mappingsOf(resultsFile) > 0, "the file stays open while its summary is there");
        summary.delete();
        for (int round = 0; round < 50 && mappingsOf(resultsFile) > 0; ++round) {
            collectGarbage();
            Thread.sleep(10);
        }
        check(mappingsOf(resultsFile) == 0, "and is freed with the last of its keepers");

        // A hit that is still held keeps a deleted summary, and with it the deleted file.
        file = zv_vorlexresfilebase.createResfile(resultsFile);
        summary = new zv_peptidesummary(file, fdrParameters());
        summary.createSummary();
        zv_protein hit = summary.getHit(1, 1);
        zv_peptide[] pointed = {null};
        summary.getPeptide(1, 1, pointed);
        summary.delete();
        file.delete();
        check(throwsWhenCalled(summary::getNumberOfHits), "a deleted summary throws");
        collectGarbage();
        check(hit.getAccessionStr().equals(accession) && hit.getPeptideIonsScore(1) > 0
                && pointed[0].getPeptideStr().equals(sequence),
            "but a hit or a match that is held still reads it");
        hit = null;
        pointed = null;
        for (int round = 0; round < 50 && mappingsOf(resultsFile) > 0; ++round) {
            collectGarbage();
            Thread.sleep(10);
        }
        check(mappingsOf(resultsFile) == 0, "both are freed once the hit is collected");
    }

    /// Objects made and filled while the test's freed objects lie unused, so that a freed object
    /// read by mistake reads their values, or crashes, rather than what it held.
    static List<zv_enzyme> overwriteFreedMemory() {
        List<zv_enzyme> others = new ArrayList<>();
        for (int n = 0; n < 2000; ++n) {
            others.add(new zv_enzyme());
            others.get(n).setTitle("another enzyme, long enough to fill a freed title " + n);
        }
        return others;
    }

    /// The text that `text` reads, or "deleted" if the object that it reads throws as deleted.
    static String textOrDeleted(Supplier<String> text) {
        try {
            return text.get();
        } catch (NullPointerException deleted) {
            return deleted.getMessage().equals("the object was deleted")
                ? "deleted"
                : "another NullPointerException: " + deleted.getMessage();
        }
    }

    /// The lists and optional children of the configuration model: what a member of their owner
    /// deletes, clears, drops or replaces throws as a deleted object does, also when the owner is
    /// Java's own; what the owner still holds reads on, and what an updated entry gave throws.
    static void childrenFreedByTheirOwner(String unimodFile, String resultsFile) {
        // A Unimod modification copied out of the file: its sites, cross-references and delta.
        zv_umod_configfile unimod = new zv_umod_configfile(unimodFile, null);
        zv_umod_modification phospho = new zv_umod_modification();
        phospho.copyFrom(unimod.getModificationByName("Phospho"));
        zv_umod_specificity threonine = phospho.getSpecificity(0);
        zv_umod_specificity serine = phospho.getSpecificityBySite("S");
        zv_umod_neutralloss loss = threonine.getNeutralLoss(1);
        zv_umod_xref xref = phospho.getXref(0);
        zv_umod_composition delta = phospho.getDelta();
        check(threonine.getSite().equals("T") && serine.getSite().equals("S")
                && loss.getCompositionString().equals("H(3) O(4) P")
                && xref.getText().equals("A review")
                && delta.getCompositionString().equals("H O(3) P"),
            "Phospho has sites T and S, a neutral loss, a cross-reference and a delta");
        check(phospho.deleteSpecificity(0), "the first site is deleted");
        phospho.clearXrefs();
        overwriteFreedMemory();
        check(textOrDeleted(threonine::getSite).equals("deleted")
                && textOrDeleted(loss::getCompositionString).equals("deleted"),
            "a deleted site, and its neutral loss, throw, not read \""
                + textOrDeleted(threonine::getSite) + "\"");
        check(serine.getSite().equals("S"), "a site that the modification still holds reads on");
        check(textOrDeleted(xref::getText).equals("deleted"),
            "a cleared cross-reference throws, not reads \"" + textOrDeleted(xref::getText) + "\"");
        zv_umod_composition otherDelta = new zv_umod_composition();
        otherDelta.setCompositionString("H(2) O");
        phospho.setDelta(otherDelta);
        check(delta.getCompositionString().equals("H(2) O"),
            "a delta set anew is read where the old one was");
        phospho.dropDelta();
        overwriteFreedMemory();
        check(textOrDeleted(delta::getCompositionString).equals("deleted"),
            "a dropped delta throws");
        zv_umod_specificity site = new zv_umod_specificity();
        site.setSite("Y");
        zv_umod_modification again = new zv_umod_modification();
        again.copyFrom(unimod.getModificationByName("Phospho"));
        zv_umod_specificity held = again.getSpecificity(0);
        zv_umod_neutralloss heldLoss = held.getNeutralLoss(1);
        zv_umod_specificity last = again.getSpecificity(2);
        check(heldLoss.getCompositionString().equals("H(3) O(4) P") && last.getSite().equals("Y"),
            "a copy of Phospho has its own sites");
        check(again.updateSpecificity(0, site), "a site is updated");
        overwriteFreedMemory();
        check(held.getSite().equals("Y")
                && textOrDeleted(heldLoss::getCompositionString).equals("deleted"),
            "an updated site reads its new values, and what it gave throws");
        again.defaultValues();
        overwriteFreedMemory();
        check(textOrDeleted(held::getSite).equals("deleted")
                && textOrDeleted(last::getSite).equals("deleted"),
            "and all throw once the modification is reset");
        zv_umod_modification entry = unimod.getModificationByName("Phospho");
        zv_umod_specificity entrySite = entry.getSpecificity(0);
        entry.copyFrom(unimod.getModificationByName("Phospho"));
        check(textOrDeleted(entrySite::getSite).equals("T"),
            "a copy over a modification from another Java object of it changes nothing, and its"
                + " site reads on, not \"" + textOrDeleted(entrySite::getSite) + "\"");

        // A crosslinking method's linkers, and a linker's own lists.
        zv_crosslinking_linkers linkers = new zv_crosslinking_linkers();
        for (String name : new String[] {"DSS", "BS3"}) {
            zv_crosslinking_linker linker = new zv_crosslinking_linker();
            linker.setModFileName(name);
            zv_crosslinking_monolink monoLink = new zv_crosslinking_monolink();
            monoLink.setValue(name + " hydrolysed");
            linker.appendMonoLink(monoLink);
            linkers.appendLinker(linker);
        }
        zv_crosslinking_method crosslinking = new zv_crosslinking_method();
        crosslinking.setLinkers(linkers);
        zv_crosslinking_linkers given = crosslinking.getLinkers();
        zv_crosslinking_linker dss = given.getLinkerByNumber(0);
        zv_crosslinking_linker bs3 = given.getLinkerByNumber(1);
        zv_crosslinking_monolink bs3MonoLink = bs3.getMonoLinkByNumber(0);
        check(given.deleteLinkerByNumber(0), "the first linker is deleted");
        overwriteFreedMemory();
        check(textOrDeleted(dss::getModFileName).equals("deleted")
                && bs3.getModFileName().equals("BS3")
                && bs3MonoLink.getValue().equals("BS3 hydrolysed"),
            "a deleted linker throws, and the other, with its mono link, reads on");
        crosslinking.dropLinkers();
        overwriteFreedMemory();
        check(textOrDeleted(bs3::getModFileName).equals("deleted")
                && textOrDeleted(bs3MonoLink::getValue).equals("deleted")
                && textOrDeleted(() -> "" + given.getNumberOfLinkers()).equals("deleted"),
            "dropped linkers throw, with what they gave");

        // A quantitation component's isotopes, and a method's optional children.
        zv_quant_component component = new zv_quant_component();
        for (String old : new String[] {"12C", "14N"}) {
            zv_quant_isotope isotope = new zv_quant_isotope();
            isotope.setOld(old);
            component.appendIsotope(isotope);
        }
        zv_quant_isotope carbon = component.getIsotope(0);
        zv_quant_isotope nitrogen = component.getIsotope(1);
        check(component.deleteIsotope(0), "the first isotope is deleted");
        overwriteFreedMemory();
        check(textOrDeleted(carbon::getOld).equals("deleted") && nitrogen.getOld().equals("14N"),
            "a deleted isotope throws, not reads \"" + textOrDeleted(carbon::getOld)
                + "\", and the other reads on");
        component.clearIsotopes();
        check(textOrDeleted(nitrogen::getOld).equals("deleted"),
            "and throws once they are cleared");
        zv_quant_method method = new zv_quant_method();
        zv_quant_quality quality = new zv_quant_quality();
        quality.setMinPrecursorCharge(3);
        method.setQuality(quality);
        zv_quant_protocol protocol = new zv_quant_protocol();
        protocol.setAverage(new zv_quant_average());
        method.setProtocol(protocol);
        zv_quant_quality givenQuality = method.getQuality();
        zv_quant_protocol givenProtocol = method.getProtocol();
        zv_quant_average average = givenProtocol.getAverage();
        check(givenQuality.getMinPrecursorCharge() == 3 && average != null,
            "the method has quality settings and an averaging protocol");
        method.setQuality(null);
        method.dropProtocol();
        overwriteFreedMemory();
        check(textOrDeleted(() -> "" + givenQuality.getMinPrecursorCharge()).equals("deleted")
                && textOrDeleted(() -> "" + givenProtocol.getAverage()).equals("deleted")
                && textOrDeleted(() -> "" + average.getNumPeptides()).equals("deleted"),
            "a quality setting set to null, and a dropped protocol, throw with what they gave");
        zv_quant_method withComponent = new zv_quant_method();
        withComponent.setQuality(quality);
        zv_quant_component heavy = new zv_quant_component();
        heavy.setName("heavy");
        withComponent.appendComponent(heavy);
        zv_quant_quality keptQuality = withComponent.getQuality();
        zv_quant_component givenHeavy = withComponent.getComponentByNumber(0);
        check(withComponent.deleteComponentByNumber(0), "the component is deleted");
        overwriteFreedMemory();
        check(textOrDeleted(givenHeavy::getName).equals("deleted")
                && textOrDeleted(() -> "" + keptQuality.getMinPrecursorCharge()).equals("3"),
            "a deleted component throws, and the method's quality settings read on, not \""
                + textOrDeleted(() -> "" + keptQuality.getMinPrecursorCharge()) + "\"");
        withComponent.copyFrom(withComponent);
        check(textOrDeleted(() -> "" + keptQuality.getMinPrecursorCharge()).equals("3"),
            "a copy of the method from itself keeps them");
        withComponent.defaultValues();
        overwriteFreedMemory();
        check(textOrDeleted(() -> "" + keptQuality.getMinPrecursorCharge()).equals("deleted"),
            "and a reset of the method frees them");

        // A protein's list of superset ids goes when a copy over the protein frees it; one that
        // the copy fills where it was reads on.
        zv_peptidesummary summary = summaryOf(resultsFile);
        zv_protein grouped = null;
        for (int hit = 1; grouped == null && hit <= summary.getNumberOfHits(); ++hit) {
            for (int id = 1; grouped == null && summary.getNextSubsetProtein(hit, id) != null;
                 ++id) {
                zv_protein subset = summary.getNextSubsetProtein(hit, id);
                if (subset.getSupersetProteinIds().size() > 0)
                    grouped = subset;
            }
        }
        check(grouped != null, "the summary has a protein grouped under another");
        zv_protein copy = new zv_protein(grouped);
        VectorPairIntLong supersets = copy.getSupersetProteinIds();
        int supersetCount = supersets.size();
        copy.copyFrom(copy);
        check(supersets.size() == supersetCount, "a copy from itself keeps the list");
        copy.assign(new zv_protein(grouped));
        check(supersets.size() == supersetCount, "and so does one from a protein that has one");
        copy.copyFrom(new zv_protein(1.0, "LONE", false, 0));
        overwriteFreedMemory();
        check(textOrDeleted(() -> "" + supersets.size()).equals("deleted")
                && copy.getSupersetProteinIds().size() == 0,
            "a protein copied over from one without superset ids frees its list, which throws, not"
                + " reads \"" + textOrDeleted(() -> "" + supersets.size()) + "\"");

        // A hit that a precursor quantitation gives goes when the summary frees it.
        zv_ms1quantitation quantitation = new zv_ms1quantitation(summary, new zv_quant_method());
        zv_peptide[] match = {null};
        zv_protein first = summary.getHit(1, 1);
        check(summary.getPeptide(first.getPeptideQuery(1), first.getPeptideP(1), match),
            "the first hit has a match");
        zv_quant_component light = new zv_quant_component();
        light.setName("light");
        quantitation.addMatchPeptide(first, match[0], light, "light");
        zv_protein quantified = quantitation.getHit(1);
        zv_protein ofMatch = quantitation.getMatch(1).getHit(1);
        String accession = first.getAccessionStr();
        check(quantitation.getNumHits() == 1 && quantified.getAccessionStr().equals(accession)
                && ofMatch.getAccessionStr().equals(accession),
            "the quantitation gives the hit of its match");
        summary.freeHit(first.getHitNumber());
        overwriteFreedMemory();
        check(textOrDeleted(quantified::getAccessionStr).equals("deleted")
                && textOrDeleted(ofMatch::getAccessionStr).equals("deleted"),
            "a hit given by a quantitation, or by its match, throws once the summary frees it");
        check(quantitation.getHit(1).getAccessionStr().equals(accession),
            "and the quantitation gives it again");
    }

    /// An entry that its file deletes or replaces, and what the entry gave, a site of a visibility
    /// whose list has moved, or a protein of a hit that the summary frees, throws as a deleted
    /// object does, rather than read freed memory; what the owner still holds reads on.
    static void ownerFreesWhatItGave(String enzymesFile, String modificationsFile,
                                     String instrumentsFile, String unimodFile, String resultsFile,
                                     String cacheFolder) {
        zv_enzymefile enzymes = new zv_enzymefile(enzymesFile);
        zv_enzyme trypsin = enzymes.getEnzymeByName("Trypsin");
        zv_enzyme lysC = enzymes.getEnzymeByNumber(1);
        check(trypsin.getTitle().equals("Trypsin") && lysC.getTitle().equals("LysC+AspN"),
            "the enzymes file has Trypsin and LysC+AspN");
        check(enzymes.deleteEnzymeByName("Trypsin"), "Trypsin is deleted");
        overwriteFreedMemory();
        check(textOrDeleted(trypsin::getTitle).equals("deleted"),
            "a deleted enzyme throws, not reads \"" + textOrDeleted(trypsin::getTitle) + "\"");
        check(lysC.getTitle().equals("LysC+AspN"), "an enzyme that the file still holds reads on");
        enzymes.copyFrom(null);
        enzymes.copyFrom(enzymes);
        check(lysC.getTitle().equals("LysC+AspN"), "and so it does after a copy from nothing or itself");
        // Each way of freeing them all, and each getter.
        String[] ways = {"clearEnzymes", "defaultValues", "copyFrom"};
        for (String way : ways) {
            zv_enzymefile file = new zv_enzymefile(enzymesFile);
            zv_enzyme[] given = {file.getEnzymeByNumber(0), file.getEnzymeByName("semiTrypsin")};
            switch (way) {
            case "clearEnzymes" -> file.clearEnzymes();
            case "defaultValues" -> file.defaultValues();
            default -> file.copyFrom(new zv_enzymefile(enzymesFile));
            }
            overwriteFreedMemory();
            for (zv_enzyme enzyme : given)
                check(textOrDeleted(enzyme::getTitle).equals("deleted"),
                    "an enzyme freed by " + way + " throws, not reads \""
                        + textOrDeleted(enzyme::getTitle) + "\"");
            check(way.equals("copyFrom") == (file.getNumberOfEnzymes() > 0)
                    && (file.getNumberOfEnzymes() == 0
                        || file.getEnzymeByName("semiTrypsin").getTitle().equals("semiTrypsin")),
                "the file reads its own entries after " + way);
        }

        // Reading a modifications file replaces its entries; deleting an instrument frees it.
        zv_modfile modifications = new zv_modfile(modificationsFile, null);
        zv_modification acetyl = modifications.getModificationByNumber(0);
        check(acetyl.getTitle().equals("Acetyl (Protein N-term)"), "the first modification is Acetyl");
        modifications.read_file();
        overwriteFreedMemory();
        check(textOrDeleted(acetyl::getTitle).equals("deleted"),
            "a modification from before a reading throws, not reads \""
                + textOrDeleted(acetyl::getTitle) + "\"");
        check(modifications.getModificationByNumber(0).getTitle().equals("Acetyl (Protein N-term)"),
            "and the one read anew reads");
        zv_modvector list = new zv_modvector();
        list.appendModification(modifications.getModificationByNumber(0));
        list.appendModification(modifications.getModificationByNumber(1));
        zv_modification listed = list.getModificationByNumber(1);
        String listedTitle = listed.getTitle();
        zv_modvector copied = new zv_modvector();
        copied.appendModification(listed);
        list.copyFrom(copied);
        check(textOrDeleted(listed::getTitle).equals("deleted")
                && list.getNumberOfModifications() == 1
                && list.getModificationByNumber(0).getTitle().equals(listedTitle),
            "a list of modifications copied over from a shorter one frees what lay past its end");
        zv_modification kept = list.getModificationByNumber(0);
        list.clearModifications();
        overwriteFreedMemory();
        check(textOrDeleted(kept::getTitle).equals("deleted"), "and clearing it frees the rest");
        zv_fragrulesfile instruments = new zv_fragrulesfile(instrumentsFile);
        zv_fragmentationrules trap = instruments.getInstrumentByName("ESI-TRAP");
        zv_fragmentationrules wide = instruments.getInstrumentByNumber(1);
        check(instruments.deleteInstrumentByNumber(0), "the first instrument is deleted");
        overwriteFreedMemory();
        check(textOrDeleted(trap::getTitle).equals("deleted") && wide.getTitle().equals("Wide window"),
            "a deleted instrument throws, and the other reads on");

        // A Unimod file: what a deleted modification gave goes with it, and an update replaces
        // what the updated one gave, which itself reads on; reading the file anew frees them all.
        zv_umod_configfile unimod = new zv_umod_configfile(unimodFile, null);
        zv_umod_modification phospho = unimod.getModificationByName("Phospho");
        zv_umod_specificity phosphoSite = phospho.getSpecificity(0);
        zv_umod_modification updated = unimod.getModificationByNumber(1);
        zv_umod_specificity secondSite = updated.getSpecificity(0);
        String secondTitle = updated.getTitle();
        String site = secondSite.getSite();
        zv_umod_element hydrogen = unimod.getElementByName("H");
        check(phospho.getNumberOfSpecificities() > 0 && updated.getNumberOfSpecificities() > 0
                && !site.isEmpty() && hydrogen != null,
            "the Unimod file has Phospho, another modification with sites, and hydrogen");
        check(unimod.deleteModificationByName("Phospho"), "Phospho is deleted");
        zv_umod_modification replacement = new zv_umod_modification();
        replacement.setTitle("Replaced");
        check(unimod.updateModificationByName(secondTitle, replacement), "the other is updated");
        overwriteFreedMemory();
        check(textOrDeleted(phospho::getTitle).equals("deleted")
                && textOrDeleted(phosphoSite::getSite).equals("deleted"),
            "a deleted modification and its site throw");
        check(textOrDeleted(secondSite::getSite).equals("deleted") && updated.getTitle().equals("Replaced"),
            "an updated modification reads its new values, and its old site throws");
        check(hydrogen.getTitle().equals("H"), "an element, in another list, reads on");
        unimod.read_file();
        check(textOrDeleted(hydrogen::getTitle).equals("deleted")
                && unimod.getElementByName("H").getTitle().equals("H"),
            "reading the file again frees its entries, and gives new ones");

        // A quantitation method frees the components that it deletes, and all when reset.
        zv_quant_method method = new zv_quant_method();
        for (String name : new String[] {"light", "heavy"}) {
            zv_quant_component component = new zv_quant_component();
            component.setName(name);
            method.appendComponent(component);
        }
        zv_quant_component light = method.getComponentByNumber(0);
        zv_quant_component heavy = method.getComponentByName("heavy");
        check(method.deleteComponentByName("light"), "the light component is deleted");
        overwriteFreedMemory();
        check(textOrDeleted(light::getName).equals("deleted") && heavy.getName().equals("heavy"),
            "a deleted component throws, and the other reads on");
        method.defaultValues();
        check(textOrDeleted(heavy::getName).equals("deleted"), "and throws once the method is reset");

        // The sites of a modification's visibility move when their list grows: those given before
        // throw, and one that stays where it was reads on, as does the spare site.
        zv_mod_visibility visibility = new zv_mod_visibility();
        zv_spec_visibility lysine = visibility.getSpecVisibility("K", true);
        zv_spec_visibility spare = visibility.getSpecVisibility("C", false);
        for (int n = 0; n < 50; ++n)
            visibility.getSpecVisibility("S" + n, true);
        overwriteFreedMemory();
        check(textOrDeleted(lysine::getSite).equals("deleted"),
            "a site from before its list grew throws, not reads \"" + textOrDeleted(lysine::getSite)
                + "\"");
        check(!textOrDeleted(spare::getSite).equals("deleted"), "the spare site reads on");
        zv_spec_visibility firstSite = visibility.getSpecVisibility(0);
        visibility.setNumberOfSpecs(visibility.getNumberOfSpecs());
        check(firstSite.getSite().equals("K"), "a site that has not moved reads on");
        visibility.setNumberOfSpecs(0);
        check(textOrDeleted(firstSite::getSite).equals("deleted"), "and throws once it is removed");

        // freeHit frees the proteins of a hit that came from the summary cache, whichever member
        // gave them; the first summary writes the cache and the second reads it.
        for (int run = 1; run <= 2; ++run) {
            zv_vorlexresults_params params = fdrParameters();
            params.setFlags2(params.getFlags2() | zv_peptidesummary.ZVPEPSUM_USE_CACHE);
            zv_vorlexresfilebase file = zv_vorlexresfilebase.createResfile(resultsFile, 0, "",
                zv_vorlexresfilebase.RESFILE_USE_CACHE, cacheFolder);
            zv_peptidesummary summary = new zv_peptidesummary(file, params);
            summary.createSummary();
            check(summary.getNumberOfHits() >= 2, "the summary has two hits at least");
            zv_protein first = summary.getHit(1, 1);
            String accession = first.getAccessionStr();
            zv_protein second = summary.getHit(2, 1);
            String secondAccession = second.getAccessionStr();
            zv_peptide[] match = {null};
            summary.getPeptide(first.getPeptideQuery(1), first.getPeptideP(1), match);
            zv_peptide copy = summary.getPeptide(first.getPeptideQuery(1), first.getPeptideP(1));
            List<zv_protein> ofFirst = new ArrayList<>(Arrays.asList(first,
                summary.getProtein(accession, first.getDB()), match[0].getProtein(1)));
            for (int position = 1; copy.getProtein(position) != null; ++position)
                ofFirst.add(copy.getProtein(position));
            for (int id = 1; summary.getNextFamilyProtein(1, id) != null; ++id)
                ofFirst.add(summary.getNextFamilyProtein(1, id));
            summary.freeHit(1);
            overwriteFreedMemory();
            for (int n = 0; n < ofFirst.size(); ++n) {
                zv_protein protein = ofFirst.get(n);
                if (protein == null)
                    continue;
                check(textOrDeleted(protein::getAccessionStr).equals("deleted"),
                    "run " + run + ": protein " + n + " of a freed hit throws, not reads \""
                        + textOrDeleted(protein::getAccessionStr) + "\"");
            }
            check(second.getAccessionStr().equals(secondAccession) && second.getNumPeptides() > 0,
                "run " + run + ": a protein of another hit reads on");
            check(summary.getHit(1, 1).getAccessionStr().equals(accession)
                    && summary.getHit(1, 1).getNumPeptides() > 0,
                "run " + run + ": and the freed hit reads again from the summary");
            check(match[0].getPeptideStr().equals(copy.getPeptideStr()), "as does its match");
        }
    }

    /// The Java heap in use once the collector has run, in kilobytes.
    static long heapAfterCollection() {
        System.gc();
        Runtime runtime = Runtime.getRuntime();
        return (runtime.totalMemory() - runtime.freeMemory()) / 1024;
    }

    /// What a summary notes of each protein that it gives, so that freeHit can forget it, goes
    /// once the collector has taken the protein, though the summary gives no more.
    static void notesOfCollectedProteinsGo(String resultsFile) throws InterruptedException {
        zv_vorlexresfilebase file = zv_vorlexresfilebase.createResfile(resultsFile);
        zv_peptidesummary summary = new zv_peptidesummary(file, fdrParameters());
        summary.createSummary();
        check(summary.getNumberOfHits() > 0, "the summary has hits");
        final int fetches = 500_000;
        final long allowedGrowth = 16 * 1024;
        int database = summary.getHit(1, 1).getDB();
        long before = heapAfterCollection();
        long databases = 0;
        for (int n = 0; n < fetches; ++n)
            databases += summary.getHit(1, 1).getDB();
        check(databases == (long) fetches * database, "each fetch gives the same protein");
        // The collector's thread lets them go soon after a collection; a loaded machine may
        // keep it waiting.
        long after = heapAfterCollection();
        for (int tries = 0; after > before + allowedGrowth && tries < 60; ++tries) {
            Thread.sleep(500);
            after = heapAfterCollection();
        }
        check(after <= before + allowedGrowth, "the notes of " + fetches
            + " collected proteins go, but the heap holds " + (after - before) + " kB more");
    }

    /// A loop that takes pointers from a summary as fast as it can and leaves their Java objects
    /// to the collector runs in a small heap: what the collector reports is freed as fast as the
    /// loop makes more, the notes that freeHit reads included.
    static void fastLoopRunsInASmallHeap(String resultsFile) {
        zv_vorlexresfilebase file = zv_vorlexresfilebase.createResfile(resultsFile);
        zv_peptidesummary summary = new zv_peptidesummary(file, fdrParameters());
        summary.createSummary();
        check(summary.getNumberOfHits() > 0 && file.getNumQueries() > 0, "the summary has hits");
        final int calls = 3_000_000;
        long queries = 0;
        for (int n = 0; n < calls; ++n)
            queries += summary.getResfile().getNumQueries();
        check(queries == (long) calls * file.getNumQueries(), "each call gives the results file");
        int database = summary.getHit(1, 1).getDB();
        long databases = 0;
        for (int n = 0; n < calls; ++n)
            databases += summary.getHit(1, 1).getDB();
        check(databases == (long) calls * database, "each call gives the same protein");
    }

    static long residentKilobytes() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:"))
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
        }
        throw new IOException("no VmRSS in /proc/self/status");
    }

    /// A million rounds of creating, calling with outputs and freeing leave memory flat. The Java
    /// heap has a fixed size and is touched in full at start (CMakeLists.txt), so what grows is
    /// the native heap. One lost allocation a round, 32 bytes at the least, grows it by 3200 kB
    /// every 100000 rounds; what the collector and the compiler take now and then grows it in a
    /// few of those stretches only, so the test looks at the middle one of the growths.
    static void noLeakOverAMillionCalls(String resultsFile) throws IOException {
        zv_vorlexresfilebase file = zv_vorlexresfilebase.createResfile(resultsFile);
        zv_peptidesummary summary = new zv_peptidesummary(file, fdrParameters());
        summary.createSummary();
        int[] task = {0}, percent = {0}, hit = {0}, query = {0};
        String[] accession = {""}, text = {""};
        byte[] bytes = "some bytes to compress".getBytes(java.nio.charset.StandardCharsets.UTF_8);
        byte[] zipped = new byte[64];
        zv_peptide[] pointed = {null};
        zv_http_client_session session = new zv_http_client_session();
        List<Long> growths = new ArrayList<>();
        long resident = 0;
        for (int round = 1; round <= 1_000_000; ++round) {
            zv_vorlexresults_params params = new zv_vorlexresults_params(round);
            params.setTargetFDR(0.05);
            params.delete();
            zv_protein protein = summary.getHit(1, 1);
            protein.getAccessionStr();
            zv_peptide match = summary.getPeptide(protein.getPeptideQuery(1), 1);
            match.getPeptideStr();
            match.delete();
            file.getKeepAlive(task, percent, accession, hit, query, text);
            VectorString keys = new VectorString();
            vectord values = new vectord();
            file.getMassesKeyValues(keys, values);
            keys.delete();
            values.delete();
            // The byte, pointer and handed-argument typemaps.
            zv_zip zip = new zv_zip(false, bytes);
            zip.getZipped(zipped);
            zip.delete();
            summary.getPeptide(1, 1, pointed);
            zv_http_client_search search = new zv_http_client_search(session, "task");
            search.delete();
            // The first rounds warm up the compiler and the allocator's arenas.
            if (round % 100_000 != 0 || round < 300_000)
                continue;
            collectGarbage();
            long now = residentKilobytes();
            if (round > 300_000)
                growths.add(now - resident);
            resident = now;
        }
        check(summary.getHit(1, 1).getNumPeptides() > 0, "the summary still works");
        System.out.println("Resident memory grew by " + growths + " kB in each 100000 rounds");
        List<Long> sorted = new ArrayList<>(growths);
        Collections.sort(sorted);
        long middle = sorted.get(sorted.size() / 2);
        // Ten bytes lost a round would be 1000 kB.
        check(middle < 1_000, "memory stays flat, but it grew by " + middle + " kB a stretch");
    }

    public static void main(String[] args) throws IOException, InterruptedException {
        switch (args[0]) {
        case "summary_answers" -> summaryAnswers(args[1], args[2]);
        case "edit_configuration" -> editConfiguration(args[1]);
        case "mass_with_output_arguments" -> massWithOutputArguments();
        case "buffers_and_pointer_outputs" -> buffersAndPointerOutputs(args[1], args[2]);
        case "precursor_marks_and_fits" -> precursorMarksAndFits();
        case "exception_reaches_java" -> {
            exceptionReachesJava(args[1], args[2]);
            exceptionTextCrossesWhole(args[3], args[4]);
        }
        case "text_crosses_whole" -> textCrossesWhole(args[1], args[2], args[3], args[4]);
        case "collected_object_still_used" -> {
            collectedObjectStillUsed(args[1]);
            argumentsKeptByTheirUsers(args[1]);
            databaseSummaryOutlivesItsFile(args[2], args[1]);
        }
        case "no_leak_over_a_million_calls" -> noLeakOverAMillionCalls(args[1]);
        case "pointed_into_while_used" -> pointedIntoWhileUsed(args[1]);
        case "values_keep_nothing" -> valuesKeepNothing();
        case "copies_handed_over_are_freed" -> copiesHandedOverAreFreed();
        case "list_of_pointers_keeps_its_targets" -> listOfPointersKeepsItsTargets();
        case "body_outlives_its_handle" -> bodyOutlivesItsHandle();
        case "columns_within_the_matrix" -> columnsWithinTheMatrix();
        case "elements_outlive_their_places" -> elementsOutliveTheirPlaces();
        case "delete_waits_for_keepers" -> deleteWaitsForKeepers(args[1]);
        case "fast_loop_runs_in_a_small_heap" -> fastLoopRunsInASmallHeap(args[1]);
        case "notes_of_collected_proteins_go" -> notesOfCollectedProteinsGo(args[1]);
        case "children_freed_by_their_owner" -> childrenFreedByTheirOwner(args[1], args[2]);
        case "owner_frees_what_it_gave" ->
            ownerFreesWhatItGave(args[1], args[2], args[3], args[4], args[5], args[6]);
        default -> check(false, "a known case, not " + args[0]);
        }
        System.out.println("Passed: " + args[0]);
    }
}
