// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/ToolbarSecondRow.h"

#include "ui/Glyphs.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorStatus.h"
#include "ui/Symbols.h"
#include "workspace/bars/AirwayPanelRules.h"
#include "workspace/bars/ImplantBar.h"
#include "workspace/bars/ImplantRemarks.h"
#include "workspace/bars/NerveCanalBar.h"
#include "workspace/bars/ToolbarHost.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace quor::workspace {

using planning::MeasurementTool;

namespace {

/// Runs an action on a left click of the watched widget (the remarks' readings).
class ClickAction : public QObject {
public:
    // Builds the option row and keeps it in step with the toolbar state. Each refresh asks
    // MPRToolbarRules which pieces belong in the row, drops the bars that go, adds those that
    // come, and rebuilds the tail of readings only when the key from tailKey differs. After that
    // updateWrap chooses one line or two from the preferred widths, and placeTail moves the tail
    // to match. The row's controls do not change it directly: they send commands through the host,
    // and the row follows at the next refresh.
    ClickAction(QWidget* widget, std::function<void()> action) : QObject(widget), m_action(std::move(action))
    {
        // Installing a filter does not pass ownership; the widget owns this object as its QObject
        // parent, so the two go away together.
        widget->installEventFilter(this);
        widget->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_action();
            return true;
        }
        // Other events go on to the widget, so its hover and painting work as usual.
        return false;
    }

private:
    std::function<void()> m_action;
};

ui::QuorReading* remarkReading(const RemarkReading& remark, ToolbarHost& host, QWidget* parent)
{
    auto* reading = new ui::QuorReading(remark.status, remark.text, remark.ai, parent);
    ui::hoverTooltip(reading, remark.tooltip);
    if (const auto id = remark.implantID) {
        ToolbarHost* target = &host;
        // The id is copied out of the optional and the host is held by pointer, so the click does
        // not depend on the remark, which is only borrowed for this call. The reading owns the
        // ClickAction, so the pointer is not kept here.
        new ClickAction(reading, [target, id = *id] { target->perform(ToolbarCommand::selectImplant, id); });
    }
    return reading;
}

void paintLungs(QPainter& painter, const QRectF& box)
{
    ui::Symbols::paint(painter, box, QStringLiteral("lungs"), 11, ui::Palette::quorTextSecondary());
}

void paintToothOutline(QPainter& painter, const QRectF& box)
{
    // Centres an 11 by 14 frame in the box whatever the box's size: a 20 by 20 box at the origin
    // has its centre at (10, 10), so the frame starts at (4.5, 3).
    const QRectF frame(box.center().x() - 5.5, box.center().y() - 7, 11, 14);
    painter.setPen(QPen(ui::Palette::quorTextSecondary(), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ui::toothShape(frame));
}

} // namespace

ToolbarSecondRow::ToolbarSecondRow(ToolbarHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_lines(new QVBoxLayout(this)), m_row(new QHBoxLayout),
      m_switch(new ui::QuorIconButton({}, this))
{
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(6);
    m_lines->addLayout(m_row);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    m_switch->setIconPainter([](QPainter& painter, const QRectF& box, const QColor& colour) {
        ui::paintToolIcon(painter, box, MeasurementTool::miniscrew, 15, colour);
    });
    m_switch->setAccessibleName(QStringLiteral("Минивинт"));
    connect(m_switch, &ui::QuorControl::clicked, this, [this] {
        // Read at the moment of the click rather than captured, so the target tool follows the
        // state then in force.
        const auto& state = m_host.state();
        if (MPRToolbarRules::measuringAvailable(state))
            m_host.perform(ToolbarCommand::selectTool, MPRToolbarRules::planningSwitchTarget(state));
    });
    m_row->addWidget(m_switch);
    // Fills the row at once from the host's current state. The constructor does not connect to
    // changed, so later states reach the row only when refresh is called.
    refresh(host.state());
}

QString ToolbarSecondRow::tailKey(const ToolbarState& state, const ToolbarSecondRowContent& content) const
{
    // The key gathers what rebuildTail draws from the state. A value shown in the tail but left
    // out of the key would stay stale on screen until some other part changed.
    QStringList parts;
    const auto remark = [&](const std::optional<RemarkReading>& reading) {
        if (reading)
            parts << reading->text << reading->tooltip << QString::number(static_cast<int>(reading->status))
                  << QString::number(reading->ai) << QString::fromStdString(reading->implantID ? reading->implantID->toString() : std::string());
        // Added even for an absent remark, so with both remarks asked for, a text in the first
        // place and the same text in the second give different keys.
        parts << QStringLiteral("|");
    };
    if (content.canalDistanceRemark)
        remark(ImplantRemarks::canalDistanceRemark(state));
    if (content.surroundingsRemark)
        remark(ImplantRemarks::surroundingsRemark(state));
    // toothAxes may be set only when the label is present, because the label is dereferenced
    // unchecked here and in rebuildTail. The help text may be absent.
    if (content.toothAxes)
        parts << QString::fromStdString(*state.toothAxesLabel) << QString::fromStdString(state.toothAxesHelp.value_or(""));
    parts << QString::number(content.noteChip) << QStringLiteral("|");
    if (content.airwayPanel) {
        if (const auto reading = AirwayPanelRules::reading(state))
            parts << reading->text << reading->tooltip << QString::number(reading->lungsIcon);
        // Added even without a reading, since the panel then still shows its close button and the
        // tail must be rebuilt for it.
        parts << QStringLiteral("airway");
    }
    // A control character as separator keeps neighbouring texts apart: "a" and "bc" give another
    // key than "ab" and "c", which a plain join would merge.
    return parts.join(QChar(u'\x1f'));
}

void ToolbarSecondRow::rebuildTail(const ToolbarState& state, const ToolbarSecondRowContent& content)
{
    // Takes the old readings and buttons along, as they are children of the tail. On the first
    // call the pointer is null, which delete accepts.
    delete m_tail;
    m_tail = new QWidget(this);
    auto* row = new QHBoxLayout(m_tail);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (content.canalDistanceRemark)
        row->addWidget(remarkReading(*ImplantRemarks::canalDistanceRemark(state), m_host, m_tail));
    if (content.surroundingsRemark)
        row->addWidget(remarkReading(*ImplantRemarks::surroundingsRemark(state), m_host, m_tail));
    if (content.toothAxes) {
        auto* group = new QHBoxLayout;
        group->setSpacing(2);
        auto* reading = new ui::QuorReading(paintToothOutline, 11, QString::fromStdString(*state.toothAxesLabel), true,
                                            m_tail);
        ui::hoverTooltip(reading, QString::fromStdString(state.toothAxesHelp.value_or("")));
        group->addWidget(reading);
        auto* close = new ui::QuorCloseButton(QStringLiteral("Вернуть прямые оси (0)"), m_tail);
        connect(close, &ui::QuorControl::clicked, this, [this] { m_host.perform(ToolbarCommand::resetToStraightAxes); });
        group->addWidget(close);
        row->addLayout(group);
    }
    // The chip is optional twice over: the factory may be unset, and it may return null.
    if (content.noteChip && m_host.noteChip) {
        if (auto* chip = m_host.noteChip(m_tail))
            row->addWidget(chip);
    }
    if (content.airwayPanel) {
        auto* group = new QHBoxLayout;
        group->setSpacing(2);
        if (const auto reading = AirwayPanelRules::reading(state)) {
            auto* view = reading->lungsIcon ? new ui::QuorReading(paintLungs, 14, reading->text, true, m_tail)
                                            : new ui::QuorReading(reading->status, reading->text, true, m_tail);
            ui::hoverTooltip(view, reading->tooltip);
            group->addWidget(view);
        }
        auto* close = new ui::QuorCloseButton(QStringLiteral("Скрыть дыхательные пути"), m_tail);
        connect(close, &ui::QuorControl::clicked, this, [this] { m_host.perform(ToolbarCommand::setAirwayShown, false); });
        group->addWidget(close);
        row->addLayout(group);
    }
    // An empty tail is hidden so that it takes no room in the row, and updateWrap then leaves it
    // out of the width sum.
    m_tail->setVisible(!row->isEmpty());
    placeTail();
}

void ToolbarSecondRow::placeTail()
{
    if (!m_tail)
        return;
    // The tail may sit in either layout or, when just built, in neither. Taking it out of both
    // covers each case, as removing an absent widget does nothing.
    m_row->removeWidget(m_tail);
    m_lines->removeWidget(m_tail);
    if (m_wrapped)
        m_lines->addWidget(m_tail, 0, Qt::AlignHCenter);
    else
        m_row->addWidget(m_tail);
}

void ToolbarSecondRow::setAvailableWidth(std::optional<int> width)
{
    if (width == m_availableWidth)
        return;
    m_availableWidth = width;
    updateWrap();
}

void ToolbarSecondRow::updateWrap()
{
    // Decided from the pieces' preferred widths alone, never from the row's current frame,
    // so the outcome does not feed back into itself.
    bool wanted = false;
    // isHidden tells whether a piece was hidden on its own account. isVisible would also be false
    // while the whole row is off screen, and the sum would then miss every piece.
    if (m_availableWidth && m_tail && !m_tail->isHidden()) {
        int oneLine = m_tail->sizeHint().width();
        for (int i = 0; i < m_row->count(); ++i) {
            const QWidget* piece = m_row->itemAt(i)->widget();
            // One gap is counted for each piece before the tail. With a tail of 200, a switch of
            // 30, a bar of 300 and a spacing of 6 the line needs 200 + 36 + 306 = 542: a width of
            // 542 keeps one line, 541 wraps.
            if (piece && piece != m_tail && !piece->isHidden())
                oneLine += piece->sizeHint().width() + m_row->spacing();
        }
        wanted = oneLine > *m_availableWidth;
    }
    // Moving the tail causes a new layout request, which leads back here through event. Stopping
    // when the outcome is the same ends that circle.
    if (wanted == m_wrapped)
        return;
    m_wrapped = wanted;
    placeTail();
}

bool ToolbarSecondRow::event(QEvent* event)
{
    // A piece whose preferred size changed (a reading's new text) may no longer fit.
    if (event->type() == QEvent::LayoutRequest)
        updateWrap();
    return QWidget::event(event);
}

template <typename Bar>
void ToolbarSecondRow::syncBar(Bar*& bar, bool wanted, const ToolbarState& state)
{
    if (wanted && !bar) {
        bar = new Bar(m_host, this);
        // Index 0 holds the switch, so the bar lands right after it and ahead of a tail standing
        // on this line.
        m_row->insertWidget(1, bar);
        // A child created under a parent already on screen stays hidden until shown, and
        // updateWrap would skip its width.
        bar->show();
    } else if (!wanted && bar) {
        // Deleted at once rather than with deleteLater, so its width has left the row before
        // another bar is added. The caller's pointer is then cleared, and the accessors return
        // null.
        delete bar;
        bar = nullptr;
    }
    if (bar)
        bar->refresh(state);
}

void ToolbarSecondRow::refresh(const ToolbarState& state)
{
    const auto content = MPRToolbarRules::secondRowContent(state);

    m_switch->setVisible(content.planningSwitch);
    m_switch->setActive(MPRToolbarRules::planningSwitchActive(state));
    m_switch->setHelp(MPRToolbarRules::planningSwitchTooltip(state));
    m_switch->setEnabled(MPRToolbarRules::measuringAvailable(state));

    // The pieces that go leave before the new ones come: the row must never ask, even for
    // a moment, for the room of both, as the toolbar is placed again on every such request
    // and its layout could keep the main bar where the wider row had centred it.
    if (!content.miniscrewPanel)
        delete m_miniscrewPanel;
    // With false passed, this call can only remove; creation waits for the calls further down.
    if (!content.nerveCanalBar)
        syncBar(m_nerveBar, false, state);
    if (!content.implantBar)
        syncBar(m_implantBar, false, state);
    // The QPointer is null after the panel is deleted, here or elsewhere, so a panel still wanted
    // is made again. If the factory returns null, the next refresh tries once more.
    if (content.miniscrewPanel && !m_miniscrewPanel && m_host.miniscrewPanel) {
        m_miniscrewPanel = m_host.miniscrewPanel(this);
        if (m_miniscrewPanel) {
            m_row->insertWidget(1, m_miniscrewPanel);
            m_miniscrewPanel->show();
        }
    }
    syncBar(m_nerveBar, content.nerveCanalBar, state);
    syncBar(m_implantBar, content.implantBar, state);

    const QString key = tailKey(state, content);
    // An unchanged key keeps the tail's widgets, along with their hover state. The null check
    // covers the first refresh, before a tail exists.
    if (!m_tail || key != m_tailKey) {
        m_tailKey = key;
        rebuildTail(state, content);
    }
    // Needed even when the tail was kept, because a tool bar may have come, gone or changed its
    // width.
    updateWrap();
}

} // namespace quor::workspace
