// SPDX-License-Identifier: LicenseRef-Quor
#include "core/RigidFit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quor::core {
namespace {

using Matrix4 = std::array<std::array<double, 4>, 4>;
using Row3 = std::array<double, 3>;

// Finds the turn and shift that best carry one point list onto another. `fitRigidTransform`
// centres both lists, sums the products of their coordinates into a 3x3 table and folds that into
// a symmetric 4x4 matrix. `largestEigenvector` diagonalises this matrix with repeated Jacobi
// rotations, and the winning eigenvector is the quaternion of the wanted turn. The shift follows
// from the centroids once the turn is known, and a last pass over the pairs measures what distance
// is left. The work is done in doubles and narrowed to float in the result.
Row3 widen(Float3 p) { return {p.x, p.y, p.z}; }

// One Jacobi rotation in the (k, l) plane, applied to A's columns, then its rows, then V's columns.
void rotate(Matrix4& a, Matrix4& v, std::size_t k, std::size_t l)
{
    // Divides by a[k][l], so the caller must skip entries that are zero. With a[k][k] = a[l][l] =
    // 2 and a[k][l] = 1, theta is 0, t is 1 and c = s = 0.7071; the diagonal becomes 1 and 3 and
    // the off-diagonal entry 0.
    const double theta = (a[l][l] - a[k][k]) / (2.0 * a[k][l]);
    const double sign = theta >= 0.0 ? 1.0 : -1.0;
    // The smaller of the two possible tangents, at most 1 in size, so the turn stays within 45
    // degrees. A huge theta drives t to 0 and the step fades to no change.
    const double t = sign / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
    const double c = 1.0 / std::sqrt(t * t + 1.0);
    const double s = t * c;
    for (std::size_t m = 0; m < 4; ++m) {
        const double mk = a[m][k];
        const double ml = a[m][l];
        a[m][k] = c * mk - s * ml;
        a[m][l] = s * mk + c * ml;
    }
    // Works on the columns already changed above; both passes together keep the matrix symmetric.
    for (std::size_t m = 0; m < 4; ++m) {
        const double km = a[k][m];
        const double lm = a[l][m];
        a[k][m] = c * km - s * lm;
        a[l][m] = s * km + c * lm;
    }
    // V gathers the product of all rotations, so its column j stays paired with the diagonal entry
    // a[j][j].
    for (std::size_t m = 0; m < 4; ++m) {
        const double mk = v[m][k];
        const double ml = v[m][l];
        v[m][k] = c * mk - s * ml;
        v[m][l] = s * mk + c * ml;
    }
}

double offDiagonal(const Matrix4& a)
{
    // Reads the upper triangle alone, which is enough for a symmetric matrix.
    return std::sqrt(a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[0][3] * a[0][3] + a[1][2] * a[1][2] +
                     a[1][3] * a[1][3] + a[2][3] * a[2][3]);
}

// The rotation of the unit quaternion (w, x, y, z), row by row.
std::array<Row3, 3> quaternionRotation(const std::array<double, 4>& e)
{
    // Each term is a product of two components, so e and -e give the same rotation and the sign of
    // the eigenvector does not matter. The length must be 1, or the matrix would also scale. For
    // (0.7071, 0, 0, 0.7071) the first row is (0, -1, 0): a quarter turn about z.
    const double w = e[0], x = e[1], y = e[2], z = e[3];
    return {{{w * w + x * x - y * y - z * z, 2 * (x * y - z * w), 2 * (x * z + y * w)},
             {2 * (x * y + z * w), w * w - x * x + y * y - z * z, 2 * (y * z - x * w)},
             {2 * (x * z - y * w), 2 * (y * z + x * w), w * w - x * x - y * y + z * z}}};
}

Row3 rotate(const std::array<Row3, 3>& r, const Row3& p)
{
    Row3 out{};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2];
    return out;
}

} // namespace

std::optional<std::array<double, 4>> largestEigenvector(const Matrix4& matrix)
{
    Matrix4 a = matrix;
    Matrix4 v{};
    for (std::size_t i = 0; i < 4; ++i)
        v[i][i] = 1.0;

    double scale = 0.0;
    for (const auto& row : a)
        for (double value : row) {
            // Also the place where NaN or infinite coordinates given to `fitRigidTransform` are
            // caught, as they spread into the matrix sums.
            if (!std::isfinite(value))
                return std::nullopt;
            scale = std::max(scale, std::abs(value));
        }
    if (!(scale > 1e-12))
        return std::nullopt;

    static constexpr std::array<std::array<std::size_t, 2>, 6> pairs{
        {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};
    // Clearing one pair partly refills pairs cleared before it, so whole sweeps repeat until the
    // rest is negligible against the largest starting entry. The cap of 64 bounds the loop.
    for (int sweep = 0; sweep < 64; ++sweep) {
        if (offDiagonal(a) <= 1e-15 * scale)
            break;
        for (const auto& [k, l] : pairs)
            if (std::abs(a[k][l]) > 1e-300)
                rotate(a, v, k, l);
    }

    // The strict comparison keeps the lowest index when eigenvalues tie.
    std::size_t j = 0;
    for (std::size_t i = 1; i < 4; ++i)
        if (a[j][j] < a[i][i])
            j = i;
    const std::array<double, 4> column{v[0][j], v[1][j], v[2][j], v[3][j]};
    const double length =
        std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2] + column[3] * column[3]);
    if (!std::isfinite(length) || length <= 1e-12)
        return std::nullopt;
    return std::array<double, 4>{column[0] / length, column[1] / length, column[2] / length, column[3] / length};
}

std::optional<ScanRegistrationResult> fitRigidTransform(std::span<const Float3> source, std::span<const Float3> target)
{
    const std::size_t n = source.size();
    if (n < 3 || target.size() != n)
        return std::nullopt;

    Row3 cs{}, ct{};
    for (std::size_t i = 0; i < n; ++i) {
        const Row3 s = widen(source[i]);
        const Row3 t = widen(target[i]);
        for (std::size_t a = 0; a < 3; ++a) {
            cs[a] += s[a];
            ct[a] += t[a];
        }
    }
    // n is at least 3 here, so the division is defined.
    for (std::size_t a = 0; a < 3; ++a) {
        cs[a] /= static_cast<double>(n);
        ct[a] /= static_cast<double>(n);
    }

    std::array<Row3, 3> sums{}; // sums[a][b] = sum of p_a * q_b
    for (std::size_t i = 0; i < n; ++i) {
        const Row3 s = widen(source[i]);
        const Row3 t = widen(target[i]);
        // Centring takes the shift out of the problem, leaving the turn as the one unknown.
        for (std::size_t a = 0; a < 3; ++a)
            for (std::size_t b = 0; b < 3; ++b)
                sums[a][b] += (s[a] - cs[a]) * (t[b] - ct[b]);
    }
    const double sxx = sums[0][0], sxy = sums[0][1], sxz = sums[0][2];
    const double syx = sums[1][0], syy = sums[1][1], syz = sums[1][2];
    const double szx = sums[2][0], szy = sums[2][1], szz = sums[2][2];
    // The trace is zero by construction. If all points of either list coincide, every sum is about
    // zero and `largestEigenvector` returns nothing.
    const Matrix4 nMatrix{{{sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
                           {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
                           {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
                           {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz}}};

    const auto e = largestEigenvector(nMatrix);
    if (!e)
        return std::nullopt;
    const auto r = quaternionRotation(*e);
    const Row3 rcs = rotate(r, cs);
    // Sends the source centroid exactly onto the target centroid, so it needs the finished
    // rotation.
    const Row3 t{ct[0] - rcs[0], ct[1] - rcs[1], ct[2] - rcs[2]};

    double sumSquares = 0.0;
    double maximum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Row3 moved = rotate(r, widen(source[i]));
        const Row3 q = widen(target[i]);
        double squared = 0.0;
        for (std::size_t a = 0; a < 3; ++a) {
            const double d = moved[a] + t[a] - q[a];
            squared += d * d;
        }
        sumSquares += squared;
        maximum = std::max(maximum, std::sqrt(squared));
    }

    ScanRegistrationResult result;
    // r is stored by rows and the transform by columns, hence the swapped indices.
    for (std::size_t c = 0; c < 3; ++c)
        result.transform.columns[c] = Float4(static_cast<float>(r[0][c]), static_cast<float>(r[1][c]),
                                             static_cast<float>(r[2][c]), 0.0f);
    result.transform.columns[3] =
        Float4(static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]), 1.0f);
    // Residuals of 0, 0 and 3 give sqrt(9 / 3) = 1.73 here and 3 as the maximum.
    result.rms = static_cast<float>(std::sqrt(sumSquares / static_cast<double>(n)));
    result.maximumError = static_cast<float>(maximum);
    return result;
}

} // namespace quor::core
