// SPDX-License-Identifier: LicenseRef-Quor
#include "orthoview/OrthodonticAnalysisPanel.h"

#include "ortho/BoltonAnalysis.h"
#include "orthoview/OrthodonticPanelWidgets.h"
#include "scanlibrary/ScanSession.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorSegmented.h"
#include "ui/QuorStatus.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace quor::orthoview {

namespace Rules = OrthodonticPanelRules;
namespace Measure = ortho::OrthodonticMeasurements;

namespace {

// Shows a session's orthodontic analysis as a side panel: a fixed header, section switcher and
// footer around a scroll area whose content is built anew when the record, the models, the active
// target or the section changes. The numbers, texts and button states are worked out during that
// build by the ortho and Rules functions, so the widgets inside the scroll area hold no state that
// must survive. Clicks there do not edit the record; they leave through m_callbacks, and the panel
// catches up when the session signals a change or setActiveTarget is called. The chosen section is
// the one thing the panel changes by itself.
QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

/// The header's symbol at a fixed size.
class SymbolMark : public QWidget {
public:
    SymbolMark(QString symbol, double size, QColor colour, QWidget* parent)
        : QWidget(parent), m_symbol(std::move(symbol)), m_size(size), m_colour(colour)
    {
        // Rounded up so that a symbol with a fractional side is not cut at the widget's edge.
        const int side = static_cast<int>(std::ceil(ui::Symbols::side(size)));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        ui::Symbols::paint(painter, QRectF(rect()), m_symbol, m_size, m_colour, QFont::Medium);
    }

private:
    QString m_symbol;
    double m_size;
    QColor m_colour;
};

QString scrollStyle()
{
    // The QWidget > QWidget part reaches the content widget inside the viewport; without it the
    // content could paint its own background over the panel's glass.
    return QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                          "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
                          "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 64); border-radius: 3px;"
                          " min-height: 20px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
}

QWidget* instructionBox(const std::vector<const char*>& lines, QWidget* host)
{
    auto* box = new PanelCard(false, 6, host);
    for (const char* line : lines)
        box->stack()->addWidget(panelLabel(QString::fromUtf8(line), 12, ui::Palette::quorTextSecondary(), box,
                                           QFont::Normal, false, true));
    return box;
}

// An absent value still gets its row, with the text valueText returns for it and no unit, so the
// card keeps the same rows whether or not a value can be computed. isSigned is passed on to
// valueText and is set for the discrepancy row alone.
QWidget* measurementRow(const char* label, std::optional<double> valueMM, bool isSigned, QWidget* host)
{
    auto* row = new QWidget(host);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(panelLabel(QString::fromUtf8(label), 12, ui::Palette::quorTextSecondary(), row));
    line->addStretch(1);
    const QString value = qs(Rules::valueText(valueMM, isSigned));
    if (valueMM) {
        auto* readout = new QLabel(ui::readoutText(value, QStringLiteral("мм"), 12), row);
        // readoutText returns markup, so the format is fixed here instead of leaving QLabel to
        // detect it from the text.
        readout->setTextFormat(Qt::RichText);
        line->addWidget(readout);
    } else {
        line->addWidget(panelLabel(value, 12, ui::Palette::quorTextSecondary(), row));
    }
    return row;
}

ui::QuorButton* compactButton(const QString& title, ui::QuorButtonKind kind, const QString& help, QWidget* parent)
{
    auto* button = new ui::QuorButton(title, kind, parent);
    button->setCompact(true);
    button->setHelp(help);
    button->setAccessibleName(title);
    return button;
}

ui::QuorPanelButton* panelButton(const QString& title, const QString& help, QWidget* parent)
{
    auto* button = new ui::QuorPanelButton(title, {}, parent);
    button->setHelp(help);
    button->setAccessibleName(title);
    return button;
}

// Runs a callback if one is set, so an owner may leave any of them empty and the click then does
// nothing. The arguments are taken by value, so they stay valid even if the callback leads to a
// rebuild that replaces the widget that was clicked.
template <typename F, typename... Args>
void call(const F& callback, Args... args)
{
    if (callback)
        callback(args...);
}

} // namespace

// Builds the parts that stay for the panel's lifetime and then fills the scroll area through
// rebuild. The session is held by reference and read on each rebuild, so it must outlive the
// panel's use of it.
OrthodonticAnalysisPanel::OrthodonticAnalysisPanel(scanlibrary::ScanSession& session,
                                                   OrthodonticPanelCallbacks callbacks, QWidget* parent)
    : ui::QuorGlass(14, ui::QuorGlassWeight::large, parent), m_session(session), m_callbacks(std::move(callbacks)),
      m_switcher(nullptr), m_scroll(new QScrollArea(this))
{
    // activeToothCard repeats this width when it decides how to place its buttons, so both have to
    // change together.
    setFixedWidth(350);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 10, 10);
    headerRow->setSpacing(10);
    headerRow->addWidget(new SymbolMark(QStringLiteral("square.grid.3x3"), 16, ui::Palette::quorTextSecondary(), header));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(panelLabel(QStringLiteral("Анализ моделей"), 16, ui::Palette::quorText(), header, QFont::DemiBold));
    titles->addWidget(panelLabel(QStringLiteral("Размеры зубов, место и размеры дуг"), 12,
                                 ui::Palette::quorTextSecondary(), header));
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    auto* close = new ui::QuorCloseButton(QStringLiteral("Закрыть анализ"), header);
    connect(close, &ui::QuorCloseButton::clicked, this, [this] { call(m_callbacks.onClose); });
    headerRow->addWidget(close);
    column->addWidget(header);

    QList<ui::QuorSegmented::Option> options;
    // The section's enum value serves as the option's id. It comes back as a QVariant in
    // selectionChanged and is cast to the enum again, so the two casts must stay a matching pair.
    for (const auto s : {OrthodonticPanelSection::teeth, OrthodonticPanelSection::space, OrthodonticPanelSection::arch})
        options.append({QString::fromUtf8(Rules::sectionTitle(s)), static_cast<int>(s)});
    ui::QuorSegmentedStyle style;
    style.font = 13;
    style.hPad = 8;
    style.height = 28;
    style.fill = true;
    // Created without a parent; adding it to switchRow below hands it to switchHost.
    m_switcher = new ui::QuorSegmented(options, static_cast<int>(m_section), style);
    connect(m_switcher, &ui::QuorSegmented::selectionChanged, this,
            [this](const QVariant& value) { setSection(static_cast<OrthodonticPanelSection>(value.toInt())); });
    auto* switchHost = new QWidget(this);
    auto* switchRow = new QHBoxLayout(switchHost);
    switchRow->setContentsMargins(14, 10, 14, 10);
    switchRow->addWidget(m_switcher);
    column->addWidget(switchHost);

    m_scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width. With the horizontal bar switched off, content
    // kept at its own wider size could not be scrolled into view.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(scrollStyle());
    // The stretch gives the spare height to the scroll area, so the header, the switcher and the
    // footer keep their own heights.
    column->addWidget(m_scroll, 1);

    auto* clearHost = new QWidget(this);
    auto* clearRow = new QHBoxLayout(clearHost);
    clearRow->setContentsMargins(14, 14, 14, 14);
    auto* clearAll = compactButton(QStringLiteral("Очистить весь анализ"), ui::QuorButtonKind::danger,
                                   QStringLiteral("Удалить размеры зубов, анализ места и размеры дуг этого скана"),
                                   clearHost);
    connect(clearAll, &ui::QuorButton::clicked, this, [this] { call(m_callbacks.onClearAll); });
    clearRow->addWidget(clearAll);
    clearRow->addStretch(1);
    column->addWidget(clearHost);

    // Both signals are needed: widths depend on the markup and also on which models are loaded and
    // how they are transformed, so a change of either can make a displayed number stale.
    connect(&m_session, &scanlibrary::ScanSession::orthodonticAnalysisChanged, this, [this] { rebuild(); });
    connect(&m_session, &scanlibrary::ScanSession::modelsChanged, this, [this] { rebuild(); });
    // The first build has to come after m_scroll is set up. No content is installed yet, so
    // takeWidget returns null and there is nothing to remove.
    rebuild();
}

// Tells the panel what the user is marking now; an empty target means nothing is active. The
// target drives the chip and landmark highlighting, the active tooth card and the line controls,
// but the visible section does not change with it.
void OrthodonticAnalysisPanel::setActiveTarget(std::optional<OrthodonticAnnotationTarget> target)
{
    // An unchanged target skips the rebuild, so repeated calls with the same value do not replace
    // the widgets under the pointer.
    if (target == m_target)
        return;
    m_target = std::move(target);
    rebuild();
}

// Serves both the switcher's signal and calls from outside, so it has to leave the switcher and
// m_section in agreement whichever side started the change.
void OrthodonticAnalysisPanel::setSection(OrthodonticPanelSection section)
{
    if (section == m_section)
        return;
    // Stored before the switcher is updated: should setSelection emit selectionChanged, the nested
    // call finds the section unchanged and returns at the check above.
    m_section = section;
    m_switcher->setSelection(static_cast<int>(section));
    // Must come before rebuild, which reads the scroll position and restores it; otherwise the new
    // section would open at the offset of the old one.
    m_scroll->verticalScrollBar()->setValue(0);
    rebuild();
}

// The widget returned belongs to the scroll area and is replaced by the next rebuild, so callers
// should fetch it again instead of keeping the pointer.
QWidget* OrthodonticAnalysisPanel::sectionContent() const
{
    return m_scroll->widget();
}

// Replaces the whole content of the scroll area from the current session, target and section. The
// new content is completed first and swapped in afterwards, and the user's scroll position is
// carried over so that placing a point does not make the list jump.
void OrthodonticAnalysisPanel::rebuild()
{
    // Read before the swap, because taking the old content out can reset the scroll bar.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);
    switch (m_section) {
    case OrthodonticPanelSection::teeth: addTeethSection(column, content); break;
    case OrthodonticPanelSection::space: addSpaceSection(column, content); break;
    case OrthodonticPanelSection::arch: addArchSection(column, content); break;
    }
    // Added after the switch, so the review button closes each of the three sections.
    column->addWidget(reviewBlock(content));
    column->addStretch(1);
    // The old content may be the sender of the click that led here: delete it later.
    if (QWidget* old = m_scroll->takeWidget()) {
        // deleteLater leaves the widget alive until control returns to the event loop; hiding it
        // keeps it from showing as a leftover until then.
        old->hide();
        old->deleteLater();
    }
    // The scroll area takes ownership here; content was created without a parent.
    m_scroll->setWidget(content);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

void OrthodonticAnalysisPanel::addTeethSection(QVBoxLayout* column, QWidget* host)
{
    column->addWidget(instructionBox({"1. Выберите зуб по FDI.",
                                      "2. Поставьте мезиальную и дистальную точки максимальной ширины.",
                                      "Удерживайте и тяните мышь, чтобы повернуть модель. Одиночный клик ставит точку."},
                                     host));
    column->addWidget(jawTeethGroup(OrthodonticJaw::upper, host));
    column->addWidget(jawTeethGroup(OrthodonticJaw::lower, host));
    // The card appears only when the target names a tooth; with another kind of target, or none,
    // the section goes straight from the chips to the Bolton block.
    if (const auto fdi = Rules::activeTooth(m_target))
        column->addWidget(activeToothCard(*fdi, host));
    column->addWidget(boltonBlock(host));
}

QWidget* OrthodonticAnalysisPanel::jawTeethGroup(OrthodonticJaw jaw, QWidget* host)
{
    auto* group = new QWidget(host);
    auto* stack = new QVBoxLayout(group);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(panelLabel(QString::fromUtf8(Rules::jawTitle(jaw)), 13, ui::Palette::quorText(), group,
                                QFont::DemiBold));
    // The chips are still added without a model for the jaw; the note only tells the user why
    // there may be nothing to measure.
    if (!Rules::jawHasModel(m_session.models(), jaw))
        stack->addWidget(new ui::QuorStatusNote(ui::QuorStatus::warn, QStringLiteral("Модель не назначена"), 11, group));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    const auto& teeth = Rules::chipTeeth(jaw);
    for (std::size_t i = 0; i < teeth.size(); ++i) {
        const std::int64_t fdi = teeth[i];
        // The chip's look is settled at creation from the record, the models and the target, which
        // is why setActiveTarget has to rebuild to move the highlight.
        auto* chip = new ToothChipButton(
            Rules::toothChip(m_session.orthodonticAnalysis(), fdi, m_session.models(), m_target), group);
        // fdi is captured by value, since the click comes long after the loop variable is gone.
        connect(chip, &ToothChipButton::clicked, this, [this, fdi] { call(m_callbacks.onSelectTooth, fdi); });
        // Rows of eight in the order of chipTeeth: index 9 lands in row 1, column 1.
        grid->addWidget(chip, static_cast<int>(i / 8), static_cast<int>(i % 8));
    }
    // Equal stretch keeps the eight columns evenly shared across the panel's width.
    for (int c = 0; c < 8; ++c)
        grid->setColumnStretch(c, 1);
    stack->addLayout(grid);
    return group;
}

// Shows either the measured width or the prompt for the next step, never both, followed by the two
// actions for this tooth. Both actions only report the tooth's number; the card changes once the
// session or the target does.
QWidget* OrthodonticAnalysisPanel::activeToothCard(std::int64_t fdi, QWidget* host)
{
    auto* card = new PanelCard(true, 8, host);
    const auto summary = Rules::activeToothSummary(m_session.orthodonticAnalysis(), fdi, m_session.models());
    auto* row = new QHBoxLayout;
    row->addWidget(panelLabel(qs(summary.title), 13, ui::Palette::quorText(), card, QFont::DemiBold));
    row->addStretch(1);
    if (summary.width) {
        auto* readout = new QLabel(ui::readoutText(qs(*summary.width), QStringLiteral("мм"), 13), card);
        readout->setTextFormat(Qt::RichText);
        row->addWidget(readout);
    } else {
        row->addWidget(panelLabel(qs(summary.prompt), 12, ui::Palette::quorTextSecondary(), card));
    }
    card->stack()->addLayout(row);

    auto* again = panelButton(QStringLiteral("Разметить заново"),
                              QStringLiteral("Убрать точки этого зуба и поставить их снова"), card);
    auto* missing = panelButton(QStringLiteral("Зуб отсутствует"),
                                QStringLiteral("Отметить, что этого зуба нет: в расчёт он не войдёт"), card);
    connect(again, &ui::QuorPanelButton::clicked, this, [this, fdi] { call(m_callbacks.onClearTooth, fdi); });
    connect(missing, &ui::QuorPanelButton::clicked, this, [this, fdi] { call(m_callbacks.onMarkMissing, fdi); });
    // Side by side when both fit the card (350 less the paddings), else one above the other.
    const int available = 350 - 2 * 14 - 2 * 10;
    // The available width is 350 - 28 - 20 = 302, and the 8 is the spacing set below. Hints of 150
    // and 140 need 298 and fit; 150 and 150 need 308 and are stacked. The 14 in that sum must
    // match the content margins set in rebuild.
    const bool sideBySide = again->sizeHint().width() + 8 + missing->sizeHint().width() <= available;
    QBoxLayout* actions = sideBySide ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    actions->setSpacing(8);
    for (auto* button : {again, missing}) {
        // Expanding together with the stretch of 1 lets the two buttons fill the row; in the
        // stacked layout they keep their own size policy.
        if (sideBySide)
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        actions->addWidget(button, sideBySide ? 1 : 0);
    }
    card->stack()->addLayout(actions);
    return card;
}

// Builds one card for the anterior and one for the overall analysis, both computed afresh from the
// record and the loaded models. A card without a ratio says that data is lacking and gets no
// coloured dot; its detail line depends on card.detail alone, so it can appear in either case.
QWidget* OrthodonticAnalysisPanel::boltonBlock(QWidget* host)
{
    auto* block = new QWidget(host);
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(panelLabel(QStringLiteral("Bolton"), 13, ui::Palette::quorText(), block, QFont::DemiBold));
    for (const auto kind : {ortho::BoltonAnalysisKind::anterior, ortho::BoltonAnalysisKind::overall}) {
        const auto card =
            Rules::boltonCard(ortho::boltonAnalysis(kind, m_session.orthodonticAnalysis(), m_session.models()));
        auto* box = new PanelCard(true, 8, block);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(panelLabel(qs(card.title), 12, ui::Palette::quorText(), box, QFont::DemiBold));
        row->addStretch(1);
        if (card.ratio) {
            auto* dot = new QLabel(box);
            dot->setFixedSize(8, 8);
            const QColor colour = tintColour(card.dot);
            // A radius of half the 8 pixel side turns the square label into a circle. name() gives
            // the colour as #rrggbb, so an alpha value in the tint would be lost here.
            dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(colour.name()));
            row->addWidget(dot);
            row->addWidget(panelLabel(qs(*card.ratio), 12, ui::Palette::quorText(), box, QFont::Normal, true));
        } else {
            row->addWidget(panelLabel(QStringLiteral("Недостаточно данных"), 11, ui::Palette::quorTextSecondary(), box));
        }
        box->stack()->addLayout(row);
        if (card.detail)
            box->stack()->addWidget(panelLabel(qs(*card.detail), 11, ui::Palette::quorTextSecondary(), box,
                                               QFont::Normal, false, true));
        stack->addWidget(box);
    }
    stack->addWidget(panelLabel(
        QStringLiteral("Табличные значения Bolton: 77,2% для передней группы и 91,3% для общего соотношения."), 11,
        ui::Palette::quorTextSecondary(), block, QFont::Normal, false, true));
    return block;
}

// Both jaws are shown at once, so the line of one can be drawn while the numbers of the other stay
// in view.
void OrthodonticAnalysisPanel::addSpaceSection(QVBoxLayout* column, QWidget* host)
{
    column->addWidget(instructionBox({"1. Выберите челюсть и нажмите «Разметить линию».",
                                      "2. Ставьте точки по центру зубной дуги от дистальной поверхности второго "
                                      "премоляра одной стороны до другой.",
                                      "3. Нажмите «Завершить», когда поставлено не меньше трёх точек."},
                                     host));
    column->addWidget(spaceCard(OrthodonticJaw::upper, host));
    column->addWidget(spaceCard(OrthodonticJaw::lower, host));
    column->addWidget(panelLabel(QStringLiteral("Требуемое место — сумма ширин зубов от второго премоляра до "
                                                "второго премоляра."),
                                 11, ui::Palette::quorTextSecondary(), host, QFont::Normal, false, true));
}

// Combines the computed space analysis with the controls for drawing the line. The numbers come
// from the record alone, while the controls also depend on whether this jaw's line is being marked
// now.
QWidget* OrthodonticAnalysisPanel::spaceCard(OrthodonticJaw jaw, QWidget* host)
{
    const OrthodonticModelAnalysis& record = m_session.orthodonticAnalysis();
    const auto arch = record.arch(jaw);
    const bool active = Rules::lineActive(m_target, jaw);
    const auto result = Measure::spaceAnalysis(record, jaw, m_session.models());
    auto* card = new PanelCard(true, 8, host);
    auto* title = new QHBoxLayout;
    title->addWidget(panelLabel(QString::fromUtf8(Rules::jawTitle(jaw)), 13, ui::Palette::quorText(), card,
                                QFont::DemiBold));
    title->addStretch(1);
    if (active)
        title->addWidget(panelLabel(QStringLiteral("Идёт разметка"), 11, ui::Palette::quorText(), card, QFont::Medium));
    card->stack()->addLayout(title);
    card->stack()->addWidget(measurementRow("Доступное место", result.availableMM, false, card));
    card->stack()->addWidget(measurementRow("Требуемое место", result.requiredMM, false, card));
    // The discrepancy exists only when both rows above have a value, so the status note is never
    // shown for a half-finished analysis.
    if (result.discrepancyMM) {
        card->stack()->addWidget(measurementRow("Разница", result.discrepancyMM, true, card));
        // PanelStatus is narrowed to two looks: good stays good and any other status becomes a
        // warning.
        const auto status = Rules::discrepancyStatus(*result.discrepancyMM) == PanelStatus::good ? ui::QuorStatus::good
                                                                                                 : ui::QuorStatus::warn;
        card->stack()->addWidget(new ui::QuorStatusNote(status, qs(Rules::discrepancyText(*result.discrepancyMM)), 11, card));
    }
    // Explains an empty required space: a single tooth without a width is enough to leave it
    // blank, and this text comes from the list of those teeth.
    if (const auto missing = Rules::missingTeethText(result))
        card->stack()->addWidget(
            panelLabel(qs(*missing), 11, ui::Palette::quorTextSecondary(), card, QFont::Normal, false, true));

    // spaceLineControls decides which buttons exist and whether the main one is enabled, so the
    // rules for drawing a line stay out of the widget code. The main button is always created,
    // while undo, finish and the count row appear only when the rules ask for them.
    const auto controls = Rules::spaceLineControls(arch, active);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    auto* main = panelButton(qs(controls.mainTitle), QStringLiteral("Ставить точки линии по центру зубной дуги"), card);
    main->setProminent(controls.mainProminent);
    main->setEnabled(controls.mainEnabled);
    connect(main, &ui::QuorPanelButton::clicked, this, [this, jaw] { call(m_callbacks.onBeginSpacePath, jaw); });
    buttons->addWidget(main);
    if (controls.undo) {
        auto* undo = new ui::QuorIconButton(QStringLiteral("arrow.uturn.backward"), card);
        undo->setHelp(QStringLiteral("Отменить последнюю точку"));
        undo->setAccessibleName(QStringLiteral("Отменить последнюю точку"));
        // The jaw travels with the click because both cards use the same callbacks; without it the
        // owner could not tell which line to shorten.
        connect(undo, &ui::QuorIconButton::clicked, this, [this, jaw] { call(m_callbacks.onUndoSpacePoint, jaw); });
        buttons->addWidget(undo);
    }
    if (controls.finish) {
        auto* finish = panelButton(QStringLiteral("Завершить"), QStringLiteral("Закончить линию и посчитать место"), card);
        connect(finish, &ui::QuorPanelButton::clicked, this, [this, jaw] { call(m_callbacks.onFinishSpacePath, jaw); });
        buttons->addWidget(finish);
    }
    buttons->addStretch(1);
    card->stack()->addLayout(buttons);
    // The button that clears the line shares the count's row, so it is offered only when there is
    // a point count to show.
    if (controls.pointCount) {
        auto* countRow = new QHBoxLayout;
        countRow->addWidget(panelLabel(qs(*controls.pointCount), 11, ui::Palette::quorTextSecondary(), card,
                                       QFont::Normal, true));
        countRow->addStretch(1);
        auto* clear = compactButton(QStringLiteral("Очистить"), ui::QuorButtonKind::danger,
                                    QStringLiteral("Удалить линию этой челюсти"), card);
        connect(clear, &ui::QuorButton::clicked, this, [this, jaw] { call(m_callbacks.onClearSpacePath, jaw); });
        countRow->addWidget(clear);
        card->stack()->addLayout(countRow);
    }
    return card;
}

void OrthodonticAnalysisPanel::addArchSection(QVBoxLayout* column, QWidget* host)
{
    column->addWidget(instructionBox({"1. Выберите ориентир в списке челюсти.",
                                      "2. Кликните по модели, чтобы поставить точку; следующий ориентир выбирается сам."},
                                     host));
    column->addWidget(archCard(OrthodonticJaw::upper, host));
    column->addWidget(archCard(OrthodonticJaw::lower, host));
    column->addWidget(panelLabel(QStringLiteral("Глубина дуги — расстояние от середины резцов до линии между "
                                                "первыми молярами."),
                                 11, ui::Palette::quorTextSecondary(), host, QFont::Normal, false, true));
}

// Lists the three dimensions first and the landmarks they are measured from below. Each dimension
// stands on its own: with both canines placed but no molars, the intercanine width can show a
// value while the other two stay blank.
QWidget* OrthodonticAnalysisPanel::archCard(OrthodonticJaw jaw, QWidget* host)
{
    const OrthodonticModelAnalysis& record = m_session.orthodonticAnalysis();
    const auto arch = record.arch(jaw);
    const auto dims = Measure::archDimensions(record, jaw, m_session.models());
    auto* card = new PanelCard(true, 8, host);
    card->stack()->addWidget(panelLabel(QString::fromUtf8(Rules::jawTitle(jaw)), 13, ui::Palette::quorText(), card,
                                        QFont::DemiBold));
    card->stack()->addWidget(measurementRow("Межклыковая ширина", dims.intercanineWidthMM, false, card));
    card->stack()->addWidget(measurementRow("Межмолярная ширина", dims.intermolarWidthMM, false, card));
    card->stack()->addWidget(measurementRow("Глубина дуги", dims.archDepthMM, false, card));
    auto* list = new QVBoxLayout;
    list->setSpacing(4);
    // The rows take the target as well as the arch, so the landmark being placed can be told apart
    // from those already set or still open.
    for (const auto& row : Rules::archLandmarkRows(arch, m_target)) {
        auto* button = new LandmarkRowButton(row, card);
        // Copied out because row refers to an element of a temporary list that is gone after the
        // loop, while the click handler lives as long as the button.
        const auto kind = row.kind;
        connect(button, &LandmarkRowButton::clicked, this,
                [this, jaw, kind] { call(m_callbacks.onSelectArchLandmark, jaw, kind); });
        list->addWidget(button);
    }
    card->stack()->addLayout(list);
    // Without a placed landmark there is nothing to clear, so the button is left out instead of
    // being disabled.
    if (arch.placedLandmarkCount() > 0) {
        auto* clear = compactButton(QStringLiteral("Очистить ориентиры"), ui::QuorButtonKind::danger,
                                    QStringLiteral("Удалить ориентиры этой челюсти"), card);
        connect(clear, &ui::QuorButton::clicked, this, [this, jaw] { call(m_callbacks.onClearArchLandmarks, jaw); });
        card->stack()->addWidget(clear, 0, Qt::AlignLeft);
    }
    return card;
}

// One button serves both directions: reviewConfirmation picks its title, icon, help and weight
// from whether reviewedAt is set.
QWidget* OrthodonticAnalysisPanel::reviewBlock(QWidget* host)
{
    const auto review = Rules::reviewConfirmation(m_session.orthodonticAnalysis().reviewedAt.has_value());
    auto* block = new QWidget(host);
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    if (review.note)
        stack->addWidget(new ui::QuorStatusNote(ui::QuorStatus::good, qs(*review.note), 12, block));
    auto* button = new ui::QuorButton(qs(review.title),
                                      review.primary ? ui::QuorButtonKind::primary : ui::QuorButtonKind::ghost, block);
    button->setCompact(true);
    button->setFill(true);
    if (!review.icon.empty())
        button->setIcon(qs(review.icon));
    button->setHelp(qs(review.help));
    button->setAccessibleName(qs(review.title));
    // Only a toggle is reported, without the wanted state, so the owner has to read the present
    // review state to know which way to switch.
    connect(button, &ui::QuorButton::clicked, this, [this] { call(m_callbacks.onToggleReviewed); });
    stack->addWidget(button);
    return block;
}

} // namespace quor::orthoview
