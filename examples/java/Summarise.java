// Prints the proteins that a search found, at a false discovery rate of 1%: the Java twin of
// examples/summarise.cpp, with the same output.
//
// Usage: java -cp kestrix.jar:. -Djava.library.path=LIBDIR Summarise RESULTS-FILE

import java.io.BufferedOutputStream;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.math.BigDecimal;
import java.math.MathContext;
import java.math.RoundingMode;
import zentavo.kestrix.*;

public class Summarise {
    static final double kTargetFdr = 0.01;

    /// Buffered like C's stdout into a file or pipe: System.out would write every line at once.
    static final PrintStream out = new PrintStream(
        new BufferedOutputStream(new FileOutputStream(FileDescriptor.out), 1 << 16), false);

    static void row(String label, String value) {
        if (!value.isEmpty())
            out.printf("%-15s %s%n", label, value);
    }

    static boolean reportProblems(zv_vorlexresfilebase file) {
        for (int entry = 1; entry <= file.getNumberOfErrors(); ++entry)
            System.err.println(file.getErrorString(entry));
        return file.isValid();
    }

    static void printSearch(zv_vorlexresfilebase file) {
        zv_searchparams search = file.params();
        row("Search", search.getCOM());
        row("Spectra", file.getNumQueries() + " from " + search.getFILENAME());
        for (int db = 1; db <= search.getNumberOfDatabases(); ++db)
            row("Database", search.getDB(db) + ", " + file.getNumSeqs(db) + " entries");
        row("Enzyme", search.getCLE());
        row("Fixed mods", search.getMODS());
        row("Variable mods", search.getIT_MODS());
    }

    // Java's formatter rounds the decimal text of a double, C's printf its exact binary value; these
    // round as printf does, so that both programs print the same digits.

    /// printf's %.Nf.
    static String fixed(double value, int decimals) {
        return new BigDecimal(value).setScale(decimals, RoundingMode.HALF_EVEN).toPlainString();
    }

    /// printf's %.Ng.
    static String g(double value, int digits) {
        if (value == 0)
            return "0";
        BigDecimal rounded = new BigDecimal(value)
            .round(new MathContext(digits, RoundingMode.HALF_EVEN));
        int exponent = rounded.precision() - rounded.scale() - 1;
        if (exponent < -4 || exponent >= digits) {
            String mantissa = rounded.movePointLeft(exponent).stripTrailingZeros().toPlainString();
            return String.format("%se%s%02d", mantissa, exponent < 0 ? "-" : "+", Math.abs(exponent));
        }
        return rounded.stripTrailingZeros().toPlainString();
    }

    static void printThreshold(zv_peptidesummary summary) {
        double level = summary.getProbabilityThreshold();
        int targets = summary.getNumHitsAboveHomology(1 / level);
        if (summary.getResfile().params().getDECOY() != 1) {
            out.printf("%nNo decoys were searched, so the false discovery rate is unknown.%n"
                + "Threshold       p < %s: %d matches%n", g(level, 3), targets);
            return;
        }
        int decoys = summary.getNumDecoyHitsAboveHomology(1 / level);
        out.printf("%nThreshold       p < %s, chosen for a false discovery rate of %s%%%n",
            g(level, 3), g(100 * kTargetFdr, 6));
        out.printf("Matches above   %d target, %d decoy (%s%%)%n", targets, decoys,
            fixed(targets > 0 ? 100.0 * decoys / targets : 0.0, 2));
    }

    /// printf's %.1e.
    static String exponential(double value) {
        if (value == 0)
            return "0.0e+00";
        BigDecimal rounded = new BigDecimal(value).round(new MathContext(2, RoundingMode.HALF_EVEN));
        int exponent = rounded.precision() - rounded.scale() - 1;
        String mantissa = rounded.movePointLeft(exponent).setScale(1).toPlainString();
        return String.format("%se%s%02d", mantissa, exponent < 0 ? "-" : "+", Math.abs(exponent));
    }

    static void printPeptides(zv_peptidesummary summary, zv_protein protein) {
        boolean significantOnly = true;
        int distinctBy = zv_protein.DPF_SEQUENCE | zv_protein.DPF_MODS;
        out.printf("%8s%6s %10s %6s %9s %7s  %s%n", "", "Query", "Mass", "Score", "Expect",
            "Spectra", "Peptide");
        int count = protein.getNumDistinctPeptides(significantOnly, distinctBy);
        for (int n = 1; n <= count; ++n) {
            zv_peptide best = protein.getDistinctPeptide(n, 1, significantOnly, distinctBy);
            String mods = summary.getReadableVarMods(best.getQuery(), best.getRank());
            out.printf("%8s%6d %10s %6s %9s %7d  %s%s%s%n", "", best.getQuery(),
                fixed(best.getMrCalc(), 4), fixed(best.getIonsScore(), 1),
                exponential(best.getExpectationValue()),
                protein.getNumDistinctPeptideRepeats(n, significantOnly, distinctBy),
                best.getPeptideStr(), mods.isEmpty() ? "" : " + ", mods);
        }
    }

    static void printProtein(zv_peptidesummary summary, zv_protein protein, String label) {
        String accession = protein.getAccessionStr();
        int db = protein.getDB();
        out.printf("%n%-7s %s  %s%n", label, accession,
            summary.getProteinDescription(accession, db));
        out.printf("%8sscore %s, %s kDa%n", "", fixed(protein.getScore(), 0),
            fixed(summary.getProteinMass(accession, db) / 1000, 1));
        for (int n = 1;; ++n) {
            zv_protein same = summary.getNextSimilarProteinOf(accession, db, n);
            if (same == null)
                break;
            out.printf("%8ssame peptides as %s%n", "", same.getAccessionStr());
        }
        for (int n = 1;; ++n) {
            zv_protein part = summary.getNextSubsetProteinOf(accession, db, n);
            if (part == null)
                break;
            out.printf("%8sincludes all peptides of %s%n", "", part.getAccessionStr());
        }
        printPeptides(summary, protein);
    }

    static void printHits(zv_peptidesummary summary) {
        out.printf("Protein hits    %d, with %d proteins in their families%n",
            summary.getNumberOfHits(), summary.getNumberOfFamilyMembers());
        for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
            boolean isFamily = summary.getNextFamilyProtein(hit, 1) != null;
            for (int member = 1;; ++member) {
                zv_protein protein = summary.getHit(hit, member);
                if (protein == null)
                    break;
                printProtein(summary, protein, hit + (isFamily ? "." + member : ""));
            }
        }
    }

    static zv_vorlexresults_params summaryParameters() {
        zv_vorlexresults_params params = new zv_vorlexresults_params(
            zv_vorlexresults.ZVRES_CLUSTER_PROTEINS | zv_vorlexresults.ZVRES_SHOW_SUBSETS
            | zv_vorlexresults.ZVRES_MUDPIT_PROTEIN_SCORE
            | zv_vorlexresults.ZVRES_MAXHITS_OVERRIDES_MINPROB);
        params.setFlags2(zv_peptidesummary.ZVPEPSUM_USE_HOMOLOGY_THRESH
            | zv_peptidesummary.ZVPEPSUM_DEFERRED_CREATE);
        params.setTargetFDR(kTargetFdr);
        params.setTargetFDRType(zv_vorlexresults.DS_COUNT_PSM);
        return params;
    }

    public static void main(String[] args) {
        if (args.length != 1) {
            System.err.println("Usage: Summarise RESULTS-FILE");
            System.exit(1);
        }
        zv_vorlexresfilebase file = zv_vorlexresfilebase.createResfile(args[0]);
        if (!file.isValid()) {
            reportProblems(file);
            System.exit(1);
        }
        printSearch(file);

        zv_peptidesummary summary = new zv_peptidesummary(file, summaryParameters());
        summary.createSummary();
        if (file.isValid()) {
            printThreshold(summary);
            printHits(summary);
        }
        out.flush();
        System.exit(reportProblems(file) ? 0 : 1);
    }
}
