// SPDX-License-Identifier: LicenseRef-Quor
#include "library/PatientNames.h"

#include "desktop/QtText.h"

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <utility>

namespace quor::library {
namespace {

using desktop::qText;

// Turns a patient name into a short label for display or into a key for comparing spellings. The
// key passes through lower-casing, the Cyrillic table, the Latin spelling table and the removal of
// repeats, in that order, since each step works on the output of the one before. Neither function
// keeps state between calls.
struct Transliteration {
    char32_t letter;
    const char16_t* latin;
};

constexpr std::array<Transliteration, 38> transliterations{{
    {U'а', u"a"},  {U'б', u"b"},  {U'в', u"v"},    {U'г', u"g"},  {U'д', u"d"},  {U'е', u"e"},  {U'ё', u"e"},
    {U'ж', u"zh"}, {U'з', u"z"},  {U'и', u"i"},    {U'й', u"y"},  {U'к', u"k"},  {U'л', u"l"},  {U'м', u"m"},
    {U'н', u"n"},  {U'о', u"o"},  {U'п', u"p"},    {U'р', u"r"},  {U'с', u"s"},  {U'т', u"t"},  {U'у', u"u"},
    {U'ф', u"f"},  {U'х', u"kh"}, {U'ц', u"ts"},   {U'ч', u"ch"}, {U'ш', u"sh"}, {U'щ', u"shch"},
    {U'ъ', u""},   {U'ы', u"y"},  {U'ь', u""},     {U'э', u"e"},  {U'ю', u"yu"}, {U'я', u"ya"}, {U'і', u"i"},
    {U'ї', u"yi"}, {U'є', u"ye"}, {U'ґ', u"g"},    {U'ў', u"u"},
}};

// Rows run top to bottom, each over the whole string, so order matters: "yuriy" becomes "yury" by
// the "iy" row, then "ury" by the "yu" row. Both "shchukin" and "schukin" end as "shukin".
constexpr std::array<std::pair<const char16_t*, const char16_t*>, 14> replacements{{
    {u"shch", u"sh"}, {u"sch", u"sh"}, {u"kh", u"h"}, {u"ts", u"c"}, {u"ck", u"k"}, {u"iy", u"y"}, {u"yi", u"y"},
    {u"ye", u"e"},    {u"yu", u"u"},   {u"ya", u"a"}, {u"j", u"y"},  {u"w", u"v"},  {u"x", u"ks"}, {u"q", u"k"},
}};

// nullptr means the letter is not in the table and is kept; the empty string of ъ and ь removes
// the letter.
const char16_t* latinOf(char32_t letter)
{
    for (const Transliteration& row : transliterations) {
        if (row.letter == letter)
            return row.latin;
    }
    return nullptr;
}

} // namespace

std::string shortPatientName(std::string_view dicomName)
{
    QString text = qText(dicomName);
    text.replace(u'^', u' ');
    const QStringList pieces = text.split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return "—";
    QStringList words{pieces.front()};
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        // A character outside the BMP takes two UTF-16 units; cutting after one would leave half a
        // surrogate pair. "Ivanov^Ivan^Petrovich" gives "Ivanov I. P.".
        const qsizetype firstLength = piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1;
        words.append(piece.left(firstLength) + u'.');
    }
    return words.join(u' ').toStdString();
}

std::string patientNameKey(std::string_view name)
{
    // Lower-casing comes first because both tables hold lower-case letters only.
    const QList<uint> lowered = qText(name).toLower().toUcs4();
    QString latin;
    for (const uint c : lowered) {
        const auto character = static_cast<char32_t>(c);
        if (const char16_t* replacement = latinOf(character))
            latin += QString::fromUtf16(replacement);
        else
            latin += QString::fromUcs4(&character, 1);
    }
    for (const auto& [from, to] : replacements)
        latin.replace(QString::fromUtf16(from), QString::fromUtf16(to));

    std::u32string kept;
    for (const uint c : latin.toUcs4()) {
        const auto character = static_cast<char32_t>(c);
        // Runs after the replacements, so doubles they create collapse too: "anna" becomes "ana".
        // Digits are exempt, keeping "11" distinct from "1".
        if (!kept.empty() && kept.back() == character && !QChar::isNumber(character))
            continue;
        kept.push_back(character);
    }
    return QString::fromUcs4(kept.data(), static_cast<qsizetype>(kept.size())).toStdString();
}

} // namespace quor::library
