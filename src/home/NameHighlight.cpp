// SPDX-License-Identifier: LicenseRef-Quor
#include "home/NameHighlight.h"

#include <QtCore/QTextBoundaryFinder>

#include <vector>

namespace quor::home {

std::optional<TextRange> highlightRange(const QString& displayName, const QString& query)
{
    const QString needle = query.normalized(QString::NormalizationForm_C);
    if (needle.isEmpty())
        return std::nullopt;
    // Fold the name one character (grapheme) at a time and remember, for each
    // unit of the folded text, which character of the name it came from.
    QString folded;
    std::vector<qsizetype> startOf; // folded unit -> start of its character in the name
    std::vector<qsizetype> endOf;   // folded unit -> end of its character in the name
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, displayName);
    qsizetype from = 0;
    for (qsizetype to = graphemes.toNextBoundary(); to > from; from = to, to = graphemes.toNextBoundary()) {
        const QString piece = displayName.mid(from, to - from).toLower().normalized(QString::NormalizationForm_C);
        folded += piece;
        startOf.insert(startOf.end(), static_cast<std::size_t>(piece.size()), from);
        endOf.insert(endOf.end(), static_cast<std::size_t>(piece.size()), to);
    }
    const qsizetype at = folded.indexOf(needle);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = startOf[static_cast<std::size_t>(at)];
    const qsizetype end = endOf[static_cast<std::size_t>(at + needle.size() - 1)];
    return TextRange{start, end - start};
}

} // namespace quor::home
