// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephViewLandmarkPanel.h"

#include "ceph/CephLandmarkDetector.h"
#include "cephview/CephView.h"
#include "cephview/CephViewWidgets.h"
#include "cephview/OrtoCephPointTools.h"
#include "desktop/QtText.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorAIBadge.h"
#include "ui/QuorControl.h"
#include "ui/QuorLinkButton.h"
#include "ui/QuorSegmented.h"
#include "ui/ScrollAreaStyle.h"
#include "ui/Symbols.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace quor::cephview {

namespace {

using L = ceph::CephLandmark;

using desktop::qText;

// Builds the side list from which the user picks, hides and checks cephalometric points. The panel
// keeps no markup of its own: clicks on rows, eyes, tools and the mode switch call the shared
// CephView, and its changed signal brings control back to refresh(). That method compares the
// analysis' landmarks with those of the last build, calls rebuild() when they differ, then has the
// row widgets reread the view state. Rows cache what they read as flags, so painting and mouse
// handling depend on refresh() having run after a change. The help functions are free functions
// that derive their text from the view or from their arguments.
QString shortLabel(L landmark)
{
    return qText(ceph::cephDisplayCode(landmark));
}

/// The eye of a row: hides or shows one point (with Alt, keeps only that one).
class EyeButton final : public ui::QuorControl {
public:
    EyeButton(CephView& view, L landmark, QWidget* parent) : ui::QuorControl(parent), m_view(view), m_landmark(landmark)
    {
        setFixedSize(24, 22);
        connect(this, &ui::QuorControl::clicked, this, [this] {
            // The Alt state is read as the click arrives, since this handler is given no event to
            // take it from.
            m_view.toggleLandmarkVisibility(m_landmark,
                                            QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier));
        });
    }
    // Takes the name of QWidget::setHidden but does not hide the button: the argument is the state
    // of the landmark. The row shows or hides the button itself through setVisible().
    void setHidden(bool hidden)
    {
        m_hidden = hidden;
        setHelp(cephLandmarkEyeHelp(m_landmark, hidden));
        setAccessibleName((hidden ? QStringLiteral("Показать точку ") : QStringLiteral("Скрыть точку ")) +
                          shortLabel(m_landmark));
        update();
    }

protected:
    void paintFace(QPainter& painter) override
    {
        // The slashed eye also gets the stronger text colour, so hidden points stand out in a
        // column of dim open eyes.
        ui::Symbols::paint(painter, QRectF(rect()), m_hidden ? QStringLiteral("eye.slash") : QStringLiteral("eye"), 11,
                           m_hidden ? ui::Palette::quorText() : ui::Palette::quorTextTertiary());
    }

private:
    CephView& m_view;
    L m_landmark;
    bool m_hidden = false;
};

/// One row: state symbol, short label, title and the AI mark; a click selects the
/// landmark. The eye sits at its right end.
class LandmarkRow final : public ui::QuorControl {
public:
    // The eye is a child widget of the row and is placed by resizeEvent(), not by a layout. The
    // row shows nothing useful until its first refresh(), which the panel runs after building.
    LandmarkRow(CephView& view, L landmark, QWidget* parent) : ui::QuorControl(parent), m_view(view), m_landmark(landmark)
    {
        setFixedHeight(24);
        setMinimumWidth(200);
        m_eye = new EyeButton(view, landmark, this);
        connect(this, &ui::QuorControl::clicked, this, [this] {
            // Tested when the click comes, so the flag from the latest refresh() decides, not the
            // one from construction.
            if (!m_unavailable)
                m_view.selectLandmark(m_landmark);
        });
    }

    // Copies the view state into the flags that paintFace() and the mouse handler use. Call it
    // after a change of state, or the row goes on painting the old one.
    void refresh()
    {
        const CephViewState& s = m_view.state();
        const ceph::CephNotes notes = m_view.unavailableNotes();
        m_unavailable = notes.contains(m_landmark);
        m_placed = s.landmarks.contains(m_landmark);
        m_active = s.activeLandmark == m_landmark;
        m_hidden = s.hidden.contains(m_landmark);
        m_untouched = ceph::cephPointUnchanged(m_landmark, s.landmarks, s.aiProposals);
        // A point that is not placed has nothing to hide, and an unavailable one cannot be
        // selected from the list, so both go without an eye.
        m_eyeShown = m_placed && !m_unavailable;
        m_eye->setVisible(m_eyeShown);
        m_eye->setHidden(m_hidden);
        setHelp(cephLandmarkRowHelp(m_view, m_landmark));
        setAccessibleName(shortLabel(m_landmark) + QLatin1Char(' ') + qText(ceph::cephLandmarkTitle(m_landmark)));
        update();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The row's button is disabled for an unavailable landmark.
        if (m_unavailable)
            return;
        // The base class sees the press only for an available landmark, so a blocked row does not
        // start a click with the mouse.
        ui::QuorControl::mousePressEvent(event);
    }

    // The eye is 24 wide and 22 high in a row of 24, so this puts it flush right with one pixel
    // above and below.
    void resizeEvent(QResizeEvent*) override { m_eye->move(width() - 24, 1); }

    void paintFace(QPainter& painter) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = ui::Palette::quorAccent();
        const QColor secondary = ui::Palette::quorTextTertiary();
        // The highlight and text end 26 px before the right edge: 24 for the eye and a 2 px gap.
        // The space is kept even when the eye is hidden, so titles do not shift.
        const QRectF button(0, 0, width() - 26.0, height());
        painter.save();
        // The opacity fades everything drawn below it, badge included, and the restore() at the
        // end undoes it.
        painter.setOpacity(m_unavailable ? 0.45 : 1.0);
        if (m_active)
            painter.fillPath(ui::roundedRect(button, 9), ui::Palette::withOpacity(accent, 0.16));
        double x = 8;
        // Unavailable is tested first, so a placed point that has become unavailable shows the
        // barred symbol and, below, loses the accent colour.
        const QString symbol = m_unavailable ? QStringLiteral("nosign")
                               : m_placed    ? QStringLiteral("checkmark.circle.fill")
                                             : QStringLiteral("circle");
        ui::Symbols::paint(painter, QRectF(x, 4, 13, 16), symbol, 11,
                           m_placed && !m_unavailable ? accent : secondary);
        x += 13 + 7;
        painter.setFont(ui::uiFont(11, QFont::Bold, true));
        painter.setPen(ui::Palette::quorText());
        painter.drawText(QRectF(x, 0, 34, height()), Qt::AlignLeft | Qt::AlignVCenter, shortLabel(m_landmark));
        x += 34 + 7;
        // The badge width plus a 7 px gap is taken off the title beforehand, so a long title is
        // elided instead of running under the badge.
        const double badge = m_untouched ? ui::QuorAIBadge::badgeSize().width() + 7 : 0.0;
        painter.setFont(ui::uiFont(11));
        painter.setPen(secondary);
        // In a row 230 px wide the button area is 204 and x has reached 8 + 20 + 41 = 69, which
        // leaves 204 - 8 - 69 = 127 px for a title without a badge. The clamp keeps a very narrow
        // row from giving a negative width.
        const QRectF titleBox(x, 0, std::max(0.0, button.width() - 8 - x - badge), height());
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(painter.font()).elidedText(qText(ceph::cephLandmarkTitle(m_landmark)),
                                                                  Qt::ElideRight, titleBox.width()));
        if (m_untouched)
            ui::QuorAIBadge::paint(painter, QPointF(button.right() - 8 - ui::QuorAIBadge::badgeSize().width(),
                                                    (height() - ui::QuorAIBadge::badgeSize().height()) / 2.0));
        painter.restore();
    }

private:

    CephView& m_view;
    L m_landmark;
    bool m_unavailable = false;
    bool m_placed = false;
    bool m_active = false;
    bool m_hidden = false;
    bool m_untouched = false;
    bool m_eyeShown = false;
    // Owned by the row through Qt's parent link, so it is deleted with it.
    EyeButton* m_eye = nullptr;
};

} // namespace

const std::vector<CephLandmarkGroup>& cephLandmarkGroups()
{
    // Built once, on first use. The order here is the order on screen. A landmark listed twice
    // would get two rows while the panel's map kept the later one, leaving the other without
    // updates. A landmark listed nowhere would get no row yet still count in the panel's total.
    static const std::vector<CephLandmarkGroup> groups{
        {"Скелетные", {L::S,  L::Sp, L::Cl, L::N,  L::SOr, L::RO, L::Cr, L::Te, L::Or,  L::Po,
                       L::Ba, L::Pt, L::Cd, L::DC, L::Ar,  L::Rt, L::Go, L::Mt, L::Me,  L::Gn,
                       L::Pog, L::Pm, L::D, L::B,  L::A,   L::ANS, L::PNS, L::Co, L::Xi}},
        {"Зубные", {L::U1E, L::U1V, L::U1A, L::L1E, L::L1V, L::L1A, L::U4, L::L4, L::U6, L::L6, L::U6D, L::L6D}},
        {"Мягкие ткани", {L::Ad, L::Ns, L::Prn, L::Sl, L::Cm, L::Sn, L::Ls, L::Li, L::PogS}},
    };
    return groups;
}

QString cephLandmarkRowHelp(const CephView& view, ceph::CephLandmark landmark)
{
    // Held in a local so that the iterator found below stays valid while its text is read.
    const ceph::CephNotes notes = view.unavailableNotes();
    if (const auto note = notes.find(landmark); note != notes.end())
        return shortLabel(landmark) + QLatin1Char(' ') + QString::fromStdString(note->second);
    const QString hint = qText(ceph::cephLandmarkHint(landmark));
    // Reached only by landmarks without a note, so the reason for being unavailable takes
    // precedence over the AI sentence.
    if (ceph::cephPointUnchanged(landmark, view.state().landmarks, view.state().aiProposals))
        return QStringLiteral("Точку поставил AI. Положение точки после автоматической расстановки не изменялось. ") +
               hint;
    return hint;
}

QString cephLandmarkEyeHelp(ceph::CephLandmark landmark, bool hidden)
{
    if (hidden)
        return QStringLiteral("Показать ") + shortLabel(landmark) + QStringLiteral(" на снимке");
    return QStringLiteral("Скрыть ") + shortLabel(landmark) + QStringLiteral(" на снимке. Alt+ — оставить только её");
}

// Lays out tools, mode switch and scrolling list from top to bottom, then fills them through
// refresh(). The view is held by reference and captured in callbacks, so it has to outlive the
// panel.
CephViewLandmarkPanel::CephViewLandmarkPanel(CephView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::medium, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(glass);
    auto* column = new QVBoxLayout(glass);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(8);
    m_tools = new OrtoCephPointTools(glass);
    // The callbacks capture the view's pointer instead of the panel, as they need nothing else
    // from it.
    CephView* model = &m_view;
    m_tools->setCallbacks({[model] { model->undoLastChange(); }, [model] { model->togglePointsVisible(); },
                           [model] { model->clearAnalysisPoints(); }});
    auto* toolsRow = new QHBoxLayout;
    toolsRow->setContentsMargins(10, 0, 10, 0);
    toolsRow->addWidget(m_tools);
    column->addLayout(toolsRow);
    ui::QuorSegmentedStyle style;
    style.font = 12;
    style.hPad = 14;
    style.height = 30;
    style.fill = true;
    m_mode = new ui::QuorSegmented({{QStringLiteral("По порядку"), QStringLiteral("sequential")},
                                    {QStringLiteral("По одной"), QStringLiteral("pickEach")}},
                                   QStringLiteral("sequential"), style, glass);
    m_mode->setOptionHelp({{QStringLiteral("sequential"), QStringLiteral("После клика по снимку выбирается следующая "
                                                                         "точка")},
                           {QStringLiteral("pickEach"), QStringLiteral("Перед каждым кликом по снимку выберите точку в "
                                                                       "списке")}});
    m_mode->setAccessibleName(QStringLiteral("Режим расстановки точек"));
    connect(m_mode, &ui::QuorSegmented::selectionChanged, this, [this](const QVariant& value) {
        // Any value other than "pickEach" selects the sequential mode, so the strings here must
        // match the option values given above.
        m_view.setPlacementMode(value.toString() == QStringLiteral("pickEach") ? ceph::OrtoCephPlacementMode::pickEach
                                                                                : ceph::OrtoCephPlacementMode::sequential);
    });
    auto* modeRow = new QHBoxLayout;
    modeRow->setContentsMargins(14, 0, 14, 0);
    modeRow->addWidget(m_mode);
    column->addLayout(modeRow);

    m_scroll = new QScrollArea(glass);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport; together with the disabled horizontal bar this
    // makes rows adapt to the panel and long titles elide.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(ui::clearScrollAreaStyle());
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(10, 10, 10, 10);
    m_rows->setSpacing(2);
    // The scroll area takes ownership of the list here, which is why it was created without a
    // parent.
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll, 1);

    // The AI note and the "show all" link are made once as children of the list. rebuild() puts
    // them back into the layout, so the pointers to them stay valid for the panel's life.
    m_aiNote = new QWidget(m_list);
    auto* aiRow = new QHBoxLayout(m_aiNote);
    aiRow->setContentsMargins(0, 0, 0, 4);
    aiRow->setSpacing(6);
    aiRow->addWidget(new ui::QuorAIBadge(m_aiNote), 0, Qt::AlignTop);
    m_aiText = cephLabel({}, 11, QFont::Normal, ui::Palette::quorText(), m_aiNote);
    m_aiText->setWordWrap(true);
    aiRow->addWidget(m_aiText, 1);
    m_showAll = new ui::QuorLinkButton(QStringLiteral("Показать все точки"), true, m_list);
    connect(m_showAll, &ui::QuorLinkButton::clicked, this, [this] { m_view.showAllLandmarks(); });

    setFixedWidth(250);
    connect(&m_view, &CephView::changed, this, &CephViewLandmarkPanel::refresh);
    // The row map is still empty, so this first call always goes through rebuild().
    refresh();
}

QSize CephViewLandmarkPanel::sizeHint() const
{
    return {250, 460};
}

QWidget* CephViewLandmarkPanel::row(ceph::CephLandmark landmark) const
{
    // The map holds the rows of the last rebuild(). The pointer returned is dead after the next
    // one, so callers should not keep it.
    const auto it = m_rowWidgets.find(landmark);
    return it == m_rowWidgets.end() ? nullptr : it->second;
}

// Empties the layout and fills it again from the current analysis. It leaves the rows' state
// unset, so refresh() must update them afterwards, as it does.
void CephViewLandmarkPanel::rebuild()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // A layout item does not own its widget, so headings and rows are deleted separately from
        // their items. The two permanent widgets are spared, and the final stretch has no widget
        // at all.
        if (QWidget* widget = item->widget(); widget && widget != m_aiNote && widget != m_showAll)
            delete widget;
        delete item;
    }
    // The pointers in the map were freed by the loop above and must go before new rows are
    // entered.
    m_rowWidgets.clear();
    m_rows->addWidget(m_aiNote);
    m_rows->addWidget(m_showAll, 0, Qt::AlignLeft);
    const ceph::OrtoCephAnalysis analysis = m_view.analysis();
    for (const CephLandmarkGroup& group : cephLandmarkGroups()) {
        // The group's landmarks are collected first so that a group with none in this analysis
        // gets no heading.
        std::vector<L> own;
        for (const L landmark : group.landmarks)
            if (analysis.includes(landmark))
                own.push_back(landmark);
        if (own.empty())
            continue;
        // Converted to QString before upper-casing, because the titles are Cyrillic UTF-8 and
        // cannot be upper-cased byte by byte.
        QLabel* title = cephLabel(QString::fromUtf8(group.title).toUpper(), 11, QFont::DemiBold,
                                  ui::Palette::quorTextTertiary(), m_list, true);
        QFont font = title->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
        title->setFont(font);
        title->setContentsMargins(0, 8, 0, 2);
        m_rows->addWidget(title);
        for (const L landmark : own) {
            auto* row = new LandmarkRow(m_view, landmark, m_list);
            m_rowWidgets[landmark] = row;
            m_rows->addWidget(row);
        }
    }
    m_rows->addStretch(1);
    // Remembers what the rows were built for; refresh() compares against this to decide on the
    // next rebuild.
    m_built = analysis.landmarks();
}

void CephViewLandmarkPanel::refresh()
{
    const CephViewState& s = m_view.state();
    const ceph::OrtoCephAnalysis analysis = m_view.analysis();
    // The test for an empty map covers the first call, when an analysis without landmarks would
    // equal the empty m_built and the permanent widgets would never be laid out. Such an analysis
    // is rebuilt on each refresh, which costs little.
    if (analysis.landmarks() != m_built || m_rowWidgets.empty())
        rebuild();
    int placed = 0;
    // Points placed for another analysis stay in the markup but are left out of the count. With 12
    // points placed, 9 of them in an analysis of 20, the tools receive 9 and 20.
    for (const auto& [landmark, point] : s.landmarks)
        placed += analysis.includes(landmark) ? 1 : 0;
    m_tools->setState({placed, static_cast<int>(m_built.size()),
                       m_view.undoStack() && m_view.undoStack()->canUndo(), s.pointsVisible, placed > 0});
    m_mode->setSelection(s.placementMode == ceph::OrtoCephPlacementMode::pickEach ? QStringLiteral("pickEach")
                                                                                  : QStringLiteral("sequential"));
    m_aiNote->setVisible(s.aiNote.has_value());
    m_aiText->setText(s.aiNote.value_or(QString()));
    bool anyHidden = false;
    // Looks at placed points only: a hidden mark on a landmark without a point does not bring up
    // the link.
    for (const auto& [landmark, point] : s.landmarks)
        anyHidden = anyHidden || s.hidden.contains(landmark);
    m_showAll->setVisible(anyHidden);
    // The cast relies on rebuild() putting nothing but LandmarkRow objects into the map.
    for (const auto& [landmark, row] : m_rowWidgets)
        static_cast<LandmarkRow*>(row)->refresh();
}

} // namespace quor::cephview
