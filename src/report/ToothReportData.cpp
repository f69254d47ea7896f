// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ToothReportData.h"

#include <cmath>

namespace quor::report {

namespace {

// The nearest integer, halves away from zero.
double nint(double x)
{
    // std::round already sends halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3;
    // offsets() and offsetLabel() both depend on that.
    return std::round(x);
}

// A zero vector is returned unchanged instead of being divided by its length. It arises when the
// two vectors of a cross product are parallel.
core::Vec3 normalised(const core::Vec3& v)
{
    const double length = v.length();
    return length > 0.0 ? v / length : v;
}

} // namespace

std::optional<AnatomicalPlane> anatomicalPlane(int raw)
{
    // The range check has to come before the cast and must grow with the enumerators, since a cast
    // on its own would accept any integer.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<AnatomicalPlane>(raw);
}

std::vector<double> ToothSliceSeries::offsets(double halfMM)
{
    std::vector<double> result;
    // An infinite half-range would never end the loop below.
    if (!std::isfinite(halfMM))
        return result;
    // The steps are whole numbers, so the tolerance only matters when halfMM falls just short of
    // one: 4.9999999 starts at -5 and still reaches 5, where a bare comparison would stop at 4.
    for (double value = -nint(halfMM); value <= halfMM + 1e-6; value += 1.0)
        result.push_back(value);
    return result;
}

std::vector<ToothSliceSeries> ToothSliceSeries::forFrame(const teeth::ToothFrame& frame, double spanMM,
                                                         const core::Vec3& up)
{
    // The axis may point either way, so it is flipped where needed to point against `up`. With
    // axis · up = 0.9, `down` is -axis.
    const core::Vec3 down = frame.axis.dot(up) < 0.0 ? frame.axis : -frame.axis;
    // The half-range is kept at 1 mm or more, so a tiny span still gives -1, 0 and 1. A span of 10
    // gives -5 to 5, which is 11 slices.
    const std::vector<double> along = offsets(std::max(spanMM / 2.0, 1.0));
    // In each series `u` is the cross product that makes u x v point along `n` when the frame's
    // directions are perpendicular unit vectors. Swapping the operands would mirror the images
    // left to right. The across series rounds half the length before calling offsets(), which
    // keeps its range symmetric: a length of 21 gives 10.5, then 11, so -11 to 11.
    return {
        {Kind::across, normalised(frame.buccolingual.cross(frame.axis)), frame.buccolingual, frame.axis, frame.center,
         offsets(std::max(nint(frame.lengthMM / 2.0), 1.0))},
        {Kind::buccolingual, normalised(down.cross(frame.mesiodistal)), down, frame.mesiodistal, frame.center, along},
        {Kind::mesiodistal, normalised(down.cross(frame.buccolingual)), down, frame.buccolingual, frame.center, along},
    };
}

ToothReportData ToothReportData::empty(const QString& label)
{
    ToothReportData data;
    data.toothLabel = label;
    return data;
}

namespace ToothReportText {

QString offsetLabel(double offsetMM)
{
    // This limit matches the rounding below: 0.49 would round to 0 and is caught here, while 0.5
    // becomes "+1 мм". A signed zero is therefore never printed.
    if (std::abs(offsetMM) < 0.5)
        return QStringLiteral("0 мм");
    const QString sign = offsetMM > 0 ? QStringLiteral("+") : QStringLiteral("\u2212");
    // The magnitude is rounded without its sign, because QString::number would write an ASCII
    // hyphen instead of the minus chosen above.
    return sign + QString::number(static_cast<long long>(nint(std::abs(offsetMM)))) + QStringLiteral(" мм");
}

QString crosshairLabel()
{
    return QStringLiteral("Текущая точка (перекрестие)");
}

QString toothLabel(int fdi)
{
    return QStringLiteral("Зуб ") + QString::number(fdi);
}

QString studyDate(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return QStringLiteral("—");
    QString digits;
    for (const QChar c : *text)
        if (c.isNumber())
            digits += c;
    // Separators were dropped above, so YYYY.MM.DD and YYYYMMDD give the same result. A stamp that
    // also carries a time has more than eight digits and is returned as stored.
    if (digits.size() == 8)
        return digits.left(4) + QLatin1Char('-') + digits.mid(4, 2) + QLatin1Char('-') + digits.right(2);
    return *text;
}

QString patientLine(const QString& name, const QString& id, const std::optional<QString>& date)
{
    const auto orDash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("—") : text; };
    return orDash(name) + QStringLiteral(" · ID ") + orDash(id) + QStringLiteral(" · ") + studyDate(date);
}

QString planeName(AnatomicalPlane plane)
{
    switch (plane) {
    case AnatomicalPlane::axial:
        return QStringLiteral("Аксиальные срезы");
    case AnatomicalPlane::coronal:
        return QStringLiteral("Корональные срезы");
    case AnatomicalPlane::sagittal:
        return QStringLiteral("Сагиттальные срезы");
    }
    return {};
}

QString planeShortName(AnatomicalPlane plane)
{
    switch (plane) {
    case AnatomicalPlane::axial:
        return QStringLiteral("Аксиальные");
    case AnatomicalPlane::coronal:
        return QStringLiteral("Корональные");
    case AnatomicalPlane::sagittal:
        return QStringLiteral("Сагиттальные");
    }
    return {};
}

QColor planeAccent(AnatomicalPlane plane)
{
    switch (plane) {
    case AnatomicalPlane::axial:
        return {140, 191, 255};
    case AnatomicalPlane::coronal:
        return {153, 242, 153};
    case AnatomicalPlane::sagittal:
        return {255, 140, 140};
    }
    return {};
}

QColor toothAccent()
{
    return {79, 156, 255};
}

QString crosshairParams(double fovMM, std::size_t offsets)
{
    // The cast makes the argument match %lld, because variadic arguments are not converted to the
    // type the format expects.
    return QString::asprintf("шаг 1 мм · окно %.0f мм · %lld срезов/проекция", fovMM, static_cast<long long>(offsets));
}

QString toothParams(double fovMM, std::size_t across, std::size_t along)
{
    return QString::asprintf("шаг 1 мм · окно %.0f мм · поперёк оси %lld срезов · вдоль оси по %lld", fovMM,
                             static_cast<long long>(across), static_cast<long long>(along));
}

QStringList crosshairNotes()
{
    return {QStringLiteral("Срезы проходят через перекрестие по трём плоскостям MPR.")};
}

QStringList toothNotes(const teeth::ToothFrame& frame)
{
    QStringList notes{QString::asprintf("Центр и ось зуба найдены по его разметке моделью AI; длина зуба по разметке "
                                        "≈ %.0f мм. Перед выводами убедитесь по локатору и срезам, что это нужный зуб.",
                                        frame.lengthMM)};
    if (!frame.archFromNeighbours)
        notes << QStringLiteral("Соседних зубов нет — направление вдоль дуги взято по оси «право–лево» снимка.");
    return notes;
}

ToothSeriesNaming toothSeries(ToothSliceSeries::Kind kind, const teeth::ToothFrame& frame, const core::Vec3& up,
                              const core::Vec3& left)
{
    const core::Vec3 posterior = up.cross(left);
    // Absolute values are used because only the line of the arch matters, not which way it points.
    // A mesiodistal direction of 0.8 along left and 0.6 along posterior counts as left-right, and
    // so does a tie.
    const bool leftRight = std::abs(posterior.dot(frame.mesiodistal)) <= std::abs(left.dot(frame.mesiodistal));
    switch (kind) {
    case ToothSliceSeries::Kind::across:
        return {AnatomicalPlane::axial, QStringLiteral("перпендикулярно оси зуба"),
                QStringLiteral("+ — к коронке, − — к верхушке корня")};
    case ToothSliceSeries::Kind::buccolingual: {
        // The tens digit of the FDI number is the quadrant: 46 gives 4, where + is mesial, and 36
        // gives 3, where + is distal.
        const int quadrant = frame.fdi / 10;
        QString note = QStringLiteral("+ — к левой стороне пациента");
        // Without neighbours the arch direction is only the right-left axis of the scan, so the
        // note keeps to the patient's left side and claims nothing mesial or distal.
        if (frame.archFromNeighbours)
            note = quadrant == 1 || quadrant == 4 ? QStringLiteral("+ — мезиально, − — дистально")
                                                  : QStringLiteral("+ — дистально, − — мезиально");
        return {leftRight ? AnatomicalPlane::sagittal : AnatomicalPlane::coronal,
                QStringLiteral("щёчно-язычные, вдоль оси зуба"), note};
    }
    // The same flag with the planes swapped keeps the two series along the axis from ever sharing
    // a plane.
    case ToothSliceSeries::Kind::mesiodistal:
        return {leftRight ? AnatomicalPlane::coronal : AnatomicalPlane::sagittal,
                QStringLiteral("мезиодистальные, вдоль оси зуба"),
                frame.buccalKnown ? QStringLiteral("+ — к щеке / губе, − — к языку / нёбу")
                                  : QStringLiteral("сторона щека / язык не определена")};
    }
    return {};
}

} // namespace ToothReportText

} // namespace quor::report
