#pragma once

#include <cstddef>
#include <deque>
#include <utility>

namespace zentavo {

/// The Shapiro-Wilk test of whether a sample comes from a normal distribution (Royston's
/// algorithm AS R94). W is near 1 for a normal sample; a small p-value speaks against normality.
///
/// The values must be in ascending order. A test takes three counts: `n`, the size of the sample;
/// `n1`, how many of its smallest values are held (less than `n` only if the largest are censored,
/// that is, known to exist but not measured); and `n2`, the number of coefficients, `n / 2`.
class zv_shapiro_wilk {
public:
    /// Pairs of a position, which is the caller's own business, and a value.
    using Sample = std::deque<std::pair<std::size_t, double>>;

    /// An empty sample; W, the p-value and the fault code are 0.
    zv_shapiro_wilk() = default;

    /// Tests `sample` at once, without keeping it.
    zv_shapiro_wilk(Sample sample, int n, int n1, int n2);

    /// Changing the sample sets W, the p-value and the fault code to 0.
    void appendSampleValue(double value);
    void clearSampleValues();

    /// Tests the appended values.
    void calculate(int n, int n1, int n2);

    /// The statistic W.
    double getResult() const { return w_; }
    double getPValue() const { return pValue_; }

    /// The fault code of the last test. With any but 0 and 2, W and the p-value are 1.
    ///
    /// 0: none. 1: fewer than 3 values, or fewer than `n1`. 2: more than 5000 values, so the
    /// p-value is extrapolated. 3: `n2` below `n / 2`. 4: `n1` above `n`, or censoring with `n`
    /// below 20. 5: more than 80% censored. 6: all values equal. 7: values out of order.
    /// 8: `n2` above `n`.
    double getErrorCode() const { return fault_; }

    /// The test itself. `a` receives the coefficients; with `init` it holds them already, from a
    /// run with the same `n` and `n2`. `pw` is the p-value and `ifault` the fault code.
    static void swilk(bool init, Sample x, int n, int n1, int n2, std::deque<double>& a, double& w,
                      double& pw, int& ifault);

private:
    void forgetResult();

    double w_ = 0;
    double pValue_ = 0;
    int fault_ = 0;
    std::deque<double> coefficients_;
    Sample sample_;
};

} // namespace zentavo
