// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephCatalogue.h"

#include <cmath>
#include <initializer_list>

namespace quor::ceph {
namespace {

using L = CephLandmark;
using P = const CephRowPoints&;
using Value = std::optional<double>;

// Holds the catalogue of cephalometric measurements and computes them for a set of points. Each
// row pairs its texts, norm and deviation with the landmarks it needs and a formula that yields a
// number or nothing. The formulas share small constructions, and a construction that cannot be
// made leaves the row without a value. The table is built once, on first use, and
// `computeCephMetrics` then hands its rows in order to `evaluateCephRow`. That order matters,
// because the Wits row is found by its index.
const std::string kDegrees = "\u00B0";
const std::string kMM = "мм";
const std::string kPercent = "%";

/// The ten landmarks of the Sassouni centre, listed first by every row built on it.
constexpr std::initializer_list<L> kSassouniBase = {L::RO, L::Cl,  L::ANS, L::PNS, L::U6,
                                                    L::L6, L::U1E, L::L1E, L::Go,  L::Me};

// Own landmarks follow the base in the order given and duplicates are not filtered, so callers
// pass only landmarks that the base lacks.
std::vector<L> withBase(std::initializer_list<L> own)
{
    std::vector<L> list;
    list.reserve(kSassouniBase.size() + own.size());
    for (const L landmark : kSassouniBase)
        list.push_back(landmark);
    for (const L landmark : own)
        list.push_back(landmark);
    return list;
}

/// Arithmetic on values that may be absent: an absent operand gives no value.
struct Num {
    Value v;
    // The converting constructors are implicit so that plain numbers and optional results can be
    // mixed in one expression, as in `180.0 - Num(x)`. At least one operand of each operator must
    // already be a `Num`, since two bare optionals have no arithmetic.
    Num(double d) : v(d) {}
    Num(Value o) : v(o) {}
    operator Value() const { return v; }
};
Num operator+(Num a, Num b) { return a.v && b.v ? Num(*a.v + *b.v) : Num(Value{}); }
Num operator-(Num a, Num b) { return a.v && b.v ? Num(*a.v - *b.v) : Num(Value{}); }
// The divisor is not tested for zero, so it has to be a nonzero constant; quotients of two
// measured values go through `ratioPercent`.
Num operator/(Num a, double divisor) { return a.v ? Num(*a.v / divisor) : Num(Value{}); }


// Constructions on a row's points; each row lists the landmarks they read.
std::optional<Vec2> tGo(P p) { return cephLineIntersection(p[L::Ar], p[L::Rt], p[L::Me], p[L::Mt]); }
// Unit vector from Po towards Or, none when `cephUnit` gives none. Its direction sets the sign of
// the FH projections built on it: larger values lie further towards Or.
std::optional<Vec2> fhDirection(P p) { return cephUnit(p[L::Or] - p[L::Po]); }
std::optional<Vec2> cf(P p)
{
    const auto f = fhDirection(p);
    if (!f)
        return std::nullopt;
    // Foot of the perpendicular from Pt on the line Po–Or. With Po (0,0), Or (80,0) and Pt (40,30)
    // the projection is 40 and the foot is (40,0).
    return p[L::Po] + *f * f->dot(p[L::Pt] - p[L::Po]);
}
std::optional<CephOcclusalLine> functionalOcclusal(P p)
{
    return cephFunctionalOcclusalPlane(p[L::U6], p[L::L6], p[L::U4], p[L::L4], p[L::N]);
}
std::optional<CephOcclusalLine> incisorMolar(P p)
{
    return cephIncisorMolarLine(p[L::U6], p[L::L6], p[L::U1E], p[L::L1E], p[L::N]);
}
// The ten points are passed in the same order as `kSassouniBase`; a landmark added to this call
// has to be added there too, or rows built on the centre would not list it.
std::optional<Vec2> sassouniO(P p)
{
    return cephSassouniCentre({p[L::RO], p[L::Cl], p[L::ANS], p[L::PNS], p[L::U6], p[L::L6], p[L::U1E], p[L::L1E],
                               p[L::Go], p[L::Me]});
}
Value palatalTilt(P p) { return cephPalatalTilt(p[L::Po], p[L::Or], p[L::N], p[L::ANS], p[L::PNS]); }

/// Angle of an incisor axis (edge, apex) to the line N→base, positive when the edge
/// lies on the side of that line away from S (proclined).
Value incisorToNasionLine(P p, L edge, L apex, L base)
{
    const auto alpha = cephAngleBetweenLines(p[edge], p[apex], p[L::N], p[base]);
    if (!alpha)
        return std::nullopt;
    const Vec2 d = p[base] - p[L::N];
    Vec2 n{-d.y, d.x};
    // Turns the perpendicular away from S, which makes the sign independent of which way the image
    // faces. With N (0,0), base (0,50) and S (-70,0), (-50,0) becomes (50,0).
    if (n.dot(p[L::S] - p[L::N]) > 0.0)
        n = -n;
    // The sign comes from the apex-to-edge direction, not from where the edge lies. With the
    // normal (50,0), an axis of (10,20) gives 500 and keeps the angle positive; (-10,20) makes it
    // negative.
    return (p[edge] - p[apex]).dot(n) >= 0.0 ? *alpha : -*alpha;
}

Num odi(P p) { return Num(cephAngleBetweenVectors(p[L::A] - p[L::B], p[L::Go] - p[L::Me])) + palatalTilt(p); }
Num apdi(P p) { return cephAngleBetweenVectors(p[L::PNS] - p[L::ANS], p[L::B] - p[L::A]); }
// Takes the supplement of the angle between the two axes: axes 49° apart read 131°, the norm of
// the U1-L1 row.
Num interincisal(P p) { return 180.0 - Num(cephAngleBetweenLines(p[L::U1E], p[L::U1A], p[L::L1E], p[L::L1A])); }

/// `f` of what a construction gave; none when it could not be made.
template <typename Made, typename F> Value withMade(const Made& made, F f)
{
    if (!made)
        return std::nullopt;
    // `f` runs at once, inside this call, so the row lambdas may capture their points by
    // reference. An empty result from `f` is passed on as it is.
    return f(*made);
}
template <typename F> Value withTGo(P p, F f) { return withMade(tGo(p), f); }
template <typename F> Value withO(P p, F f) { return withMade(sassouniO(p), f); }
template <typename F> Value withCF(P p, F f)
{
    const auto centre = cf(p);
    if (!centre)
        return std::nullopt;
    // The second call needs no test: `cf` gives a point only when `fhDirection` succeeds, and both
    // read the same points.
    return f(*centre, *fhDirection(p));
}
template <typename F> Value withFunctional(P p, F f) { return withMade(functionalOcclusal(p), f); }
template <typename F> Value withIncisorMolar(P p, F f) { return withMade(incisorMolar(p), f); }
// Works for lengths and for angles, as both operands share a unit. A denominator of 1e-9 or less,
// or NaN, gives no value. Example: 76.2 over 120 gives 63.5.
Value ratioPercent(Num numerator, Num denominator)
{
    if (!numerator.v || !denominator.v || !(*denominator.v > 1e-9))
        return std::nullopt;
    return *numerator.v / *denominator.v * 100.0;
}

struct Builder {
    std::vector<CephRowDefinition> rows;
    // Applied to each row added until it is assigned again, so moving an `add` call across an
    // assignment changes the group of its row.
    std::string group;

    void add(std::string id, std::string name, const std::string& unit, std::optional<double> norm, double sd,
             std::vector<L> landmarks, std::function<Value(P)> formula)
    {
        // The initializer is positional and must follow the member order of `CephRowDefinition`.
        // The group is copied, not moved, because the following rows still need it.
        rows.push_back(CephRowDefinition{std::move(id), group, std::move(name), unit, norm, sd, std::nullopt,
                                         std::move(landmarks), std::move(formula)});
    }
};

constexpr std::nullopt_t kNoNorm = std::nullopt;

// The order of the `add` calls is the order of the computed metrics. A formula outlives this
// function, so the row helpers below capture landmarks by value in it; only the helpers themselves
// hold a reference to the builder.
std::vector<CephRowDefinition> buildCatalogue()
{
    Builder b;
    b.group = "Steiner";
    b.add("SNA", "Положение верхней челюсти", kDegrees, 82, 2, {L::S, L::N, L::A},
          [](P p) -> Value { return cephAngleAtVertex(p[L::S], p[L::N], p[L::A]); });
    b.add("SNB", "Положение нижней челюсти", kDegrees, 80, 2, {L::S, L::N, L::B},
          [](P p) -> Value { return cephAngleAtVertex(p[L::S], p[L::N], p[L::B]); });
    // Taken as SNA minus SNB rather than as the angle A-N-B, so that the sign survives: 82 and 80
    // give 2, while 78 and 80 give -2.
    b.add("ANB", "Межчелюстное соотношение", kDegrees, 2, 2, {L::S, L::N, L::A, L::B}, [](P p) -> Value {
        return Num(cephAngleAtVertex(p[L::S], p[L::N], p[L::A])) - cephAngleAtVertex(p[L::S], p[L::N], p[L::B]);
    });
    b.add("SN-GoGn", "Наклон нижней челюсти к SN", kDegrees, 32, 5, {L::S, L::N, L::Go, L::Gn},
          [](P p) -> Value { return cephAngleBetweenLines(p[L::S], p[L::N], p[L::Go], p[L::Gn]); });
    // S is listed although it is on neither line, because `incisorToNasionLine` needs it to choose
    // the sign.
    b.add("U1-NA\u00B0", "Наклон верхнего резца", kDegrees, 22, 5, {L::U1E, L::U1A, L::N, L::A, L::S},
          [](P p) -> Value { return incisorToNasionLine(p, L::U1E, L::U1A, L::A); });
    // The position is measured from U1V, whereas the inclination row above uses the edge and apex,
    // U1E and U1A. The two rows can therefore be available independently.
    b.add("U1-NA", "Позиция верхнего резца", kMM, 4, 2, {L::U1V, L::N, L::A, L::S},
          [](P p) -> Value { return cephSignedDistance(p[L::U1V], p[L::N], p[L::A], p[L::S]); });
    b.add("L1-NB\u00B0", "Наклон нижнего резца", kDegrees, 25, 5, {L::L1E, L::L1A, L::N, L::B, L::S},
          [](P p) -> Value { return incisorToNasionLine(p, L::L1E, L::L1A, L::B); });
    b.add("L1-NB", "Позиция нижнего резца", kMM, 4, 2, {L::L1V, L::N, L::B, L::S},
          [](P p) -> Value { return cephSignedDistance(p[L::L1V], p[L::N], p[L::B], p[L::S]); });
    b.add("U1-L1", "Межрезцовый угол", kDegrees, 131, 6, {L::U1E, L::U1A, L::L1E, L::L1A},
          [](P p) -> Value { return interincisal(p); });

    b.group = "Tweed";
    // The order of the points in each vector matters, as reversing one would turn 25 into 155. The
    // three rows of this group choose their directions so that the angles are those of a triangle,
    // and their norms add up to 180: 25 + 90 + 65.
    b.add("FMA", "Франкфуртско-нижнечелюстной", kDegrees, 25, 3, {L::Po, L::Or, L::Mt, L::Me},
          [](P p) -> Value { return cephAngleBetweenVectors(p[L::Or] - p[L::Po], p[L::Me] - p[L::Mt]); });
    b.add("IMPA", "Наклон L1 к плоскости НЧ", kDegrees, 90, 5, {L::Mt, L::Me, L::L1E, L::L1A},
          [](P p) -> Value { return cephAngleBetweenVectors(p[L::Mt] - p[L::Me], p[L::L1E] - p[L::L1A]); });
    b.add("FMIA", "L1 к франкфуртской", kDegrees, 65, 5, {L::Po, L::Or, L::L1E, L::L1A},
          [](P p) -> Value { return cephAngleBetweenVectors(p[L::Or] - p[L::Po], p[L::L1E] - p[L::L1A]); });

    b.group = "Björk";
    b.add("N-S-Ar", "Седловидный угол", kDegrees, 123, 5, {L::N, L::S, L::Ar},
          [](P p) -> Value { return cephAngleAtVertex(p[L::N], p[L::S], p[L::Ar]); });
    // The formula names only S and Ar, but the constructed point also reads Rt, Me and Mt, so they
    // must be in the landmark list.
    b.add("S-Ar-tGo", "Суставной угол", kDegrees, 143, 6, {L::S, L::Ar, L::Rt, L::Me, L::Mt}, [](P p) {
        return withTGo(p, [&](Vec2 go) { return cephAngleAtVertex(p[L::S], p[L::Ar], go); });
    });
    b.add("Ar-tGo-Me", "Гониальный угол", kDegrees, 130, 7, {L::Ar, L::Rt, L::Me, L::Mt}, [](P p) {
        return withTGo(p, [&](Vec2 go) { return cephAngleAtVertex(p[L::Ar], go, p[L::Me]); });
    });
    // The constructed point is made once and shared by two of the angles. The norm is the sum of
    // the three norms above: 123 + 143 + 130 = 396. If one angle is absent, so is the sum.
    b.add("\u03A3 Björk", "Сумма углов", kDegrees, 396, 6, {L::N, L::S, L::Ar, L::Rt, L::Me, L::Mt}, [](P p) {
        return withTGo(p, [&](Vec2 go) {
            return Num(cephAngleAtVertex(p[L::N], p[L::S], p[L::Ar])) + cephAngleAtVertex(p[L::S], p[L::Ar], go) +
                   cephAngleAtVertex(p[L::Ar], go, p[L::Me]);
        });
    });

    b.group = "Вертикаль";
    b.add("NL-NSL", "Наклон верхней челюсти", kDegrees, 8.5, 3, {L::ANS, L::PNS, L::N, L::S},
          [](P p) -> Value { return cephAngleBetweenLines(p[L::ANS], p[L::PNS], p[L::N], p[L::S]); });
    b.add("ML-NSL", "Наклон нижней челюсти к SN (MP-SN)", kDegrees, 32, 4, {L::Mt, L::Me, L::S, L::N},
          [](P p) -> Value { return cephAngleBetweenLines(p[L::Mt], p[L::Me], p[L::S], p[L::N]); });
    b.add("ML-NL", "Межчелюстной угол", kDegrees, 23.5, 3, {L::Mt, L::Me, L::ANS, L::PNS},
          [](P p) -> Value { return cephAngleBetweenLines(p[L::Mt], p[L::Me], p[L::ANS], p[L::PNS]); });

    b.group = "Wits";
    b.add("Wits", "AO–BO по функц. окклюзионной", kMM, kNoNorm, 2, {L::A, L::B, L::U4, L::L4, L::U6, L::L6},
          [](P p) {
              // Projects A − B on the line's direction, which equals dropping perpendiculars from
              // both points and comparing their feet. The part of A − B across that direction
              // contributes nothing. The result is negative when B lies further along `o.u` than
              // A.
              return withFunctional(p, [&](const CephOcclusalLine& o) { return o.u.dot(p[L::A] - p[L::B]); });
          });
    // Must directly follow the Wits row, since it edits the last row added. The note gives a norm
    // for each sex and is used while the sex is unknown; `computeCephMetrics` replaces it with a
    // number otherwise.
    b.rows.back().normNote = "Ж 0 \u00B7 М \u22121";

    // The same group text is assigned again further down for the profile row, so rows of one group
    // are not necessarily adjacent in the catalogue.
    b.group = "Мягкие ткани";
    b.add("Ls-E", "Верхняя губа к E-line", kMM, -4, 2, {L::Ls, L::Prn, L::PogS, L::Sn},
          [](P p) -> Value { return cephSignedDistance(p[L::Ls], p[L::Prn], p[L::PogS], p[L::Sn]); });
    b.add("Li-E", "Нижняя губа к E-line", kMM, -2, 2, {L::Li, L::Prn, L::PogS, L::Sn},
          [](P p) -> Value { return cephSignedDistance(p[L::Li], p[L::Prn], p[L::PogS], p[L::Sn]); });
    b.add("НГУ", "Носогубный угол (Cm-Sn-Ls)", kDegrees, 102, 8, {L::Cm, L::Sn, L::Ls},
          [](P p) -> Value { return cephAngleAtVertex(p[L::Cm], p[L::Sn], p[L::Ls]); });

    b.group = "Линейные";
    // The norm is optional here because the first three rows that use the helper have none and
    // pass a deviation of 0.
    const auto distanceRow = [&b](std::string id, std::string name, std::optional<double> norm, double sd, L from,
                                  L to) {
        b.add(std::move(id), std::move(name), kMM, norm, sd, {from, to},
              [from, to](P p) -> Value { return cephDistance(p[from], p[to]); });
    };
    // The first landmark is the measured point and the other two define the line, so swapping them
    // changes the measurement.
    const auto lineDistanceRow = [&b](std::string id, std::string name, double norm, double sd, L point, L l1,
                                      L l2) {
        b.add(std::move(id), std::move(name), kMM, norm, sd, {point, l1, l2},
              [point, l1, l2](P p) -> Value { return cephLineDistance(p[point], p[l1], p[l2]); });
    };
    distanceRow("Co-A", "Эфф. длина верхней челюсти", kNoNorm, 0, L::Co, L::A);
    distanceRow("Co-Gn", "Эфф. длина нижней челюсти", kNoNorm, 0, L::Co, L::Gn);
    distanceRow("ANS-Me", "Нижняя высота лица", kNoNorm, 0, L::ANS, L::Me);
    distanceRow("S-N", "Переднее основание черепа", 71, 3, L::S, L::N);
    distanceRow("Co-Go", "Высота ветви нижней челюсти", 64, 5, L::Co, L::Go);
    distanceRow("N-ANS", "Передняя верхняя высота лица", 57, 3.5, L::N, L::ANS);
    distanceRow("ANS-Gn", "Передняя нижняя высота лица", 68, 4, L::ANS, L::Gn);
    lineDistanceRow("U1-NL", "Передняя высота верхней челюсти", 28, 3, L::U1E, L::ANS, L::PNS);
    lineDistanceRow("L1-ML", "Передняя высота нижней челюсти", 38, 3.5, L::L1E, L::Mt, L::Me);
    lineDistanceRow("U6-NL", "Задняя высота верхней челюсти", 20, 4, L::U6, L::ANS, L::PNS);
    lineDistanceRow("L6-ML", "Задняя высота нижней челюсти", 30, 4, L::L6, L::Mt, L::Me);

    b.group = "Сагиттальные";
    // FH is taken from Or to Po here, against the direction used in the FMA row. With the opposite
    // direction this row and the next would give the supplement, 91.4 instead of 88.6 for FH-NPog.
    b.add("FH-NA", "Глубина верхней челюсти (FH-NA)", kDegrees, 90, 3, {L::Po, L::Or, L::N, L::A},
          [](P p) -> Value { return cephAngleBetweenVectors(p[L::Po] - p[L::Or], p[L::A] - p[L::N]); });
    b.add("FH-NPog", "Лицевой угол (FH-NPog)", kDegrees, 88.6, 3, {L::Po, L::Or, L::N, L::Pog},
          [](P p) -> Value { return cephAngleBetweenVectors(p[L::Po] - p[L::Or], p[L::Pog] - p[L::N]); });
    b.add("SN-Pog", "Лицевая плоскость к SN (S-N-Pog)", kDegrees, 80.5, 4, {L::S, L::N, L::Pog},
          [](P p) -> Value { return cephAngleAtVertex(p[L::S], p[L::N], p[L::Pog]); });
    b.add("AO-BO", "Wits по окклюзионной (моляры — резцы)", kMM, 1, 1, {L::A, L::B, L::U6, L::L6, L::U1E, L::L1E},
          [](P p) {
              return withIncisorMolar(p, [&](const CephOcclusalLine& o) { return o.u.dot(p[L::A] - p[L::B]); });
          });
    // In the right triangle formed by the perpendicular from A to the line Cd–B, the angle at A is
    // 90 minus the angle at B: 59 gives 31. It becomes negative when the angle at B exceeds 90.
    b.add("Beta", "Угол Beta (AB к перпендикуляру на Cd-B)", kDegrees, 31, 4, {L::A, L::B, L::Cd},
          [](P p) -> Value { return 90.0 - Num(cephAngleAtVertex(p[L::A], p[L::B], p[L::Cd])); });
    b.add("APDI", "Индикатор сагиттальной дисплазии (APDI)", kDegrees, 81.4, 5, {L::ANS, L::PNS, L::A, L::B},
          [](P p) -> Value { return apdi(p); });
    b.add("ODI", "Индикатор глубины резцового перекрытия (ODI)", kDegrees, 74.5, 5,
          {L::A, L::B, L::Go, L::Me, L::Po, L::Or, L::ANS, L::PNS, L::N}, [](P p) -> Value { return odi(p); });
    // The landmark list is that of ODI, which already contains the four points APDI reads.
    b.add("ODI+APDI", "Комбинационный фактор (ODI + APDI)", kDegrees, 155, 5,
          {L::A, L::B, L::Go, L::Me, L::Po, L::Or, L::ANS, L::PNS, L::N},
          [](P p) -> Value { return odi(p) + apdi(p); });

    b.group = "Вертикальные";
    const auto linesRow = [&b](std::string id, std::string name, double norm, double sd, L a1, L a2, L b1, L b2) {
        b.add(std::move(id), std::move(name), kDegrees, norm, sd, {a1, a2, b1, b2},
              [a1, a2, b1, b2](P p) -> Value { return cephAngleBetweenLines(p[a1], p[a2], p[b1], p[b2]); });
    };
    // The middle landmark is the vertex, and the ID of a row need not show that order: the Y-axis
    // row measures at S.
    const auto vertexRow = [&b](std::string id, std::string name, double norm, double sd, L from, L vertex, L to) {
        b.add(std::move(id), std::move(name), kDegrees, norm, sd, {from, vertex, to},
              [from, vertex, to](P p) -> Value { return cephAngleAtVertex(p[from], p[vertex], p[to]); });
    };
    linesRow("SN-PP", "Нёбная плоскость к SN", 7, 2, L::S, L::N, L::ANS, L::PNS);
    // Signed, unlike the SN-PP row, which goes through the angle between two lines; hence the
    // negative norm.
    b.add("FH-PP", "Нёбная плоскость к FH (+ — передний конец ниже)", kDegrees, -2.4, 3.7,
          {L::Po, L::Or, L::ANS, L::PNS, L::N}, [](P p) { return palatalTilt(p); });
    linesRow("MP-SN", "Плоскость НЧ (Go-Me) к SN", 32.9, 5.2, L::Go, L::Me, L::S, L::N);
    linesRow("MP-FH", "Плоскость НЧ (Go-Me) к FH (FMA)", 23.9, 4.5, L::Go, L::Me, L::Po, L::Or);
    linesRow("PP-MP", "Нёбная к плоскости НЧ (Go-Me)", 26, 3, L::ANS, L::PNS, L::Go, L::Me);
    vertexRow("S-Ar-Go", "Суставной угол", 140.3, 6, L::S, L::Ar, L::Go);
    vertexRow("Ar-Go-Me", "Гониальный угол", 130, 6.7, L::Ar, L::Go, L::Me);
    vertexRow("Ar-Go-N", "Верхний гониальный угол", 60, 5, L::Ar, L::Go, L::N);
    vertexRow("N-Go-Me", "Нижний гониальный угол", 71.2, 6, L::N, L::Go, L::Me);
    // Counterpart of the Björk sum that uses the placed landmark Go instead of the constructed
    // point, so it needs neither Rt nor Mt and the two sums can differ.
    b.add("\u03A3 (Go)", "Сумма углов N-S-Ar + S-Ar-Go + Ar-Go-Me", kDegrees, 396, 4, {L::N, L::S, L::Ar, L::Go, L::Me},
          [](P p) -> Value {
              return Num(cephAngleAtVertex(p[L::N], p[L::S], p[L::Ar])) +
                     cephAngleAtVertex(p[L::S], p[L::Ar], p[L::Go]) + cephAngleAtVertex(p[L::Ar], p[L::Go], p[L::Me]);
          });
    vertexRow("Y-axis", "Ось Y (S-Gn к SN)", 67, 5.5, L::N, L::S, L::Gn);

    b.group = "Зубы";
    b.add("U1-SN", "Наклон U1 к SN", kDegrees, 102.5, 5.5, {L::U1E, L::U1A, L::S, L::N},
          [](P p) -> Value { return cephAngleBetweenVectors(p[L::S] - p[L::N], p[L::U1E] - p[L::U1A]); });
    b.add("U1-PP", "Наклон U1 к нёбной плоскости", kDegrees, 110, 5, {L::U1E, L::U1A, L::ANS, L::PNS},
          [](P p) -> Value { return cephAngleBetweenVectors(p[L::PNS] - p[L::ANS], p[L::U1E] - p[L::U1A]); });
    b.add("L1-MP", "Наклон L1 к плоскости НЧ (IMPA)", kDegrees, 95, 5, {L::L1E, L::L1A, L::Go, L::Me},
          [](P p) -> Value { return cephAngleBetweenVectors(p[L::Go] - p[L::Me], p[L::L1E] - p[L::L1A]); });
    // The axis runs from edge to apex here, the reverse of the U1-SN row. Taken the other way, the
    // norm of 57.8 would read 122.2.
    b.add("L1-SN", "Наклон L1 к SN", kDegrees, 57.8, 8.5, {L::L1E, L::L1A, L::S, L::N},
          [](P p) -> Value { return cephAngleBetweenVectors(p[L::S] - p[L::N], p[L::L1A] - p[L::L1E]); });
    // Overjet and overbite split the same vector, U1E − L1E, into its components along `o.u` and
    // `o.n`. Swapping the two points would flip both signs.
    b.add("Overjet", "Сагиттальная щель", kMM, 2.5, 2.5, {L::U1E, L::L1E, L::U6, L::L6}, [](P p) {
        return withIncisorMolar(p, [&](const CephOcclusalLine& o) { return o.u.dot(p[L::U1E] - p[L::L1E]); });
    });
    b.add("Overbite", "Вертикальное перекрытие", kMM, 2.5, 2, {L::U1E, L::L1E, L::U6, L::L6, L::N}, [](P p) {
        return withIncisorMolar(p, [&](const CephOcclusalLine& o) { return o.n.dot(p[L::U1E] - p[L::L1E]); });
    });

    b.group = "Мягкие ткани";
    vertexRow("Профиль", "Угол профиля мягких тканей (N'-Sn-Pog')", 161, 4, L::Ns, L::Sn, L::PogS);

    b.group = "Kim";
    // The same angle as the first term of ODI, shown without the palatal tilt.
    b.add("AB-MP", "Линия A-B к плоскости НЧ (Go-Me)", kDegrees, 75.8, 3.5, {L::A, L::B, L::Go, L::Me},
          [](P p) -> Value { return cephAngleBetweenVectors(p[L::A] - p[L::B], p[L::Go] - p[L::Me]); });
    b.add("AB-NPog", "Линия A-B к лицевой плоскости (N-Pog)", kDegrees, -4.8, 3,
          {L::A, L::B, L::N, L::Pog, L::Po, L::Or}, [](P p) -> Value {
              // Both directions are brought to unit length because the sign test compares their
              // projections; with raw vectors the longer segment would weigh more.
              const auto ab = cephUnit(p[L::B] - p[L::A]);
              const auto face = cephUnit(p[L::Pog] - p[L::N]);
              if (!ab || !face)
                  return std::nullopt;
              const auto alpha = cephAngleBetweenVectors(p[L::B] - p[L::A], p[L::Pog] - p[L::N]);
              if (!alpha)
                  return std::nullopt;
              const Vec2 fh = p[L::Or] - p[L::Po];
              // The angle gets a minus when A→B leans less towards Or than N→Pog does. With FH
              // (80,0), A→B (-1,10) and N→Pog (0,100), the projections are about -8 and 0, so 5.7
              // becomes -5.7. FH need not be a unit vector, since it scales both sides alike.
              return ab->dot(fh) < face->dot(fh) ? -*alpha : *alpha;
          });
    b.add("Li-S", "Нижняя губа к S-line", kMM, 0, 1, {L::Li, L::Sl, L::PogS, L::Sn},
          [](P p) -> Value { return cephSignedDistance(p[L::Li], p[L::Sl], p[L::PogS], p[L::Sn]); });
    // Uses the same formula as the APDI row, so the two values are always equal; only the norm and
    // the deviation differ. A change to `apdi` affects both, and also the sums built on it.
    b.add("AB-NL", "Линия A-B к нёбной плоскости", kDegrees, 81.5, 3.5, {L::ANS, L::PNS, L::A, L::B},
          [](P p) -> Value { return apdi(p); });
    b.add("EI", "Индекс удаления (Extraction Index)", kDegrees, 155.9, 3,
          {L::A, L::B, L::Go, L::Me, L::Po, L::Or, L::ANS, L::PNS, L::N, L::U1E, L::U1A, L::L1E, L::L1A, L::Li, L::Sl,
           L::PogS, L::Sn},
          [](P p) -> Value {
              // With ODI 74.5, APDI 81.4, an interincisal angle of 130 and the lip on the line,
              // the result is the norm, 155.9. An angle of 140 adds 2, and a lip distance of 1
              // takes 1 away.
              return odi(p) + apdi(p) + (interincisal(p) - 130.0) / 5.0 -
                     cephSignedDistance(p[L::Li], p[L::Sl], p[L::PogS], p[L::Sn]);
          });

    b.group = "Ricketts";
    vertexRow("Ba-S-N", "Угол основания черепа (Ba-S-N)", 129.6, 5, L::Ba, L::S, L::N);
    linesRow("Ba-N/FH", "Черепная дефлексия (Ba-N к FH)", 27, 3, L::Ba, L::N, L::Po, L::Or);
    b.add("CC-N", "Длина переднего основания черепа (CC-N)", kMM, 54.9, 2.5, {L::Ba, L::N, L::Pt, L::Gn},
          [](P p) -> Value {
              // The vertex is not a placed landmark but the crossing of Ba–N with Pt–Gn, so the
              // row has no value when those lines give no intersection.
              const auto cc = cephLineIntersection(p[L::Ba], p[L::N], p[L::Pt], p[L::Gn]);
              if (!cc)
                  return std::nullopt;
              return cephDistance(*cc, p[L::N]);
          });
    b.add("CF-Po", "Положение Po: от Po до PtV по FH", kMM, 38.6, 2.2, {L::Po, L::Or, L::Pt}, [](P p) -> Value {
        const auto f = fhDirection(p);
        if (!f)
            return std::nullopt;
        // Projects directly instead of measuring the distance to the foot that `cf` returns. The
        // length is the same, but the sign is kept when Pt projects behind Po.
        return f->dot(p[L::Pt] - p[L::Po]);
    });
    b.add("Po-CF-Xi", "Положение ветви (Po-CF-Xi)", kDegrees, 76, 3, {L::Po, L::Or, L::Pt, L::Xi}, [](P p) {
        return withCF(p, [&](Vec2 c, Vec2) { return cephAngleAtVertex(p[L::Po], c, p[L::Xi]); });
    });
    b.add("Pt-Gn", "Угол лицевой оси (Pt-Gn к Ba-N)", kDegrees, 90, 3.5, {L::Pt, L::Gn, L::Ba, L::N},
          [](P p) -> Value { return cephAngleBetweenVectors(p[L::Ba] - p[L::N], p[L::Gn] - p[L::Pt]); });
    linesRow("BaN/XiPm", "Общая высота лица (Ba-N к Xi-Pm)", 60, 4, L::Ba, L::N, L::Xi, L::Pm);
    b.add("A-NPog", "Выпуклость лица (A до N-Pog)", kMM, 0, 1, {L::A, L::N, L::Pog, L::S},
          [](P p) -> Value { return cephSignedDistance(p[L::A], p[L::N], p[L::Pog], p[L::S]); });
    vertexRow("Ba-N-A", "Угол Ландеса (Ba-N-A)", 63, 3, L::Ba, L::N, L::A);
    b.add("UFH", "Высота верхнего отдела лица (N-CF-A)", kDegrees, 53, 3, {L::Po, L::Or, L::Pt, L::N, L::A},
          [](P p) { return withCF(p, [&](Vec2 c, Vec2) { return cephAngleAtVertex(p[L::N], c, p[L::A]); }); });
    // Ends at the constructed point, not at the landmark Go, despite the ID. That is why Ar, Rt,
    // Me and Mt are in the list.
    b.add("CF-Go", "Высота ветви (CF-tGo)", kMM, 54.8, 3.3, {L::Po, L::Or, L::Pt, L::Ar, L::Rt, L::Me, L::Mt},
          [](P p) -> Value {
              const auto c = cf(p);
              const auto go = tGo(p);
              if (!c || !go)
                  return std::nullopt;
              return cephDistance(*c, *go);
          });
    distanceRow("Xi-Pm", "Длина тела НЧ (Xi-Pm)", 74.6, 2.5, L::Xi, L::Pm);
    // Gives the deflection from a straight line: an angle of 154 at Xi reads 26, and three
    // collinear points with Xi in the middle read 0.
    b.add("DC-Xi-Pm", "Нижнечелюстная дуга (DC-Xi к Xi-Pm)", kDegrees, 26, 2, {L::DC, L::Xi, L::Pm},
          [](P p) -> Value { return 180.0 - Num(cephAngleAtVertex(p[L::DC], p[L::Xi], p[L::Pm])); });
    vertexRow("LFH", "Высота нижнего отдела лица (ANS-Xi-Pm)", 45, 4, L::ANS, L::Xi, L::Pm);
    b.add("U1-APog", "Верхний резец до линии A-Pog", kMM, 3.5, 2.3, {L::U1E, L::A, L::Pog, L::S},
          [](P p) -> Value { return cephSignedDistance(p[L::U1E], p[L::A], p[L::Pog], p[L::S]); });
    linesRow("U1/APog", "Наклон верхнего резца к A-Pog", 28, 4, L::U1E, L::U1A, L::A, L::Pog);
    b.add("L1-APog", "Нижний резец до линии A-Pog", kMM, 1, 2, {L::L1E, L::A, L::Pog, L::S},
          [](P p) -> Value { return cephSignedDistance(p[L::L1E], p[L::A], p[L::Pog], p[L::S]); });
    linesRow("L1/APog", "Наклон нижнего резца к A-Pog", 22, 4, L::L1E, L::L1A, L::A, L::Pog);
    b.add("L1 ext", "Экструзия нижнего резца (до функц. окклюзионной)", kMM, 1.3, 1,
          {L::L1E, L::U6, L::L6, L::U4, L::L4, L::N}, [](P p) {
              // Measured from the incisor edge to the plane. The Xi-OcP row subtracts in the
              // opposite order, from the plane to the point, so the signs of the two rows must not
              // be compared directly.
              return withFunctional(p,
                                    [&](const CephOcclusalLine& o) { return o.n.dot(o.origin - p[L::L1E]); });
          });
    // This row and the next repeat overbite and overjet, but on the line through the U6, L6, U4
    // and L4 points instead of the one that uses the incisors. They therefore stay empty without
    // the U4 and L4 landmarks.
    b.add("OB-F", "Вертикальное перекрытие (по функц. окклюзионной)", kMM, 2.5, 1,
          {L::U1E, L::L1E, L::U6, L::L6, L::U4, L::L4, L::N}, [](P p) {
              return withFunctional(p, [&](const CephOcclusalLine& o) { return o.n.dot(p[L::U1E] - p[L::L1E]); });
          });
    b.add("OJ-F", "Сагиттальная щель (по функц. окклюзионной)", kMM, 2.5, 1,
          {L::U1E, L::L1E, L::U6, L::L6, L::U4, L::L4, L::N}, [](P p) {
              return withFunctional(p, [&](const CephOcclusalLine& o) { return o.u.dot(p[L::U1E] - p[L::L1E]); });
          });
    // Positive when U6D lies from the foot towards Or: with the foot at 40 and U6D at 61 along FH
    // the value is 21.
    b.add("U6-PtV", "Положение верхнего моляра (дистальная поверхность до PtV)", kMM, 21, 2,
          {L::U6D, L::Po, L::Or, L::Pt},
          [](P p) { return withCF(p, [&](Vec2 c, Vec2 f) { return f.dot(p[L::U6D] - c); }); });
    b.add("U6/L6", "Соотношение первых моляров (дистальные поверхности)", kMM, 3, 1,
          {L::U6D, L::L6D, L::U6, L::L6, L::U4, L::L4, L::N}, [](P p) {
              return withFunctional(p, [&](const CephOcclusalLine& o) { return o.u.dot(p[L::L6D] - p[L::U6D]); });
          });
    b.add("Xi-OcP", "Xi до функц. окклюзионной (+ — плоскость выше Xi)", kMM, 0, 1.5,
          {L::Xi, L::U6, L::L6, L::U4, L::L4, L::N}, [](P p) {
              return withFunctional(p, [&](const CephOcclusalLine& o) { return o.n.dot(p[L::Xi] - o.origin); });
          });
    vertexRow("Ba-S-PNS", "Горизонтальное положение нёба (Ba-S-PNS)", 63, 2.5, L::Ba, L::S, L::PNS);
    // Subtracts in the reverse order of the U6-PtV row, because here the expected position is on
    // the Po side: the foot at 40 and Ad at 25 give 15.
    b.add("PtV-Ad", "От PtV до аденоидов (PtV Air)", kMM, 15, 3, {L::Ad, L::Po, L::Or, L::Pt},
          [](P p) { return withCF(p, [&](Vec2 c, Vec2 f) { return f.dot(c - p[L::Ad]); }); });

    b.group = "Славичек";
    linesRow("NPog-MP", "Лицевое сужение (N-Pog к Go-Me)", 68, 3.5, L::N, L::Pog, L::Go, L::Me);
    b.add("PFH/AFH", "Задняя к передней высоте лица (S-tGo / N-Me)", kPercent, 63.5, 2,
          {L::S, L::Ar, L::Rt, L::Me, L::Mt, L::N}, [](P p) -> Value {
              const auto go = tGo(p);
              if (!go)
                  return std::nullopt;
              // The two heights are straight distances, not projections on a vertical, so head
              // tilt in the image does not change the ratio.
              return ratioPercent(cephDistance(p[L::S], *go), cephDistance(p[L::N], p[L::Me]));
          });
    b.add("SGn-FH", "Ось Y по Даунсу (S-Gn к FH)", kDegrees, 61.2, 3, {L::S, L::Gn, L::Po, L::Or},
          [](P p) -> Value { return cephAngleBetweenVectors(p[L::Or] - p[L::Po], p[L::Gn] - p[L::S]); });
    b.add("Ar-tGo-N", "Верхний гониальный угол", kDegrees, 53, 1.5, {L::Ar, L::Rt, L::Me, L::Mt, L::N}, [](P p) {
        return withTGo(p, [&](Vec2 go) { return cephAngleAtVertex(p[L::Ar], go, p[L::N]); });
    });
    b.add("N-tGo-Me", "Нижний гониальный угол", kDegrees, 72, 2.5, {L::N, L::Ar, L::Rt, L::Me, L::Mt}, [](P p) {
        return withTGo(p, [&](Vec2 go) { return cephAngleAtVertex(p[L::N], go, p[L::Me]); });
    });
    b.add("Ar-tGo", "Высота ветви (Ar-tGo)", kMM, 44, 5, {L::Ar, L::Rt, L::Me, L::Mt},
          [](P p) { return withTGo(p, [&](Vec2 go) { return cephDistance(p[L::Ar], go); }); });
    b.add("SN/MeGo", "Основание черепа к телу НЧ (S-N / Me-tGo)", kPercent, 100, 5,
          {L::S, L::N, L::Ar, L::Rt, L::Me, L::Mt}, [](P p) -> Value {
              const auto go = tGo(p);
              if (!go)
                  return std::nullopt;
              return ratioPercent(cephDistance(p[L::S], p[L::N]), cephDistance(p[L::Me], *go));
          });
    vertexRow("Pt-N-A", "Положение верхней челюсти (Pt-N-A)", 65, 2.5, L::Pt, L::N, L::A);
    vertexRow("SND", "Угол SND", 76, 2, L::S, L::N, L::D);
    b.add("N-A-Pog", "Угол выпуклости лица (N-A к A-Pog)", kDegrees, 3.6, 3, {L::N, L::A, L::Pog, L::S},
          [](P p) -> Value {
              const auto angle = cephAngleAtVertex(p[L::N], p[L::A], p[L::Pog]);
              const auto side = cephSignedDistance(p[L::A], p[L::N], p[L::Pog], p[L::S]);
              if (!angle || !side)
                  return std::nullopt;
              // An angle at the vertex cannot tell a convex profile from a concave one, so the
              // side of A supplies the sign: 176.4 reads 3.6 on one side and -3.6 on the other.
              // The same signed distance is the value of the A-NPog row, which keeps the signs of
              // both rows in agreement.
              return *side < 0.0 ? *angle - 180.0 : 180.0 - *angle;
          });

    b.group = "Sassouni";
    b.add("Sk A-P", "Сагиттально: B к дуге через A (O-B − O-A)", kMM, 0, 1.5, withBase({L::A, L::B}), [](P p) {
        // A difference of two radii from the centre O. It is 0 when B lies on the arc through A
        // and positive when B lies outside it. The position rows of this group follow the same
        // pattern with the reference radius subtracted.
        return withO(p, [&](Vec2 o) { return cephDistance(o, p[L::B]) - cephDistance(o, p[L::A]); });
    });
    b.add("Sk Vert", "Вертикаль: ANS-Me − SOr-ANS (поперёк FH)", kMM, 10, 4,
          {L::ANS, L::Me, L::SOr, L::Po, L::Or, L::N}, [](P p) -> Value {
              const auto fh = cephFrankfort(p[L::Po], p[L::Or], p[L::N]);
              if (!fh)
                  return std::nullopt;
              // Compares two heights measured across FH: 65 for the lower and 55 for the upper
              // give 10. Both projections use the same normal, so tilt of the head does not enter.
              return fh->normal.dot(p[L::Me] - p[L::ANS]) - fh->normal.dot(p[L::ANS] - p[L::SOr]);
          });
    // Needs no landmarks of its own, as U1E and ANS are both in the base.
    b.add("U1 pos", "Верхний резец к дуге через ANS (O-U1 − O-ANS)", kMM, 0, 4, withBase({}), [](P p) {
        return withO(p, [&](Vec2 o) { return cephDistance(o, p[L::U1E]) - cephDistance(o, p[L::ANS]); });
    });
    // A ratio of two angles at Go: 55.5 over 75 gives 74 percent.
    b.add("Growth", "Направление роста (Ar-Go-N / N-Go-Me)", kPercent, 74, 14, {L::Ar, L::Go, L::N, L::Me},
          [](P p) {
              return ratioPercent(cephAngleAtVertex(p[L::Ar], p[L::Go], p[L::N]),
                                  cephAngleAtVertex(p[L::N], p[L::Go], p[L::Me]));
          });
    b.add("Mx length", "Длина ВЧ: ANS-PNS − (O-N − O до перпендикуляра к FH через Cr)", kMM, 0, 4,
          withBase({L::N, L::Cr, L::Po, L::Or}), [](P p) -> Value {
              const auto f = fhDirection(p);
              const auto o = sassouniO(p);
              if (!f || !o)
                  return std::nullopt;
              // The projection on FH is the distance from O to the perpendicular through Cr; the
              // absolute value makes it independent of the side on which O falls. With ANS-PNS 52,
              // O-N 90 and a projection of -38 the result is 52 − (90 − 38) = 0.
              return cephDistance(p[L::ANS], p[L::PNS]) -
                     (cephDistance(*o, p[L::N]) - std::fabs(f->dot(*o - p[L::Cr])));
          });
    b.add("Mx pos", "ANS к передней дуге (O-ANS − O-N)", kMM, 0, 4, withBase({L::N}), [](P p) {
        return withO(p, [&](Vec2 o) { return cephDistance(o, p[L::ANS]) - cephDistance(o, p[L::N]); });
    });
    b.add("U6 pos", "Верхний моляр к средней дуге (O-U6 − O-Te)", kMM, 0, 4, withBase({L::Te}), [](P p) {
        return withO(p, [&](Vec2 o) { return cephDistance(o, p[L::U6]) - cephDistance(o, p[L::Te]); });
    });
    b.add("Pog dev", "Развитие подбородка: Pog до перпендикуляра к Go-Me через B", kMM, 8, 5,
          {L::Pog, L::B, L::Go, L::Me}, [](P p) -> Value {
              const auto mandible = cephUnit(p[L::Me] - p[L::Go]);
              if (!mandible)
                  return std::nullopt;
              // The component of B→Pog along Go→Me, which is the distance from Pog to the
              // perpendicular through B. It is negative when Pog falls on the Go side of that
              // perpendicular.
              return mandible->dot(p[L::Pog] - p[L::B]);
          });
    b.add("Md pos", "Pog к передней дуге (O-Pog − O-N)", kMM, 0, 5, withBase({L::Pog, L::N}), [](P p) {
        return withO(p, [&](Vec2 o) { return cephDistance(o, p[L::Pog]) - cephDistance(o, p[L::N]); });
    });
    b.add("Ls-FH", "Угол верхней губы (Sn-Ls к FH)", kDegrees, 107.5, 7.5, {L::Po, L::Or, L::Ls, L::Sn},
          [](P p) -> Value { return cephAngleBetweenVectors(p[L::Po] - p[L::Or], p[L::Ls] - p[L::Sn]); });

    b.group = "Дуги Sassouni (радиусы от O)";
    // `own` is what the row needs beyond the base, `target` is where the radius ends. They are
    // separate because a target already in the base, such as ANS, must pass no `own`, or it would
    // be listed twice.
    const auto arcRow = [&b](std::string id, std::string name, std::optional<L> own, L target) {
        b.add(std::move(id), std::move(name), kMM, kNoNorm, 0,
              own ? withBase({*own}) : withBase({}),
              [target](P p) { return withO(p, [&](Vec2 o) { return cephDistance(o, p[target]); }); });
    };
    arcRow("O-N", "Передняя дуга (O-N)", L::N, L::N);
    arcRow("O-ANS", "Дуга через ANS (O-ANS)", std::nullopt, L::ANS);
    arcRow("O-A", "Базальная дуга (O-A)", L::A, L::A);
    arcRow("O-Te", "Средняя дуга (O-Te)", L::Te, L::Te);
    arcRow("O-Sp", "Задняя дуга (O-Sp)", L::Sp, L::Sp);
    // The explicit move is needed: `rows` is a member of a local object, so a plain return would
    // copy the whole catalogue.
    return std::move(b.rows);
}

// Zero-based index of the Wits row: 9 Steiner, 3 Tweed, 4 Björk and 3 vertical rows come before
// it. Adding, removing or moving a row ahead of it requires changing this number, or the norm by
// sex would land on another measurement.
constexpr std::size_t kWitsRow = 19;

} // namespace

// Built on the first call; the language guarantees that concurrent first calls build it once. The
// reference stays valid until static objects are destroyed, so callers need no copy.
const std::vector<CephRowDefinition>& cephRowDefinitions()
{
    static const std::vector<CephRowDefinition> rows = buildCatalogue();
    return rows;
}

// Returns one metric per catalogue row, in catalogue order, whatever points are present, so a
// result can be matched to its definition by index.
std::vector<CephMetric> computeCephMetrics(const CephPoints& points, std::optional<CephSex> sex,
                                           const CephNotes& notes, const CephImageScale& scale)
{
    const auto& rows = cephRowDefinitions();
    std::vector<CephMetric> metrics;
    metrics.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == kWitsRow && sex) {
            // Works on a copy because the catalogue is shared by all callers and must not take on
            // the norm of one patient.
            CephRowDefinition wits = rows[i];
            wits.norm = *sex == CephSex::female ? 0.0 : -1.0;
            // Without the reset, the metric would carry the note with both norms beside the single
            // norm just chosen.
            wits.normNote.reset();
            metrics.push_back(evaluateCephRow(wits, points, notes, scale));
        } else {
            metrics.push_back(evaluateCephRow(rows[i], points, notes, scale));
        }
    }
    return metrics;
}

// Metrics evaluated with no points, sex or notes, which carry the rows' own data for callers
// without a markup. The result depends on no input, so it is computed once and shared.
const std::vector<CephMetric>& bareCephCatalogue()
{
    static const std::vector<CephMetric> bare = computeCephMetrics({}, std::nullopt, {}, CephImageScale{1, 1, 1, 1});
    return bare;
}

} // namespace quor::ceph
