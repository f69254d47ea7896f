// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/SuperimpositionPanel.h"

#include "comparison/SuperimpositionTransform.h"
#include "comparisonview/AutoRegistrationSection.h"
#include "comparisonview/ComparisonTexts.h"
#include "comparisonview/ComparisonView.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "comparisonview/PointPairSection.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorSegmented.h"
#include "ui/QuorSlider.h"
#include "ui/QuorStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace quor::comparisonview {

namespace {

// Lays out the superimposition settings (blend, display choice, the automatic and point-pair
// sections, six manual sliders, confirmation) and supplies small text, card and dot widgets that
// the sections share. Controls write straight to the workspace's `SuperimpositionState`; `refresh`
// copies the state back into the controls, with guards that keep this copy from counting as a user
// edit. A slider drag runs in a fixed order: its begin takes a snapshot, value changes move the
// overlay live, and its end registers one undo step and saves.
double component(const core::Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Works on a copy and returns it, so the caller's vector is unchanged. Indices 0 and 1 mean x and
// y; any other index falls through to z, so callers must pass 0 to 2.
core::Vec3 withComponent(core::Vec3 v, int i, double value)
{
    (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = value;
    return v;
}

QLabel* text(const QString& value, double size, bool primary, QWidget* parent, QFont::Weight weight = QFont::Normal)
{
    return panelText(value, size, primary, parent, weight);
}

} // namespace

// Wrapping is on by default for the explanatory texts; labels for a single value or number switch
// it off after creation. Secondary text is the same colour at an alpha of 204 out of 255, about
// 80%.
QLabel* panelText(const QString& value, double size, bool primary, QWidget* parent, QFont::Weight weight)
{
    auto* label = new QLabel(value, parent);
    label->setFont(ui::uiFont(size, weight));
    label->setWordWrap(true);
    label->setStyleSheet(primary ? QStringLiteral("color: rgb(242,244,248);")
                                 : QStringLiteral("color: rgba(242,244,248,204);"));
    return label;
}

void PanelCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::Palette::quorFillSubtle());
    painter.drawRoundedRect(QRectF(rect()), 9, 9);
}

// The radius decides the shape: side 8 with radius 4 gives a circle, side 10 with radius 2 a
// square with rounded corners.
PanelDot::PanelDot(int side, double radius, QColor colour, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_colour(std::move(colour))
{
    setFixedSize(side, side);
}

// `refresh` passes a colour on each run, so an unchanged one returns early and causes no repaint.
void PanelDot::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void PanelDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

std::string manualSliderText(double value, bool degrees)
{
    char number[32];
    std::snprintf(number, sizeof number, "%+.1f", value);
    return std::string(number) + (degrees ? "°" : " мм");
}

// Widens the usual range just enough to hold a value outside it, as a solved transform may
// produce. With a reach of 60, a value of 12 gives -60 to 60 and 75 gives -60 to 75; with a reach
// of 30, -40 gives -40 to 30.
std::pair<double, double> manualSliderRange(double value, double reach)
{
    return {std::min(value, -reach), std::max(value, reach)};
}

// One manual slider. Indices 0 to 2 are the x, y and z shifts, 3 to 5 the rotations about the same
// axes. `updating` is true while `refresh` moves the slider, so its signal is not taken for a user
// edit.
struct SuperimpositionPanel::Row {
    int index = 0;
    QLabel* value = nullptr;
    ui::QuorSlider* slider = nullptr;
    bool updating = false;
};

// Builds every control once, top to bottom, and connects it to the state. Labels that depend on
// the state start empty and are filled by the `refresh` at the end.
SuperimpositionPanel::SuperimpositionPanel(ComparisonView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    SuperimpositionState& sup = m_view.workspace().superimposition();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->addWidget(text(QStringLiteral("Наложение исследований"), 18, true, this, QFont::DemiBold), 1);
    auto* close = new ui::QuorCloseButton(QStringLiteral("Скрыть настройки наложения"), this);
    connect(close, &ui::QuorCloseButton::clicked, this, [this] { m_view.setShowSuperimpositionControls(false); });
    header->addWidget(close);
    column->addLayout(header);

    // Blend: neither undoable nor stored.
    auto* blendRow = new QHBoxLayout;
    blendRow->addWidget(text(QStringLiteral("Переход: первое → второе"), 12, false, this));
    blendRow->addStretch(1);
    m_blendValue = text({}, 13, true, this);
    m_blendValue->setWordWrap(false);
    blendRow->addWidget(m_blendValue);
    column->addLayout(blendRow);
    // Starts at the current opacity and is connected only afterwards, so creating it writes
    // nothing back to the state.
    auto* blend = new ui::QuorSlider(0, 1, sup.opacity(), this);
    blend->setAccessibleName(QStringLiteral("Переход: первое → второе"));
    connect(blend, &ui::QuorSlider::valueChanged, this, [this](double v) { m_view.workspace().superimposition().setOpacity(v); });
    m_blend = blend;
    column->addWidget(blend);
    column->addWidget(text(QStringLiteral("Слева — только первое исследование, справа — только второе. Посередине оба."),
                           11, false, this));

    column->addWidget(text(QStringLiteral("Показывать"), 12, false, this));
    ui::QuorSegmentedStyle style;
    style.font = 12;
    style.hPad = 8;
    style.height = 26;
    style.fill = true;
    using Display = SuperimpositionState::Display;
    // The display values travel through the control as integers; the handler below casts them
    // back, so both places must use the same enum.
    auto* display = new ui::QuorSegmented({{QStringLiteral("Оба"), static_cast<int>(Display::both)},
                                           {QStringLiteral("Первое"), static_cast<int>(Display::baseOnly)},
                                           {QStringLiteral("Второе"), static_cast<int>(Display::overlayOnly)}},
                                          static_cast<int>(sup.display()), style, this);
    connect(display, &ui::QuorSegmented::selectionChanged, this, [this](const QVariant& value) {
        m_view.workspace().superimposition().setDisplay(static_cast<Display>(value.toInt()));
    });
    m_display = display;
    column->addWidget(display);
    m_displayHint = text({}, 11, false, this);
    column->addWidget(m_displayHint);

    column->addWidget(new ui::QuorHairline(this));
    // The section receives a panel that is still under construction: the point-pair section and
    // the slider rows do not exist yet, so its constructor must not reach for them.
    m_auto = new AutoRegistrationSection(m_view, *this, this);
    column->addWidget(m_auto);
    column->addWidget(new ui::QuorHairline(this));
    m_pairs = new PointPairSection(m_view, this);
    column->addWidget(m_pairs);
    column->addWidget(new ui::QuorHairline(this));
    column->addWidget(text(QStringLiteral("Совмещение вручную"), 14, true, this, QFont::DemiBold));
    column->addWidget(text(QStringLiteral("Двигайте второе исследование, пока ориентиры не совпадут с первым. Опора — то, "
                                          "что не менялось: базальная кость челюсти, зубы без лечения; на большом поле у "
                                          "ортодонтии — основание черепа. Поворот идёт вокруг перекрестия."),
                           11, false, this));
    // The order is part of the logic: `refresh` and `setManualValue` derive shift or rotation and
    // the axis from the position in this list. Reordering the labels alone would make sliders move
    // the wrong axis.
    const char* labels[] = {"Вправо — влево", "Вперёд — назад", "Вниз — вверх",
                            "Наклон вперёд — назад", "Наклон вбок", "Вокруг оси тела"};
    for (int i = 0; i < 6; ++i) {
        if (i == 0 || i == 3) {
            auto* caption = text(i == 0 ? QStringLiteral("СДВИГ") : QStringLiteral("ПОВОРОТ"), 11, false, this, QFont::DemiBold);
            QFont font = ui::uiFont(11, QFont::DemiBold, true);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
            caption->setFont(font);
            column->addWidget(caption);
        }
        // Each row has its own heap allocation, so the pointer captured by the lambdas below stays
        // valid when the vector grows.
        auto* row = m_rows.emplace_back(std::make_unique<Row>()).get();
        row->index = i;
        auto* labelRow = new QHBoxLayout;
        labelRow->setSpacing(6);
        if (i < 3) {
            auto* dot = new QLabel(this);
            dot->setFixedSize(6, 6);
            const char* colours[] = {"rgb(255,140,140)", "rgb(153,242,153)", "rgb(140,191,255)"};
            dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(QString::fromLatin1(colours[i])));
            labelRow->addWidget(dot, 0, Qt::AlignVCenter);
        }
        labelRow->addWidget(text(QString::fromUtf8(labels[i]), 12, false, this));
        labelRow->addStretch(1);
        row->value = text({}, 12, true, this);
        row->value->setWordWrap(false);
        row->value->setFont(ui::uiFont(12, QFont::Normal, true));
        labelRow->addWidget(row->value);
        column->addLayout(labelRow);
        // This range holds only until the first `refresh`, which sets 60 mm either way for shifts
        // and 30 degrees for rotations, or more if the value needs it.
        row->slider = new ui::QuorSlider(-60, 60, 0, this);
        row->slider->setAccessibleName(QString::fromUtf8(labels[i]));
        // The snapshot must exist before the first value change of a drag, because undo returns to
        // exactly that state.
        connect(row->slider, &ui::QuorSlider::begin, this, &SuperimpositionPanel::beginSliderEdit);
        connect(row->slider, &ui::QuorSlider::editingChanged, this, [this](bool editing) {
            if (!editing)
                endSliderEdit();
        });
        // Values are applied during the drag, without undo or saving; both wait for the end of the
        // edit.
        connect(row->slider, &ui::QuorSlider::valueChanged, this, [this, row](double v) {
            if (!row->updating)
                setManualValue(row->index, v);
        });
        column->addWidget(row->slider);
    }
    m_confirmedNote = new ui::QuorStatusNote(ui::QuorStatus::good, QStringLiteral("Совмещение подтверждено"), 12, this);
    column->addWidget(m_confirmedNote);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* reset = new ui::QuorButton(QStringLiteral("Сбросить"), ui::QuorButtonKind::ghost, this);
    reset->setCompact(true);
    reset->setHelp(QStringLiteral("Вернуть второе исследование в исходное положение. Вернуть — Ctrl+Z"));
    connect(reset, &ui::QuorButton::clicked, this, &SuperimpositionPanel::resetSuperimposition);
    auto* confirm = new ui::QuorButton(QStringLiteral("Подтвердить совмещение"), ui::QuorButtonKind::ghost, this);
    confirm->setCompact(true);
    connect(confirm, &ui::QuorButton::clicked, this, &SuperimpositionPanel::toggleConfirmation);
    m_reset = reset;
    m_confirm = confirm;
    buttons->addWidget(reset);
    buttons->addWidget(confirm);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addWidget(text(QStringLiteral("Подтверждение ставится вручную. Quor не проверяет клиническую правильность "
                                          "совмещения."),
                           11, false, this));
    column->addStretch(1);
    refresh();
}

// Defined here and not in the header because `Row` is complete only in this file, and destroying a
// `unique_ptr` to it needs the complete type.
SuperimpositionPanel::~SuperimpositionPanel() = default;

// Brings all controls in line with the state, including those of the two embedded sections. It can
// run in the middle of a drag, so a slider that already has the right value is left alone.
void SuperimpositionPanel::refresh()
{
    const SuperimpositionState& sup = m_view.workspace().superimposition();
    char percent[16];
    std::snprintf(percent, sizeof percent, "%.0f%%", sup.opacity() * 100.0);
    m_blendValue->setText(QString::fromLatin1(percent));
    auto* blend = static_cast<ui::QuorSlider*>(m_blend);
    // The tolerance ignores rounding noise and stops the loop in which a slider changes the state,
    // the state refreshes the panel and the panel sets the slider again.
    if (std::abs(blend->value() - sup.opacity()) > 1e-9)
        blend->setValue(sup.opacity());
    auto* display = static_cast<ui::QuorSegmented*>(m_display);
    display->setSelection(static_cast<int>(sup.display()));
    // While points are being placed the shown study is switched automatically, so the manual
    // choice is locked and the hint below says why.
    display->setEnabled(!sup.isPlacingPoints());
    m_displayHint->setText(sup.isPlacingPoints() ? QStringLiteral("При расстановке точек снимок выбирается автоматически.")
                                                 : QStringLiteral("Щёлкайте между снимками, чтобы проверить совмещение."));
    for (const auto& row : m_rows) {
        // Splits the row index into kind and axis: row 4 is a rotation and 4 % 3 = 1, so it shows
        // the y angle.
        const bool rotation = row->index >= 3;
        const double v = component(rotation ? sup.transform().rotationDeg : sup.transform().translationMM, row->index % 3);
        const auto [lower, upper] = manualSliderRange(v, rotation ? 30.0 : 60.0);
        row->value->setText(QString::fromStdString(manualSliderText(v, rotation)));
        // Without this flag, `setRange` or `setValue` could emit a change that reaches
        // `setManualValue` and writes to the state being read here.
        row->updating = true;
        // The range goes first, so the new value already lies inside it when it is set.
        row->slider->setRange(lower, upper);
        if (std::abs(row->slider->value() - v) > 1e-9)
            row->slider->setValue(v);
        row->updating = false;
    }
    m_auto->refresh();
    m_pairs->refresh();
    m_confirmedNote->setVisible(sup.isConfirmed());
    // Reset is disabled only when there is nothing to take back. A confirmed superimposition at
    // the identity transform can still be reset, because the confirmation itself counts.
    m_reset->setEnabled(!(isIdentityTransform(sup.transform()) && !sup.isConfirmed()));
    auto* confirm = static_cast<ui::QuorButton*>(m_confirm);
    confirm->setTitle(sup.isConfirmed() ? QStringLiteral("Снять подтверждение") : QStringLiteral("Подтвердить совмещение"));
    confirm->setHelp(sup.isConfirmed() ? QStringLiteral("Совмещение снова станет неподтверждённым")
                                       : QStringLiteral("Отметить, что вы проверили совмещение глазом"));
}

// Replaces one component of the transform and keeps the other two of the same kind. It registers
// no undo step and saves nothing, so a caller other than a slider has to see to both.
void SuperimpositionPanel::setManualValue(int row, double value)
{
    ComparisonWorkspace& ws = m_view.workspace();
    SuperimpositionState& sup = ws.superimposition();
    if (row < 3) {
        sup.setTranslationMM(withComponent(sup.transform().translationMM, row, value));
        return;
    }
    // Row 3 is the x angle, so 3 is subtracted to get the axis: row 5 becomes index 2, the z
    // angle.
    const core::Vec3 angles = withComponent(sup.transform().rotationDeg, row - 3, value);
    // The pivot is the primary side's crosshair, converted to a point relative to the base volume.
    // Without that volume no pivot can be worked out, and only the angles are set.
    if (const VolumePtr base = ws.primaryMPR().volume())
        sup.setRotationAboutPivot(angles, comparison::centeredPatientPoint(*base, ws.primaryMPR().crosshairMM()));
    else
        sup.setRotationDeg(angles);
}

// Remembers the state before the drag; `endSliderEdit` consumes it. A new begin replaces a
// snapshot left over from an edit that never ended.
void SuperimpositionPanel::beginSliderEdit()
{
    m_sliderSnapshot = m_view.workspace().superimposition().makeSnapshot();
}

// An end without a matching begin is ignored, as there is no earlier state to return to.
void SuperimpositionPanel::endSliderEdit()
{
    if (!m_sliderSnapshot)
        return;
    const SuperimpositionState::Snapshot before = *m_sliderSnapshot;
    // Cleared before the undo step is registered, so a second end signal for the same drag cannot
    // add another step.
    m_sliderSnapshot.reset();
    SuperimpositionState& sup = m_view.workspace().superimposition();
    sup.registerSnapshotUndo(before, QStringLiteral("Правка совмещения"));
    // Saves once per drag and not on each value change; without a key for the pair nothing is
    // written.
    if (const auto key = m_view.superimpositionKey())
        sup.saveNow(key->first, key->second);
}

// The snapshot comes before `reset`, so undo restores the state from before it. There is no direct
// save here, unlike at the end of a slider edit; storing is left to the workspace's own saving of
// changes.
void SuperimpositionPanel::resetSuperimposition()
{
    SuperimpositionState& sup = m_view.workspace().superimposition();
    const SuperimpositionState::Snapshot before = sup.makeSnapshot();
    sup.reset();
    sup.registerSnapshotUndo(before, QStringLiteral("Сброс совмещения"));
}

// Confirming and withdrawing the confirmation share this one path, and each is its own undo step.
// The transform is not touched.
void SuperimpositionPanel::toggleConfirmation()
{
    SuperimpositionState& sup = m_view.workspace().superimposition();
    const SuperimpositionState::Snapshot before = sup.makeSnapshot();
    sup.setConfirmed(!sup.isConfirmed());
    sup.registerSnapshotUndo(before, QStringLiteral("Подтверждение совмещения"));
}

} // namespace quor::comparisonview
