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
import java.nio.charset.StandardCharsets;
import zentavo.kestrix.*;

public class Summarise {
    static final double kTargetFdr = 0.01;

    /// Buffered like C's stdout into a file or pipe: System.out would write every line at once.
    /// UTF-8, as summarise prints, whatever the locale.
    static final PrintStream out = new PrintStream(
        new BufferedOutputStream(new FileOutputStream(FileDescriptor.out), 1 << 16), false,
        StandardCharsets.UTF_8);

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

    static final double[] kPowersOfTen = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
        1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

    /// The integer nearest to an exact value `scaled + residual`, where `scaled` is the value
    /// rounded to a double and only the sign of `residual` counts; halfway goes to even, as
    /// printf goes. Null for a value too large to be held in a long exactly.
    static Long nearest(double scaled, double residual) {
        if (!(Math.abs(scaled) < 0x1p52))
            return null;
        // A double this small holds every half-integer, so one that is not halfway lies at least
        // a unit in the last place from halfway, and the residual, below half a unit, does not
        // carry it across.
        double below = Math.floor(scaled);
        if (scaled - below == 0.5 && residual != 0)
            return (long) (residual > 0 ? below + 1 : below);
        return (long) Math.rint(scaled);
    }

    /// `digits` with a decimal point before its last `decimals` digits.
    static String withPoint(long digits, int decimals) {
        String text = Long.toString(Math.abs(digits));
        if (decimals > 0) {
            if (text.length() <= decimals)
                text = "0".repeat(decimals + 1 - text.length()) + text;
            int point = text.length() - decimals;
            text = text.substring(0, point) + "." + text.substring(point);
        }
        return digits < 0 ? "-" + text : text;
    }

    /// printf's %.Nf.
    static String fixed(double value, int decimals) {
        double power = kPowersOfTen[decimals];
        double scaled = value * power;
        // fma gives the rounding error of the product exactly.
        Long digits = nearest(scaled, Math.fma(value, power, -scaled));
        if (digits != null)
            return withPoint(digits, decimals);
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
        double magnitude = Math.abs(value);
        int exponent = (int) Math.floor(Math.log10(magnitude));
        int shift = 1 - exponent;
        if (Double.isFinite(magnitude) && Math.abs(shift) < kPowersOfTen.length) {
            double power = kPowersOfTen[Math.abs(shift)];
            double scaled = shift >= 0 ? magnitude * power : magnitude / power;
            // The rounding error of the product, or one with the sign of the quotient's.
            double residual = shift >= 0 ? Math.fma(magnitude, power, -scaled)
                                         : Math.fma(-scaled, power, magnitude);
            Long digits = scaled >= 10 && scaled < 100 ? nearest(scaled, residual) : null;
            if (digits != null) {
                long twoDigits = digits;
                if (twoDigits == 100) {
                    twoDigits = 10;
                    ++exponent;
                }
                return (value < 0 ? "-" : "") + twoDigits / 10 + "." + twoDigits % 10
                    + (exponent < 0 ? "e-" : "e+") + (Math.abs(exponent) < 10 ? "0" : "")
                    + Math.abs(exponent);
            }
        }
        BigDecimal rounded = new BigDecimal(value).round(new MathContext(2, RoundingMode.HALF_EVEN));
        exponent = rounded.precision() - rounded.scale() - 1;
        String mantissa = rounded.movePointLeft(exponent).setScale(1).toPlainString();
        return String.format("%se%s%02d", mantissa, exponent < 0 ? "-" : "+", Math.abs(exponent));
    }

    /// printf's %Ns and %Nd: `text` right-justified in `width` characters.
    static StringBuilder right(StringBuilder line, Object text, int width) {
        String value = String.valueOf(text);
        for (int n = value.length(); n < width; ++n)
            line.append(' ');
        return line.append(value);
    }

    /// printf's %-Ns.
    static StringBuilder left(StringBuilder line, String text, int width) {
        line.append(text);
        for (int n = text.length(); n < width; ++n)
            line.append(' ');
        return line;
    }

    static final String kIndent = "        ";
    static final String kPeptideHeading = String.format("%8s%6s %10s %6s %9s %7s  %s%n", "",
        "Query", "Mass", "Score", "Expect", "Spectra", "Peptide");

    static void printPeptides(zv_peptidesummary summary, zv_protein protein) {
        boolean significantOnly = true;
        int distinctBy = zv_protein.DPF_SEQUENCE | zv_protein.DPF_MODS;
        out.print(kPeptideHeading);
        int count = protein.getNumDistinctPeptides(significantOnly, distinctBy);
        StringBuilder line = new StringBuilder(128);
        for (int n = 1; n <= count; ++n) {
            zv_peptide best = protein.getDistinctPeptide(n, 1, significantOnly, distinctBy);
            int query = best.getQuery();
            String mods = summary.getReadableVarMods(query, best.getRank());
            line.setLength(0);
            right(line.append(kIndent), query, 6).append(' ');
            right(line, fixed(best.getMrCalc(), 4), 10).append(' ');
            right(line, fixed(best.getIonsScore(), 1), 6).append(' ');
            right(line, exponential(best.getExpectationValue()), 9).append(' ');
            right(line, protein.getNumDistinctPeptideRepeats(n, significantOnly, distinctBy), 7);
            line.append("  ").append(best.getPeptideStr());
            if (!mods.isEmpty())
                line.append(" + ").append(mods);
            out.print(line.append('\n'));
        }
    }

    static void printProtein(zv_peptidesummary summary, zv_protein protein, String label) {
        String accession = protein.getAccessionStr();
        int db = protein.getDB();
        StringBuilder lines = new StringBuilder(256).append('\n');
        left(lines, label, 7).append(' ').append(accession).append("  ")
            .append(summary.getProteinDescription(accession, db)).append('\n');
        lines.append(kIndent).append("score ").append(fixed(protein.getScore(), 0)).append(", ")
            .append(fixed(summary.getProteinMass(accession, db) / 1000, 1)).append(" kDa\n");
        out.print(lines);
        for (int n = 1;; ++n) {
            zv_protein same = summary.getNextSimilarProteinOf(accession, db, n);
            if (same == null)
                break;
            out.print(kIndent + "same peptides as " + same.getAccessionStr() + "\n");
        }
        for (int n = 1;; ++n) {
            zv_protein part = summary.getNextSubsetProteinOf(accession, db, n);
            if (part == null)
                break;
            out.print(kIndent + "includes all peptides of " + part.getAccessionStr() + "\n");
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
        // A results database that cannot be read is only a warning, and then has no queries.
        if (!file.isValid() || file.getNumQueries() <= 0) {
            reportProblems(file);
            System.err.println(args[0] + ": no queries to summarise");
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
