// SPDX-License-Identifier: LicenseRef-Quor
#include "library/LibraryFormatting.h"

#include "desktop/QtText.h"

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <type_traits>

namespace quor::library {
namespace {

using desktop::qText;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

/// Eight characters that are all numeric (by their Unicode properties).
bool isEightNumerals(const QString& text)
{
    // Counted in code points, since a numeral outside the basic plane takes two UTF-16 units and
    // would make the length wrong.
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() != 8)
        return false;
    for (const uint c : codePoints) {
        if (!QChar::isNumber(static_cast<char32_t>(c)))
            return false;
    }
    return true;
}

// Stricter than `isEightNumerals`, which also lets through numerals of other scripts: anything but
// 0 to 9 gives nothing. Empty text gives 0, and there is no overflow check, so callers must pass
// short pieces (here at most four characters).
std::optional<int> asciiNumber(const QString& digits)
{
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

enum class PluralForm { one, few, many };

PluralForm pluralForm(std::int64_t count)
{
    // The negation is done in unsigned arithmetic because the smallest 64-bit value has no
    // positive signed counterpart. The sign does not affect the word: -3 takes the same form as 3.
    const std::uint64_t n = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    // The teens must be tested before the last digit. 112 leaves 12 and becomes `many`, although
    // its last digit is 2; 122 leaves 22, passes this test and becomes `few` by its last digit.
    if (n % 100 >= 11 && n % 100 <= 14)
        return PluralForm::many;
    switch (n % 10) {
    case 1:
        return PluralForm::one;
    case 2:
    case 3:
    case 4:
        return PluralForm::few;
    default:
        return PluralForm::many;
    }
}

std::string countPhrase(std::int64_t count, const char* one, const char* few, const char* many)
{
    const PluralForm form = pluralForm(count);
    const char* word = form == PluralForm::one ? one : form == PluralForm::few ? few : many;
    return std::to_string(count) + " " + word;
}

} // namespace

std::string formatPersonName(std::string_view dicomName)
{
    QString text = qText(dicomName);
    text.replace(u'^', u' ');
    // One pass only halves a run of blanks (four become two), so it repeats until no pair is left.
    while (text.contains(QStringLiteral("  ")))
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    text = text.trimmed();
    if (!text.isEmpty()) {
        QStringList words;
        for (const QString& piece : text.split(u' ', Qt::SkipEmptyParts))
            words.append(qText(formatNameWord(utf8(piece))));
        const QString joined = words.join(u' ');
        if (!joined.isEmpty())
            return utf8(joined);
    }
    return "(без имени)";
}

std::string formatNameWord(std::string_view word)
{
    QList<uint> codePoints = qText(word).toUcs4();
    // The length is tested with the dot included: "А." has two characters and keeps it, while
    // "ИВ." has three, loses it and is then returned by the length test below as "ИВ".
    if (codePoints.size() > 2 && codePoints.back() == '.')
        codePoints.removeLast();
    const QString trimmedWord = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()),
                                                  codePoints.size());
    if (codePoints.size() <= 2)
        return utf8(trimmedWord);

    bool hasLetter = false;
    for (const uint c : codePoints) {
        const auto character = static_cast<char32_t>(c);
        if (!QChar::isLetter(character))
            continue;
        hasLetter = true;
        // A single lower-case letter shows that the word already has deliberate casing. It is
        // returned as written, except that a trailing dot is already gone.
        if (QChar::isLower(character))
            return utf8(trimmedWord);
    }
    if (!hasLetter)
        return utf8(trimmedWord);

    // Empty pieces are kept so that leading, trailing or doubled hyphens survive the join
    // unchanged.
    QStringList pieces = trimmedWord.toLower().split(u'-', Qt::KeepEmptyParts);
    for (QString& piece : pieces) {
        if (piece.isEmpty())
            continue;
        // A first letter stored as a surrogate pair takes two units; upper-casing only one of them
        // would leave the letter unchanged.
        const qsizetype firstLength = piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1;
        piece = piece.left(firstLength).toUpper() + piece.mid(firstLength);
    }
    return utf8(pieces.join(u'-'));
}

std::string formatDicomDate(std::string_view dicomDate)
{
    const QString text = qText(dicomDate).trimmed();
    if (!isEightNumerals(text))
        return std::string(dicomDate);
    const QList<uint> c = text.toUcs4();
    const auto part = [&c](qsizetype from, qsizetype count) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(c.constData() + from), count);
    };
    // The indices count code points: "20240315" gives "15" from 6, "03" from 4 and "2024" from 0,
    // so "15.03.2024".
    return utf8(part(6, 2) + u'.' + part(4, 2) + u'.' + part(0, 4));
}

std::optional<YearMonth> dicomYearMonth(std::string_view dicomDate)
{
    const QString text = qText(dicomDate).trimmed();
    if (!isEightNumerals(text))
        return std::nullopt;
    // `left` and `mid` count UTF-16 units, unlike the check above. For plain digits the two agree,
    // and a surrogate half is refused by `asciiNumber`. The day is not looked at: "20240399" still
    // gives 2024 and 3.
    const std::optional<int> year = asciiNumber(text.left(4));
    const std::optional<int> month = asciiNumber(text.mid(4, 2));
    if (!year || !month || *month < 1 || *month > 12)
        return std::nullopt;
    return YearMonth{*year, *month};
}

std::string formatSeriesCount(std::int64_t count)
{
    return countPhrase(count, "серия", "серии", "серий");
}

std::string formatSliceCount(std::int64_t count)
{
    return countPhrase(count, "срез", "среза", "срезов");
}

std::string formatSeriesLine(const dicom::DicomStudy& study, const dicom::DicomSeries& series)
{
    std::string slices = formatSliceCount(series.sliceCount());
    if (series.description().empty() || series.description() == study.description())
        return slices;
    return series.description() + " · " + slices;
}

std::optional<std::string> formatEntryCount(const LibraryNode& node)
{
    // The last branch serves both `Studies` and `Full`, which each have a `studies` member. A new
    // shape without that member fails to compile here until it gets a branch of its own.
    return std::visit(
        [](const auto& shape) -> std::optional<std::string> {
            using Shape = std::decay_t<decltype(shape)>;
            if constexpr (std::is_same_v<Shape, LibraryNode::Single>)
                return std::nullopt;
            else if constexpr (std::is_same_v<Shape, LibraryNode::Series>)
                return formatSeriesCount(static_cast<std::int64_t>(shape.series.size()));
            else
                return std::to_string(shape.studies.size()) + " КТ";
        },
        node.shape());
}

} // namespace quor::library
