#pragma once

#include <deque>
#include <string>
#include <vector>

namespace zentavo {

/// The statistics that turn peptide ratios into protein ratios: means, medians and their spreads,
/// p-values, the normality test, outlier tests and critical values of common distributions.
///
/// Static functions only, without state; any thread may call them. Samples are read, never
/// changed; a function that needs a sorted sample says so and does not sort. Output pointers may
/// be null, and are then not written.
///
/// Where a function takes weights `w`, the weight of value i is w[i] if there is one and it is
/// above 0, and 1 otherwise. S1 is the sum of the weights of the values used, S2 the sum of their
/// squares.
///
/// Levels: a table holds a few significance levels α; a look-up takes the smallest listed level
/// that is not below the α asked for, the largest level for an α above all, and the smallest for
/// one below all. Student's t has 0.1, 0.05, 0.025, 0.01, 0.005 and 0.001; chi-square 0.1, 0.05,
/// 0.025, 0.01 and 0.001; F 0.1, 0.05 and 0.01; Dixon and Grubbs 0.3, 0.2, 0.1, 0.05, 0.02, 0.01
/// and 0.005.
class zv_quant_stats {
public:
    zv_quant_stats() = delete;

    // Each of these is 0 for an empty sample.
    static double sum(const std::vector<double>& values);
    static double sumsq(const std::vector<double>& values);
    static double arithmeticMean(const std::vector<double>& values);

    /// The sample standard deviation about `mean` (dividing by n − 1); 0 for fewer than 2 values.
    static double arithmeticStandardDeviation(const std::vector<double>& values, double mean);
    /// sd / √n; 0 when n < 2.
    static double arithmeticStandardErrorOfMean(double sd, unsigned int n);
    /// c(n) · sd / √n, with c from `medianStandardErrorCorrection`; 0 when n < 2.
    static double arithmeticStandardErrorOfMedian(double sd, unsigned int n);
    /// How much more the median of n normal values spreads than their mean: a table up to 12,
    /// an approximation up to 100, and √(π/2) beyond.
    static double medianStandardErrorCorrection(unsigned int n);

    /// The median of values in ascending order: the middle one, or the mean of the middle two.
    /// 0 for none.
    static double sortedMedian(const std::vector<double>& values);
    static double sortedMedian(const std::deque<double>& values);
    /// The same for values in any order, without sorting a copy fully.
    static double unsortedMedian(const std::vector<double>& values);

    /// exp of the mean natural logarithm: 1 for no values, 0 if any value is 0 or below.
    static double geometricMean(const std::vector<double>& values);
    /// exp of the standard deviation of the logarithms about ln `geometricMean`, so 1 for fewer
    /// than 2 values; 0 if the mean or any value is 0 or below.
    static double geometricStandardDeviation(const std::vector<double>& values,
                                             double geometricMean);

    /// Σ w·x / S1; 0 for no values.
    static double weightedArithmeticMean(const std::vector<double>& values,
                                         const std::vector<double>& weights);
    /// `arithmeticStandardDeviation` · √S2 / S1; 0 for fewer than 2 values.
    static double weightedArithmeticStandardDeviation(const std::vector<double>& values,
                                                      const std::vector<double>& weights,
                                                      double mean);
    /// √S1 · sd · S2 / S1², over the first n weights; 0 when n < 2.
    static double weightedArithmeticStandardError(const std::vector<double>& weights, double sd,
                                                  unsigned int n);
    /// exp(Σ w·ln x / S1): 1 for no values, 0 if any value is 0 or below.
    static double weightedGeometricMean(const std::vector<double>& values,
                                        const std::vector<double>& weights);
    /// exp(standard deviation of the logarithms · √S2 / S1): 1 for fewer than 2 values, 0 if the
    /// mean or any value is 0 or below.
    static double weightedGeometricStandardDeviation(const std::vector<double>& values,
                                                     const std::vector<double>& weights,
                                                     double geometricMean);

    /// Natural logarithms; a value of 0 or below gives -1e99.
    static std::vector<double> logTransform(const std::vector<double>& values);
    static std::vector<double> expTransform(const std::vector<double>& values);
    /// Each value less `mean`.
    static std::vector<double> meanCentre(const std::vector<double>& values, double mean);

    /// n over k, rounded to a whole number; 1 when n < k.
    static double binomialCoefficient(unsigned int n, unsigned int k);
    /// The Poisson probability of k events at the rate `lambda`; 0 when `lambda` is 0 or below.
    static double poissonDensity(double lambda, unsigned int k);

    /// Two-sided p-values of the hypothesis that a sample of n normal values, with this mean (or
    /// median) and standard deviation, comes from a distribution centred on `reference`, by
    /// Student's t with n − 1 degrees of freedom. 0, not 1, when the centre equals the reference,
    /// n < 2 or sd ≤ 0.
    static double calculateNormalMeanPvalue(double reference, double mean, double sd,
                                            unsigned int n);
    static double calculateNormalMedianPvalue(double reference, double median, double sd,
                                              unsigned int n);
    /// With S1 and S2 over the first n weights; 0 also when either is 0 or below.
    static double calculateNormalWeightedPvalue(double reference, double mean,
                                                const std::vector<double>& weights, double sd,
                                                unsigned int n);

    /// The upper critical value t(α; df), three decimals; 101 or more degrees of freedom read
    /// the normal distribution's.
    static double studentsCriticalValue(unsigned int df, double alpha);
    /// The chi-square value below which (lower) or above which (upper) the probability is α,
    /// three decimals; degrees of freedom above 100 read the row for 100.
    static double chisqLowerCriticalValue(unsigned int df, double alpha);
    static double chisqUpperCriticalValue(unsigned int df, double alpha);
    /// The upper critical value of F with `df1` degrees of freedom in the numerator (up to 20)
    /// and `df2` in the denominator (up to 100), three decimals.
    static double snedecorsCriticalValue(unsigned int df1, unsigned int df2, double alpha);
    /// The z at which the area of the standard normal density from 0 is p − 0.5, from the table
    /// of z = 0.00 to 4.09 by linear interpolation, three decimals. p is taken as 0.5 below 0.5
    /// and as 1 above 1; 4.09 when the table ends first.
    static double normalCriticalValue(double p);
    /// The area of the standard normal density from 0 to |z|, interpolated in that table and
    /// rounded to six decimals; 0.5 beyond 4.09.
    static double normalCumulativeProbability(double z);

    /// The Shapiro-Wilk test of the values in ascending order. False, with the outputs untouched,
    /// for fewer than 3 values or none that differ; false, with 0 in both, if the test fails.
    static bool testShapiroWilkW(const std::vector<double>& values, double* W, double* pValue);

    /// Dixon's test for one outlier among n values (4 to 100) from the two lowest and the two
    /// highest: 1 for a high outlier, -1 for a low one, 0 for none. Where the three highest (or
    /// lowest) values are equal, that side's ratio counts as 0.
    static int testDixonsN9(unsigned int n, double lowest, double secondLowest,
                            double secondHighest, double highest, double alpha);
    /// Grubbs' test for one outlier among n values (3 to 100): 1, -1 or 0 as Dixon's. 0 also when
    /// sd ≤ 0.
    static int testGrubbsN2(unsigned int n, double lowest, double mean, double highest, double sd,
                            double alpha);
    /// Rosner's generalised extreme studentised deviate test for up to `maxOutliers` (at most 10)
    /// outliers among 25 or more values in ascending order. It tests at half the level α. A
    /// negative α counts as 0.002 and one above 0.2 as 0.2.
    static void testRosners(const std::vector<double>& values, unsigned int maxOutliers,
                            double alpha, unsigned int* numLow, unsigned int* numHigh);

    /// How many of the lowest and of the highest of the values, in ascending order, are outliers
    /// by `method`: "none" (or empty), "dixons" (repeated while 4 values remain), "grubbs" (one
    /// outlier at most), "rosners" (26 values or more) or "auto" (Rosner's above 25 values,
    /// Dixon's otherwise). Names are matched exactly; another name finds none.
    static void detectOutliers(const std::vector<double>& values, const std::string& method,
                               double alpha, unsigned int* numLow, unsigned int* numHigh);
    /// At α = 0.05.
    static void detectOutliers(const std::vector<double>& values, const std::string& method,
                               unsigned int* numLow, unsigned int* numHigh);
};

} // namespace zentavo
