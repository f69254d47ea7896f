// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/AutoRegistrationSection.h"

#include "comparisonview/ComparisonCards.h"
#include "comparisonview/ComparisonTexts.h"
#include "comparisonview/ComparisonView.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "comparisonview/SuperimpositionPanel.h"
#include "ui/Fonts.h"
#include "ui/QuorButton.h"
#include "ui/QuorSlider.h"
#include "ui/QuorStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quor::comparisonview {

// Builds the panel section for automatic alignment and keeps it in step with the superimposition
// state. The constructor creates and wires the widgets once; `refresh` copies the state into them,
// while drags and clicks go the other way, into the state. Neither `start` nor `cancel` refreshes
// the widgets itself, so a later `refresh` has to show what changed. The slider range stretches to
// hold an unusual size: 15 mm gives 15 to 140, 200 mm gives 20 to 200.
std::pair<double, double> autoRegionRange(double sizeMM)
{
    return {std::min(sizeMM, 20.0), std::max(sizeMM, 140.0)};
}

AutoRegistrationSection::AutoRegistrationSection(ComparisonView& view, SuperimpositionPanel& panel, QWidget* parent)
    : QWidget(parent), m_view(view)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(panelText(QStringLiteral("Автоматическое совмещение"), 14, true, this, QFont::DemiBold));
    column->addWidget(panelText(
        QStringLiteral("Наведите перекрестие на то, что НЕ менялось между снимками, и задайте размер области. У "
                       "импланта и графта это базальная кость челюсти и соседние зубы без лечения; на большом поле у "
                       "ортодонтии — основание черепа. Зона лечения в области сама исказит подгонку."),
        11, false, this));

    // The region: neither undoable nor stored, but its drag ends like every panel slider's.
    auto* region = new QVBoxLayout;
    region->setSpacing(6);
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    labelRow->addWidget(panelText(QStringLiteral("Размер области"), 12, false, this));
    labelRow->addStretch(1);
    m_regionValue = new QLabel(this);
    // Fixed as rich text, so Qt does not guess the format from each readout that `refresh` sets.
    m_regionValue->setTextFormat(Qt::RichText);
    labelRow->addWidget(m_regionValue);
    region->addLayout(labelRow);
    const double size = m_view.workspace().superimposition().autoRegionSizeMM();
    const auto [lower, upper] = autoRegionRange(size);
    m_region = new ui::QuorSlider(lower, upper, size, this);
    m_region->setAccessibleName(QStringLiteral("Размер области"));
    // `begin` opens the edit on the panel and the end of editing closes it, so the two connections
    // belong together. The panel is the receiver of both, so they vanish with it.
    connect(m_region, &ui::QuorSlider::begin, &panel, &SuperimpositionPanel::beginSliderEdit);
    connect(m_region, &ui::QuorSlider::editingChanged, &panel, [&panel](bool editing) {
        // The start of an edit has already arrived through `begin`; only the end is passed on
        // here.
        if (!editing)
            panel.endSliderEdit();
    });
    connect(m_region, &ui::QuorSlider::valueChanged, this, [this](double v) {
        // While `refresh` moves the slider, its values come from the state and must not be written
        // back into it.
        if (!m_updating)
            m_view.workspace().superimposition().setAutoRegionSizeMM(v);
    });
    region->addWidget(m_region);
    column->addLayout(region);

    m_progress = new QWidget(this);
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    progress->addWidget(new ComparisonSpinner(m_progress), 0, Qt::AlignVCenter);
    auto* running = panelText(QStringLiteral("Идёт расчёт…"), 12, true, m_progress);
    running->setWordWrap(false);
    progress->addWidget(running, 0, Qt::AlignVCenter);
    progress->addStretch(1);
    // A child of the progress row, so it appears and disappears with the running search.
    auto* cancelButton = new ui::QuorButton(QStringLiteral("Отмена"), ui::QuorButtonKind::ghost, m_progress);
    cancelButton->setCompact(true);
    cancelButton->setHelp(QStringLiteral("Остановить расчёт: положение останется прежним"));
    connect(cancelButton, &ui::QuorButton::clicked, this, &AutoRegistrationSection::cancel);
    progress->addWidget(cancelButton);
    column->addWidget(m_progress);

    m_start = new ui::QuorButton(QStringLiteral("Совместить автоматически"), ui::QuorButtonKind::primary, this);
    m_start->setCompact(true);
    connect(m_start, &ui::QuorButton::clicked, this, &AutoRegistrationSection::start);
    column->addWidget(m_start, 0, Qt::AlignLeft);

    m_failure = new ui::QuorStatusNote(ui::QuorStatus::danger, {}, 12, this);
    column->addWidget(m_failure);

    // The score card and the caution below it share this parent, so a score is not shown without
    // the caution.
    m_scores = new QWidget(this);
    auto* scores = new QVBoxLayout(m_scores);
    scores->setContentsMargins(0, 0, 0, 0);
    scores->setSpacing(4);
    auto* card = new PanelCard(m_scores);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(10, 8, 10, 8);
    cardRow->setSpacing(8);
    // This colour is only a start value; `refresh` sets the one that belongs to the score.
    m_dot = new PanelDot(8, 4, ui::statusColour(ui::QuorStatus::good), card);
    cardRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_similarity = panelText({}, 12, true, card);
    m_similarity->setWordWrap(false);
    m_similarity->setFont(ui::uiFont(12, QFont::Normal, true));
    cardRow->addWidget(m_similarity, 0, Qt::AlignVCenter);
    m_initial = panelText({}, 11, false, card);
    m_initial->setWordWrap(false);
    m_initial->setFont(ui::uiFont(11, QFont::Normal, true));
    cardRow->addWidget(m_initial, 0, Qt::AlignVCenter);
    cardRow->addStretch(1);
    scores->addWidget(card);
    scores->addWidget(panelText(QStringLiteral("Схожесть — мера совпадения яркости в выбранной области, а не "
                                               "подтверждение клинической верности. Проверьте результат глазом."),
                                11, false, m_scores));
    column->addWidget(m_scores);
    // Has to stay last: `refresh` uses the widgets made above without null checks.
    refresh();
}

void AutoRegistrationSection::refresh()
{
    const SuperimpositionState& sup = m_view.workspace().superimposition();
    const double size = sup.autoRegionSizeMM();
    // Only the readout is rounded to whole millimetres: a size of 62.6 reads 63, while the state
    // and the slider keep 62.6.
    m_regionValue->setText(ui::readoutText(QString::number(std::lround(size)), QStringLiteral("мм"), 12));
    // Raised around the range and value changes, since either may make the slider report a new
    // value, which the handler would store as the user's choice.
    m_updating = true;
    const auto [lower, upper] = autoRegionRange(size);
    // The range goes first, so that a size outside the old limits meets limits that already
    // include it.
    m_region->setRange(lower, upper);
    // During a drag the state already holds the slider's own value, and this test leaves the
    // slider alone then.
    if (std::abs(m_region->value() - size) > 1e-9)
        m_region->setValue(size);
    m_updating = false;

    // The progress row and the start button replace each other, so a second search cannot be
    // started from here while one runs.
    m_progress->setVisible(sup.isAutoRegistering());
    m_start->setVisible(!sup.isAutoRegistering());
    m_failure->setVisible(sup.autoFailure().has_value());
    if (sup.autoFailure())
        m_failure->setText(QString::fromStdString(*sup.autoFailure()));
    // Without a score the column is hidden and its old texts stay in place unseen; the next score
    // overwrites them.
    m_scores->setVisible(sup.autoScore().has_value());
    if (const auto score = sup.autoScore()) {
        // Status and wording come from the same call, so the dot's colour and the text cannot
        // disagree.
        const auto [status, line] = similarityLine(*score);
        m_dot->setColour(ui::statusColour(status));
        m_similarity->setText(QString::fromStdString(line));
        QString spoken = m_similarity->text();
        // The initial score is optional on its own: without it the label is hidden and the spoken
        // name holds the similarity line alone.
        m_initial->setVisible(sup.autoInitialScore().has_value());
        if (const auto initial = sup.autoInitialScore()) {
            m_initial->setText(QString::fromStdString(initialSimilarityText(*initial)));
            spoken += QStringLiteral(", ") + m_initial->text();
        }
        // The whole column is announced as one phrase, the result followed by the initial value
        // after a comma.
        m_scores->setAccessibleName(spoken);
    }
}

void AutoRegistrationSection::start()
{
    ComparisonWorkspace& ws = m_view.workspace();
    // The primary side goes first and the crosshair is the primary's, in its millimetres. The
    // region size is not passed, since the slider has already stored it in the same state object.
    // Absent volumes are not tested here; they are handed on as they are.
    ws.superimposition().startAutoRegistration(ws.primaryMPR().volume(), ws.secondaryMPR().volume(),
                                               ws.primaryMPR().crosshairMM(), m_view.superimpositionKey());
}

void AutoRegistrationSection::cancel()
{
    m_view.workspace().superimposition().cancelAutoRegistration();
}

} // namespace quor::comparisonview
