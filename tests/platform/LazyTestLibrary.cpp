// SPDX-License-Identifier: LicenseRef-Quor
// The library the lazy-library tests open on first use: a function whose result shows
// which argument went where.

extern "C" __attribute__((visibility("default"))) int quor_lazy_test_digits(int tens, int ones)
{
    return tens * 10 + ones;
}
