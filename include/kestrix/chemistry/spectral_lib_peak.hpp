#pragma once

namespace zentavo {

/// One peak of a reference spectrum in a spectral library.
class zv_spectral_lib_peak {
public:
    /// Stands for no peak.
    zv_spectral_lib_peak() = default;
    explicit zv_spectral_lib_peak(double mz) : valid_(true), mz_(mz) {}

    bool isValid() const { return valid_; }

    /// The ion's mass divided by its charge.
    double getMz() const { return mz_; }

private:
    bool valid_ = false;
    double mz_ = 0;
};

} // namespace zentavo
