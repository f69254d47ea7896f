// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/PointPairSection.h"

#include "comparisonview/ComparisonTexts.h"
#include "comparisonview/ComparisonView.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "comparisonview/SuperimpositionPanel.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorControl.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorStatus.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>

namespace quor::comparisonview {

namespace {

// Builds the landmark-pair controls and turns their clicks into changes of the shared
// `SuperimpositionState`. Control runs in a circle: a handler changes the state, and `refresh`
// later reads the state back into texts, visibility and rows; the handlers do not touch the
// widgets themselves. The section connects to no signal of the state, so its owner has to call
// `refresh` after a change. Handlers that can be undone take a snapshot before the change and
// register it afterwards. Solving, removing a pair and listing distances need the volumes of both
// sides.
constexpr char kSolveFailed[] = "Не удалось рассчитать совмещение. Проверьте, что точки не лежат на одной прямой и "
                                "отмечены на разных ориентирах.";

// Takes the colour from the state's own constant, so the prompt square follows a change of the
// overlay tint. `fromRgbF` expects the three components as fractions from 0 to 1.
QColor overlayTint()
{
    const auto& tint = SuperimpositionState::kOverlayTint;
    return QColor::fromRgbF(tint[0], tint[1], tint[2]);
}

// Rounds to two decimals. The result also goes into the row key of `rebuildRows`, so a change too
// small to be seen does not rebuild the list: 1.251 and 1.253 both read "1.25".
QString millimetres(double value)
{
    char number[32];
    std::snprintf(number, sizeof number, "%.2f", value);
    return QString::fromLatin1(number);
}

/// The two sides' volumes; either may be absent while its side is empty or loading.
std::pair<VolumePtr, VolumePtr> loadedVolumes(const ComparisonWorkspace& ws)
{
    return {ws.primaryMPR().volume(), ws.secondaryMPR().volume()};
}

/// The round cross that removes one pair: 13 pt in the secondary colour in a 30 pt square.
class PairRemoveButton final : public ui::QuorControl {
public:
    explicit PairRemoveButton(QWidget* parent) : QuorControl(parent)
    {
        setFixedSize(30, 30);
        ui::Symbols::prepare(QStringLiteral("xmark.circle.fill"), 13);
    }

protected:
    void paintFace(QPainter& painter) override
    {
        ui::Symbols::paint(painter, QRectF(rect()), QStringLiteral("xmark.circle.fill"), 13,
                           ui::Palette::quorTextSecondary());
    }
};

} // namespace

// Creates the whole fixed layout once; afterwards only the pair rows below the list header are
// created and deleted. Child widgets belong to their Qt parents, so the stored pointers own
// nothing.
PointPairSection::PointPairSection(ComparisonView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(panelText(QStringLiteral("Совмещение по точкам"), 14, true, this, QFont::DemiBold));

    m_placement = new ui::QuorPanelButton(QStringLiteral("Ставить точки"), QStringLiteral("scope"), this);
    connect(m_placement, &ui::QuorPanelButton::clicked, this, &PointPairSection::togglePlacing);
    column->addWidget(m_placement, 0, Qt::AlignLeft);

    m_placing = new QWidget(this);
    auto* placing = new QVBoxLayout(m_placing);
    placing->setContentsMargins(0, 0, 0, 0);
    placing->setSpacing(10);
    auto* promptRow = new QHBoxLayout;
    promptRow->setSpacing(8);
    m_square = new PanelDot(10, 2, ui::Palette::quorText(), m_placing);
    promptRow->addWidget(m_square, 0, Qt::AlignVCenter);
    m_prompt = panelText({}, 12, true, m_placing, QFont::Medium);
    promptRow->addWidget(m_prompt, 1, Qt::AlignVCenter);
    placing->addLayout(promptRow);
    placing->addWidget(panelText(QStringLiteral("Снимки показываются по одному и переключаются сами — в смешанной "
                                                "картинке нельзя понять, чья это кость."),
                                 11, false, m_placing));
    placing->addWidget(panelText(QStringLiteral("Нужно не меньше трёх пар. Берите точки, разнесённые в пространстве, "
                                                "— три точки на одной линии дают неустойчивый результат."),
                                 11, false, m_placing));
    m_cancelPoint = new ui::QuorButton(QStringLiteral("Отменить точку"), ui::QuorButtonKind::ghost, m_placing);
    m_cancelPoint->setCompact(true);
    m_cancelPoint->setHelp(QStringLiteral("Убрать точку, отмеченную на первом исследовании"));
    connect(m_cancelPoint, &ui::QuorButton::clicked, this, &PointPairSection::cancelPendingPoint);
    placing->addWidget(m_cancelPoint, 0, Qt::AlignLeft);
    column->addWidget(m_placing);

    auto* countRow = new QHBoxLayout;
    m_count = panelText({}, 12, false, this);
    m_count->setWordWrap(false);
    countRow->addWidget(m_count, 0, Qt::AlignVCenter);
    countRow->addStretch(1);
    m_clear = new ui::QuorButton(QStringLiteral("Очистить"), ui::QuorButtonKind::danger, this);
    m_clear->setCompact(true);
    m_clear->setHelp(QStringLiteral("Удалить все пары. Вернуть — Ctrl+Z"));
    connect(m_clear, &ui::QuorButton::clicked, this, &PointPairSection::clearPairs);
    countRow->addWidget(m_clear, 0, Qt::AlignVCenter);
    column->addLayout(countRow);

    m_list = new QWidget(this);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    m_listHeader = panelText({}, 11, false, m_list);
    // The header must stay the first item of this layout: `rebuildRows` removes everything from
    // index 1 on.
    m_rows->addWidget(m_listHeader);
    column->addWidget(m_list);

    m_failure = new ui::QuorStatusNote(ui::QuorStatus::danger, QString::fromUtf8(kSolveFailed), 12, this);
    column->addWidget(m_failure);

    m_fit = new QWidget(this);
    auto* fit = new QVBoxLayout(m_fit);
    fit->setContentsMargins(0, 0, 0, 0);
    fit->setSpacing(4);
    m_fitNote = new ui::QuorStatusNote(ui::QuorStatus::good, {}, 12, m_fit);
    fit->addWidget(m_fitNote);
    fit->addWidget(panelText(QStringLiteral("Погрешность показывает лишь расхождение отмеченных точек, а не "
                                            "клиническую верность совмещения. Проверьте результат переключателем "
                                            "«Первое / Второе»."),
                             11, false, m_fit));
    column->addWidget(m_fit);

    m_solve = new ui::QuorButton(QStringLiteral("Совместить по точкам"), ui::QuorButtonKind::ghost, this);
    m_solve->setCompact(true);
    connect(m_solve, &ui::QuorButton::clicked, this, &PointPairSection::solve);
    column->addWidget(m_solve, 0, Qt::AlignLeft);
    // The prompt, the count and the list header were created empty and the conditional blocks not
    // yet hidden, so the state has to be read once before the section is shown.
    refresh();
}

// Reads everything afresh from the state and may be called at any time, with volumes missing or no
// pairs at all. Nothing here writes to the state.
void PointPairSection::refresh()
{
    const ComparisonWorkspace& ws = m_view.workspace();
    const SuperimpositionState& sup = ws.superimposition();
    const bool placing = sup.isPlacingPoints();
    // A pending point is the first half of a pair: marked on the primary study, still without its
    // counterpart on the secondary one. It decides which study the prompt names and whether the
    // square takes the overlay tint.
    const bool pending = sup.pendingBaseMM().has_value();
    m_placement->setTitle(placing ? QStringLiteral("Закончить расстановку") : QStringLiteral("Ставить точки"));
    m_placement->setHelp(placing ? QStringLiteral("Выйти из расстановки точек")
                                 : QStringLiteral("Отмечать один и тот же ориентир на первом и на втором исследовании"));
    m_placement->setProminent(placing);

    m_placing->setVisible(placing);
    m_square->setColour(pending ? overlayTint() : ui::Palette::quorText());
    m_prompt->setText(pending ? QStringLiteral("Тот же ориентир на ВТОРОМ исследовании")
                              : QStringLiteral("Отметьте ориентир на ПЕРВОМ исследовании"));
    // The button sits inside the placing block, so a point left pending when placing was switched
    // off shows no button until placing is on again.
    m_cancelPoint->setVisible(pending);

    const std::size_t count = sup.pairs().size();
    m_count->setText(QStringLiteral("Пар поставлено: %1").arg(count));
    m_clear->setVisible(count > 0);
    rebuildRows();

    // Failure and fit are shown independently of each other, each for as long as the state holds
    // one.
    m_failure->setVisible(sup.solveFailure().has_value());
    if (sup.solveFailure())
        m_failure->setText(QString::fromStdString(*sup.solveFailure()));
    m_fit->setVisible(sup.fit().has_value());
    if (const auto& current = sup.fit()) {
        const auto [status, line] = pointPairFitLine(*current, ws.measurementUnavailableMessage().has_value());
        m_fitNote->setStatus(status);
        m_fitNote->setText(QString::fromStdString(line));
    }

    // Only the number of pairs is checked here. Three pairs on one line still enable the button;
    // whether the points allow a fit shows when `solve` runs.
    const bool canSolve = count >= 3;
    m_solve->setEnabled(canSolve);
    m_solve->setHelp(canSolve ? QString() : QStringLiteral("Нужно не меньше трёх пар точек"));
}

// Describes the wanted rows as a key string first and touches the widgets only when that key
// differs from the last one. Called from `refresh`, so it runs far more often than it rebuilds.
void PointPairSection::rebuildRows()
{
    const SuperimpositionState& sup = m_view.workspace().superimposition();
    const auto [base, overlay] = loadedVolumes(m_view.workspace());
    // Distances are measured with both volumes, so the list is hidden while either side has none,
    // even though the pairs still exist and are counted above.
    const bool shown = !sup.pairs().empty() && base && overlay;
    m_list->setVisible(shown);
    // At the identity transform nothing has been aligned yet, so the rows show dashes instead of
    // distances and the header drops its mention of the current superimposition.
    const bool identity = isIdentityTransform(sup.transform());
    std::vector<double> distances;
    std::string key;
    if (shown) {
        distances = sup.pairResiduals(*base, *overlay);
        // The prefix separates the two kinds of list and keeps the key of a visible list from
        // being empty, since the empty key stands for "not shown". Two pairs, A and B, give
        // "~A:1.25;B:0.40;" when aligned and "=A:;B:;" at identity, with their IDs in place of the
        // letters.
        key = identity ? "=" : "~";
        for (std::size_t i = 0; i < sup.pairs().size(); ++i)
            key += sup.pairs()[i].id.toString() + ":" +
                   (identity || i >= distances.size() ? std::string() : millimetres(distances[i]).toStdString()) + ";";
    }
    // Rows are rebuilt only when what they show changes, so a hovered button keeps its hover.
    if (key == m_rowsKey)
        return;
    m_rowsKey = key;
    // `takeAt` hands the item over to the caller, and the layout item does not own its widget, so
    // both are deleted here. Deleting a row also deletes its labels and its button.
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(1);
        delete item->widget();
        delete item;
    }
    // These labels died with their rows; clearing the list before the early return keeps
    // `distanceTexts` from reading deleted widgets.
    m_distanceLabels.clear();
    if (!shown)
        return;
    m_listHeader->setText(identity ? QStringLiteral("Пары точек")
                                   : QStringLiteral("Расхождение пар при текущем совмещении"));
    for (std::size_t i = 0; i < sup.pairs().size(); ++i) {
        // Numbers follow the order of the list and are not stored with a pair: after pair 2 is
        // removed, the former pair 3 is shown as 2.
        const int position = static_cast<int>(i) + 1;
        auto* row = new PanelCard(m_list);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 0, 0, 0);
        layout->setSpacing(8);
        auto* number = panelText(QString::number(position), 12, false, row);
        number->setWordWrap(false);
        number->setFont(ui::uiFont(12, QFont::DemiBold, true));
        number->setFixedWidth(18);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(number, 0, Qt::AlignVCenter);
        QLabel* distance = nullptr;
        // The dash also covers a pair for which no distance was returned, so `distances` is never
        // indexed past its end.
        if (identity || i >= distances.size()) {
            distance = panelText(QStringLiteral("—"), 12, false, row);
        } else {
            layout->addWidget(new PanelDot(8, 4, ui::statusColour(pairDistanceStatus(distances[i])), row), 0,
                              Qt::AlignVCenter);
            distance = new QLabel(ui::readoutText(millimetres(distances[i]), QStringLiteral("мм"), 12), row);
            distance->setTextFormat(Qt::RichText);
        }
        distance->setWordWrap(false);
        layout->addWidget(distance, 0, Qt::AlignVCenter);
        // One label per row, dashes included, so the index here equals the index of the pair.
        m_distanceLabels.push_back(distance);
        layout->addStretch(1);
        auto* remove = new PairRemoveButton(row);
        remove->setHelp(QStringLiteral("Удалить пару %1. Вернуть — Ctrl+Z").arg(position));
        remove->setAccessibleName(QStringLiteral("Удалить пару %1").arg(position));
        // Captures the pair's ID and not its position, because positions shift as soon as another
        // pair is removed.
        connect(remove, &ui::QuorControl::clicked, this,
                [this, id = sup.pairs()[i].id] { removePair(id); });
        layout->addWidget(remove, 0, Qt::AlignVCenter);
        m_rows->addWidget(row);
    }
}

// Distances are stored as rich text with markup for number and unit; a text document strips it to
// what the user reads. The dash is a plain label and is returned as it is.
std::vector<QString> PointPairSection::distanceTexts() const
{
    std::vector<QString> texts;
    for (const QLabel* label : m_distanceLabels) {
        QTextDocument document;
        document.setHtml(label->text());
        texts.push_back(label->textFormat() == Qt::RichText ? document.toPlainText() : label->text());
    }
    return texts;
}

void PointPairSection::togglePlacing()
{
    SuperimpositionState& sup = m_view.workspace().superimposition();
    sup.setPlacingPoints(!sup.isPlacingPoints());
}

void PointPairSection::cancelPendingPoint()
{
    m_view.workspace().superimposition().setPendingBaseMM(std::nullopt);
}

// Does nothing while either volume is missing. Otherwise the outcome is all or nothing: success
// changes the transform and closes the placing mode, failure only replaces the fit by a note.
void PointPairSection::solve()
{
    const auto [base, overlay] = loadedVolumes(m_view.workspace());
    if (!base || !overlay)
        return;
    SuperimpositionState& sup = m_view.workspace().superimposition();
    // Taken before the solve, which changes the transform; a later snapshot would make undo return
    // to the new position.
    const SuperimpositionState::Snapshot before = sup.makeSnapshot();
    if (!sup.solveFromPairs(*base, *overlay)) {
        // The pairs stay for the user to correct; nothing to undo, nothing written.
        sup.setFit(std::nullopt);
        sup.setSolveFailure(kSolveFailed);
        return;
    }
    // Removes the note of an earlier failed attempt, which would otherwise stay visible beside the
    // new fit.
    sup.setSolveFailure(std::nullopt);
    sup.registerSnapshotUndo(before, QStringLiteral("Совмещение по точкам"));
    // From here on the steps leave the placing mode: no half pair remains, and both studies are
    // shown together so the result can be looked at.
    sup.setPlacingPoints(false);
    sup.setPendingBaseMM(std::nullopt);
    sup.setDisplay(SuperimpositionState::Display::both);
    // Without a key there is no pair of series to store the result under, and nothing is written.
    if (const auto key = m_view.superimpositionKey())
        sup.saveNow(key->first, key->second);
}

// Needs both volumes, because the remaining pairs may have to be solved again; without them the
// pair stays.
void PointPairSection::removePair(const core::Uuid& id)
{
    const auto [base, overlay] = loadedVolumes(m_view.workspace());
    if (!base || !overlay)
        return;
    SuperimpositionState& sup = m_view.workspace().superimposition();
    const SuperimpositionState::Snapshot before = sup.makeSnapshot();
    // Read before the removal, so the answer does not depend on what `removePair` does to the fit.
    // With a fit and four pairs, three remain and are solved again; with three pairs, two remain
    // and the transform is not recalculated.
    const bool hadFit = sup.fit().has_value();
    sup.removePair(id);
    // The new fit is not announced: a failed solve leaves no fit and the old note as it was.
    if (hadFit && sup.pairs().size() >= 3)
        sup.solveFromPairs(*base, *overlay);
    // The snapshot precedes both the removal and the new solve, so a single undo takes back the
    // two together.
    sup.registerSnapshotUndo(before, QStringLiteral("Удаление пары точек"));
}

// Works without loaded volumes, unlike `removePair`, because nothing is solved again.
void PointPairSection::clearPairs()
{
    SuperimpositionState& sup = m_view.workspace().superimposition();
    const SuperimpositionState::Snapshot before = sup.makeSnapshot();
    sup.clearPairs();
    sup.registerSnapshotUndo(before, QStringLiteral("Удаление пар точек"));
    // Stores the emptied list at once, provided there is a key for the current pair of series.
    if (const auto key = m_view.superimpositionKey())
        sup.saveNow(key->first, key->second);
}

} // namespace quor::comparisonview
