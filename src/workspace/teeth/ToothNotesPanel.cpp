// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/teeth/ToothNotesPanel.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorStatus.h"
#include "ui/Symbols.h"
#include "workspace/teeth/ToothNoteEditor.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace quor::workspace {
namespace {

using teeth::ToothLabel;
using teeth::ToothNote;
using ui::Palette;
using Rules = ToothNotesPanelRules;

// Builds the notes panel as a column of five hosts (header, status, slice controls, list, save
// failure) and rebuilds a section when the values it shows have changed. Changes of labels,
// selection, numbering, collapse or document go through scheduleRefresh(); refresh() then compares
// currentKeys() with the snapshot in m_built and calls the build methods whose keys differ, each
// handing its result to replaceSection(). Selecting a tooth and capturing a slice leave through
// m_actions, while note changes go straight to the shared document, whose observer starts the next
// refresh.
constexpr int kCollapsedWidth = 236;
constexpr int kExpandedWidth = 376;
constexpr int kListMaxHeight = 120;
/// The tooth menus' buttons, as tall as the compact collapse button beside them.
constexpr double kToothMenuHeight = 30;

// Written as #AARRGGBB, so translucent palette colours keep their opacity in a style sheet.
QString panelCss(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* text(const QString& value, QWidget* parent, const QColor& colour = Palette::quorText(), double size = 13,
             QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(value, parent);
    label->setFont(ui::uiFont(size, weight));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(panelCss(colour)));
    // Note texts are typed by the user: without this, QLabel would guess the format and could
    // render something like "<b>" as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

ui::QuorButton* button(const QString& title, QWidget* parent)
{
    auto* b = new ui::QuorButton(title, ui::QuorButtonKind::ghost, parent);
    b->setCompact(true);
    b->setFill(false);
    return b;
}

/// Thin scroll bars in the panel's colours instead of the platform's light ones.
QString scrollStyle()
{
    return QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                          "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
                          "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 20px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(panelCss(Palette::white(0.25)));
}

QString toothTitle(const ToothLabel& label) { return QStringLiteral("Зуб ") + QString::number(label.fdi); }

/// The editor's backdrop: the field fill in a 9 pt rounded rectangle.
class FieldBackdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        p.fillPath(path, Palette::white(0.05));
    }
};

/// A plain note row that reports presses.
class NoteRow : public QWidget {
public:
    NoteRow(const ToothNote& note, bool expanded, std::function<void()> press, QWidget* parent)
        : QWidget(parent), m_press(std::move(press))
    {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(8);
        auto* number = text(QString::number(note.fdi), this, Palette::quorText(), 13, QFont::DemiBold);
        number->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(number, 0, Qt::AlignTop);
        auto* body = text(QString::fromStdString(note.text), this);
        body->setWordWrap(true);
        body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // A collapsed row cuts the wrapped text after two lines: with a line spacing of 16 the
        // label is at most 32 high. An expanded row has no limit.
        if (!expanded) {
            const int twoLines = 2 * body->fontMetrics().lineSpacing();
            body->setMaximumHeight(twoLines);
        }
        body->setObjectName(QStringLiteral("noteText"));
        row->addWidget(body, 1);
        // The pin marks a note that carries a saved slice; its accessible name says in words what
        // the picture shows.
        if (note.slice) {
            auto* pin = new QLabel(this);
            pin->setPixmap(QPixmap::fromImage(ui::Symbols::image(QStringLiteral("pin.fill"), 12, Palette::quorText())));
            pin->setAccessibleName(QStringLiteral("Срез закреплён"));
            pin->setObjectName(QStringLiteral("pin"));
            row->addWidget(pin, 0, Qt::AlignTop);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_press)
            m_press();
    }

private:
    std::function<void()> m_press;
};

/// A section's place in the panel's column; hidden while the section is empty.
QWidget* sectionHost(QWidget* parent, QVBoxLayout* column)
{
    // The host holds the section's position in the column. Sections are rebuilt at different
    // times, and one added straight to the column would land at the end.
    auto* host = new QWidget(parent);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    column->addWidget(host);
    host->hide();
    return host;
}

/// Puts `fresh` (may be null) in `host` in place of `old`, shown at once so that the
/// panel's size counts it in this turn rather than after Qt's deferred show.
void replaceSection(QWidget* host, QWidget*& old, QWidget* fresh)
{
    if (old) {
        // Hidden at once so that the layout stops counting it, but deleted later, when no handler
        // of its children can still be running.
        old->hide();
        old->deleteLater();
    }
    old = fresh;
    if (fresh) {
        host->layout()->addWidget(fresh);
        fresh->show();
    }
    // A hidden host takes neither height nor spacing, so an empty section leaves no gap in the
    // column.
    host->setVisible(fresh != nullptr);
}

} // namespace

ToothNotesPanel::ToothNotesPanel(std::shared_ptr<teeth::ToothNotesDocument> notes, ToothNotesPanelActions actions,
                                 QWidget* parent)
    : ui::QuorGlass(14, ui::QuorGlassWeight::medium, parent), m_document(std::move(notes)),
      m_actions(std::move(actions))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(9);
    // The order of these calls is the order of the sections from top to bottom.
    m_headerHost = sectionHost(this, m_column);
    m_statusHost = sectionHost(this, m_column);
    m_sliceHost = sectionHost(this, m_column);
    m_listHost = sectionHost(this, m_column);
    m_failureHost = sectionHost(this, m_column);
    if (m_document)
        m_observer = m_document->addObserver([self = QPointer(this)] {
            // The notification goes through a guarded pointer, and the rebuild is left to a later
            // turn because the document may still be in the middle of its change.
            if (self)
                self->scheduleRefresh();
        });
    // Called directly, so the panel has content and a size before it is first shown. m_built is
    // still empty, which makes every section build.
    refresh();
}

ToothNotesPanel::~ToothNotesPanel()
{
    if (m_document)
        m_document->removeObserver(m_observer);
}

void ToothNotesPanel::setLabels(std::vector<ToothLabel> labels)
{
    m_labels = std::move(labels);
    scheduleRefresh();
}

void ToothNotesPanel::setSelectedID(const std::optional<core::Uuid>& id)
{
    m_selectedID = id;
    scheduleRefresh();
}

void ToothNotesPanel::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    scheduleRefresh();
}

void ToothNotesPanel::setFocusRequest(const QUuid& token)
{
    // Kept for an editor built later, which gets it in buildStatus(); an editor that already
    // exists gets it now.
    m_focusRequest = token;
    if (m_editor)
        m_editor->requestFocus(token);
}

void ToothNotesPanel::setNumbering(bool numbering)
{
    m_numbering = numbering;
    scheduleRefresh();
}

QSize ToothNotesPanel::sizeHint() const
{
    const int width = m_collapsed ? kCollapsedWidth : kExpandedWidth;
    QLayout* rows = layout();
    if (!rows)
        return {width, 0};
    // Wrapped labels make the height depend on the width, so the rows are measured at the panel's
    // width, margins included.
    const int height = rows->hasHeightForWidth() ? rows->totalHeightForWidth(width) : rows->totalSizeHint().height();
    return {width, height};
}

NotesPanelStatus ToothNotesPanel::status() const
{
    // Derived on each call from the members, so between a setter and the pending refresh it can
    // already differ from what is shown.
    return Rules::status(m_numbering, m_labels, Rules::selectedLabel(m_labels, m_selectedID));
}

void ToothNotesPanel::scheduleRefresh()
{
    // Coalesced: one rebuild per turn, never inside the signal or document change that
    // asked for it (the widget that sent it may be among those rebuilt).
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // A direct refresh() in the meantime clears the flag, and this turn then has nothing left
        // to do.
        if (m_refreshPending)
            refresh();
    });
}

ToothNotesPanel::SectionKeys ToothNotesPanel::currentKeys() const
{
    // A copy of everything the sections show. A value newly shown by a section must be added here
    // and to that section's condition in refresh(), or its changes will not appear.
    SectionKeys keys;
    keys.collapsed = m_collapsed;
    keys.labels = m_labels;
    keys.status = status();
    keys.selected = Rules::selectedLabel(m_labels, m_selectedID);
    keys.expandedOrphan = m_expandedOrphan;
    if (m_document) {
        keys.notes = m_document->notes();
        keys.noteCount = keys.notes.size();
        keys.saveError = m_document->saveError();
        // Without a selected tooth or without its note, noteExists and notePinned keep their
        // defaults, and the slice controls have nothing to act on.
        if (keys.selected)
            if (const ToothNote* note = m_document->note(keys.selected->id)) {
                keys.noteExists = true;
                keys.notePinned = note->slice.has_value();
            }
    }
    return keys;
}

void ToothNotesPanel::refresh()
{
    // Cleared first, so a change arriving while the sections are built can schedule another
    // refresh.
    m_refreshPending = false;
    const SectionKeys keys = currentKeys();
    // Returns the previous snapshot and stores the new one in a single step; the previous one is
    // empty on the first run.
    const std::optional<SectionKeys> old = std::exchange(m_built, keys);
    setFixedWidth(m_collapsed ? kCollapsedWidth : kExpandedWidth);

    // Typing the first character of a note takes noteCount from 0 to 1: header, slice controls and
    // list are rebuilt. The second character changes just the notes, so the list alone is rebuilt.
    // In neither case is the editor's section touched.
    if (!old || old->collapsed != keys.collapsed || old->noteCount != keys.noteCount || old->labels != keys.labels)
        buildHeader();
    if (!old || old->collapsed != keys.collapsed || old->status != keys.status || old->selected != keys.selected)
        buildStatus();
    if (!old || old->collapsed != keys.collapsed || old->status != keys.status || old->selected != keys.selected ||
        old->noteExists != keys.noteExists || old->notePinned != keys.notePinned)
        buildSliceControls();
    if (!old || old->collapsed != keys.collapsed || old->notes != keys.notes || old->labels != keys.labels ||
        old->expandedOrphan != keys.expandedOrphan)
        buildNotesList();
    if (!old || old->saveError != keys.saveError)
        buildFailure();
    // Runs after all sections are in place, since the size comes from sizeHint() over the current
    // rows.
    adjustSize();
}

void ToothNotesPanel::buildFailure()
{
    QWidget* failure = nullptr;
    // Without a save error the section stays null and its host is hidden.
    if (m_document && m_document->saveError()) {
        failure = new QWidget(m_failureHost);
        auto* row = new QHBoxLayout(failure);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(text(QStringLiteral("Изменения не сохранены"), failure));
        auto* retry = button(QStringLiteral("Повторить"), failure);
        connect(retry, &ui::QuorControl::clicked, this, [this] { m_document->save(); });
        row->addWidget(retry);
    }
    replaceSection(m_failureHost, m_failure, failure);
}

void ToothNotesPanel::buildHeader()
{
    auto* header = new QWidget(m_headerHost);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(text(QStringLiteral("Заметки"), header, Palette::quorText(), 16, QFont::DemiBold));
    auto* count = text(QString::number(m_document ? m_document->notes().size() : 0), header,
                       Palette::quorTextSecondary());
    count->setObjectName(QStringLiteral("noteCount"));
    row->addWidget(count);
    row->addStretch(1);
    // The menu needs at least one tooth to offer, and the narrow collapsed header leaves it out.
    if (!m_collapsed && !m_labels.empty()) {
        auto* choose = toothMenu(
            QStringLiteral("Выбрать зуб"), header,
            [this](const ToothLabel& label) { m_actions.select(label, std::nullopt); },
            [](const ToothLabel&) { return true; });
        choose->setObjectName(QStringLiteral("chooseTooth"));
        row->addWidget(choose);
    }
    auto* collapse = button(m_collapsed ? QStringLiteral("Развернуть") : QStringLiteral("Свернуть"), header);
    collapse->setIcon(m_collapsed ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up"));
    collapse->setAccessibleName(m_collapsed ? QStringLiteral("Развернуть заметки") : QStringLiteral("Свернуть заметки"));
    collapse->setObjectName(QStringLiteral("collapse"));
    // setCollapsed() just schedules the rebuild, so this button outlives its own click handler.
    // The member is already switched when collapsedChanged is emitted.
    connect(collapse, &ui::QuorControl::clicked, this, [this] {
        setCollapsed(!m_collapsed);
        emit collapsedChanged(m_collapsed);
    });
    row->addWidget(collapse);
    replaceSection(m_headerHost, m_header, header);
}

ui::QuorMenuButton* ToothNotesPanel::toothMenu(const QString& title, QWidget* parent,
                                               const std::function<void(const ToothLabel&)>& choose,
                                               const std::function<bool(const ToothLabel&)>& enabled)
{
    // The kit's popover menu, in the panel's colours: a platform menu would be light.
    return new ui::QuorMenuButton(
        title, kToothMenuHeight, QString(), ui::ArrowEdge::bottom,
        [labels = Rules::toothOrder(m_labels), choose, enabled](ui::QuorMenuList& list) {
            // The labels were captured in tooth order when the button was built. The sections
            // holding these menus are rebuilt when the labels change, which renews the copy.
            for (const ToothLabel& label : labels) {
                ui::QuorMenuItem::Options options;
                options.title = toothTitle(label);
                // Teeth that cannot be chosen stay in the list, disabled, so the order and the set
                // of numbers remain the same for the user.
                list.addItem(options, [choose, label] { choose(label); })->setEnabled(enabled(label));
            }
        },
        parent);
}

void ToothNotesPanel::buildStatus()
{
    // The editor survives rebuilds while its tooth stays selected, keeping its undo
    // history and its focus; it is taken out of the old section first.
    const auto selected = Rules::selectedLabel(m_labels, m_selectedID);
    const bool keepEditor = m_editor && !m_collapsed && status() == NotesPanelStatus::editor && selected &&
                            m_editor->editing().label().id == selected->id;
    // Read before the editor is hidden or moved, since both take the focus away.
    const bool editorHadFocus = m_editor && m_editor->hasFocus();
    if (m_editor && keepEditor) {
        // Parented to the panel for now: as a child of the old section it would be deleted
        // together with it.
        m_editor->setParent(this);
        m_editor->hide();
    } else if (m_editor) {
        // Another tooth, a collapsed panel or another status ends this editor and its undo
        // history. The typed text is not lost with it, since each edit was committed as it was
        // made.
        m_editor->hide();
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    if (m_collapsed) {
        replaceSection(m_statusHost, m_status, nullptr);
        return;
    }
    auto* section = new QWidget(m_statusHost);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    switch (status()) {
    case NotesPanelStatus::numbering: {
        auto* row = new QHBoxLayout;
        auto* progress = new QProgressBar(section);
        // An equal minimum and maximum of 0 turn the bar into a busy indicator without a
        // percentage.
        progress->setRange(0, 0);
        progress->setFixedSize(16, 16);
        progress->setTextVisible(false);
        row->addWidget(progress);
        row->addWidget(text(QStringLiteral("Идёт нумерация зубов…"), section));
        row->addStretch(1);
        column->addLayout(row);
        replaceSection(m_statusHost, m_status, section);
        return;
    }
    case NotesPanelStatus::noTeeth: {
        auto* row = new QHBoxLayout;
        row->addWidget(text(QStringLiteral("Нет размеченных зубов"), section));
        row->addStretch(1);
        auto* retry = button(QStringLiteral("Повторить нумерацию"), section);
        connect(retry, &ui::QuorControl::clicked, this, [this] {
            if (m_actions.retryNumbering)
                m_actions.retryNumbering();
        });
        row->addWidget(retry);
        column->addLayout(row);
        replaceSection(m_statusHost, m_status, section);
        return;
    }
    case NotesPanelStatus::prompt: {
        auto* prompt = text(QStringLiteral("Нажмите номер зуба на снимке, чтобы добавить заметку."), section,
                            Palette::quorTextSecondary());
        prompt->setWordWrap(true);
        column->addWidget(prompt);
        replaceSection(m_statusHost, m_status, section);
        return;
    }
    // The one status that goes on below the switch; the others have placed their section and
    // returned.
    case NotesPanelStatus::editor:
        break;
    }
    // The editor status has to come with a selected label, because the optional is dereferenced
    // without a check.
    const ToothLabel label = *selected;
    column->addWidget(text(QStringLiteral("Заметка к зубу ") + QString::number(label.fdi), section,
                           Palette::quorText(), 13, QFont::DemiBold));
    auto* backdrop = new FieldBackdrop(section);
    // The height is fixed, so a longer note scrolls inside the editor instead of stretching the
    // panel.
    backdrop->setFixedHeight(58);
    auto* inner = new QVBoxLayout(backdrop);
    inner->setContentsMargins(0, 0, 0, 0);
    // A kept editor skips this block and so does not ask for the focus again. A new one gets the
    // stored token; a null token equals the one its constructor has already used.
    if (!m_editor) {
        m_editor = new ToothNoteEditor(m_document, label, false, backdrop);
        m_editor->requestFocus(m_focusRequest);
    }
    // Changing the parent hides a widget, so a kept editor needs the show() below to appear again.
    m_editor->setParent(backdrop);
    inner->addWidget(m_editor);
    m_editor->show();
    column->addWidget(backdrop);
    replaceSection(m_statusHost, m_status, section);
    // Gives the focus back to an editor that had it before the move, so typing can go on across
    // the rebuild.
    if (editorHadFocus)
        m_editor->setFocus(Qt::OtherFocusReason);
}

void ToothNotesPanel::buildSliceControls()
{
    // Apart from the editor's section: the first character typed creates the note and
    // brings these buttons, which must not take the editor out of its place.
    const auto selected = Rules::selectedLabel(m_labels, m_selectedID);
    const ToothNote* note = !m_collapsed && status() == NotesPanelStatus::editor && selected && m_document
                                ? m_document->note(selected->id)
                                : nullptr;
    // Reached when the panel is collapsed, the status is not the editor, or the tooth has no note
    // yet: there is nothing to pin a slice to.
    if (!note) {
        replaceSection(m_sliceHost, m_slice, nullptr);
        return;
    }
    auto* controls = new QWidget(m_sliceHost);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    // The handlers keep the id rather than the pointer, because a click comes later, when the note
    // may have changed or gone.
    const core::Uuid noteID = note->id;
    // With a slice saved the same button replaces it, and a second button to remove it is added
    // below; without one it stands alone.
    auto* pin = button(note->slice ? QStringLiteral("Обновить срез") : QStringLiteral("Запомнить этот срез"), controls);
    connect(pin, &ui::QuorControl::clicked, this, [this, noteID] {
        if (m_actions.capture)
            m_document->setSlice(m_actions.capture(), noteID);
    });
    row->addWidget(pin);
    if (note->slice) {
        auto* unpin = button(QStringLiteral("Снять привязку к срезу"), controls);
        connect(unpin, &ui::QuorControl::clicked, this, [this, noteID] { m_document->setSlice(std::nullopt, noteID); });
        row->addWidget(unpin);
    }
    row->addStretch(1);
    replaceSection(m_sliceHost, m_slice, controls);
}

void ToothNotesPanel::buildNotesList()
{
    // The list also disappears with the last note, along with the hairline above it.
    if (m_collapsed || !m_document || m_document->notes().empty()) {
        replaceSection(m_listHost, m_list, nullptr);
        return;
    }
    auto* section = new QWidget(m_listHost);
    auto* outer = new QVBoxLayout(section);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(9);
    outer->addWidget(new ui::QuorHairline(section));
    auto* scroll = new QScrollArea(section);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(scrollStyle());
    auto* rows = new QWidget(scroll);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    for (const ToothNote& note : Rules::noteOrder(m_document->notes())) {
        // A note without a linked label belongs to no tooth now present. Its row gets a menu for
        // attaching it to one.
        const auto linked = Rules::linkedLabel(note, m_labels);
        const core::Uuid noteID = note.id;
        // The expansion is part of the row's construction, so a press takes effect through
        // expandedOrphan in the keys and a rebuilt list.
        column->addWidget(
            new NoteRow(note, m_expandedOrphan == note.id, [this, noteID] { pressNoteRow(noteID); }, rows));
        if (linked)
            continue;
        // Captured by value for the menu's test below: teeth that already have a note are
        // disabled. A change of the notes rebuilds the list and with it this copy.
        const std::vector<ToothNote> notes = m_document->notes();
        auto* attach = toothMenu(
            QStringLiteral("Привязать к зубу"), rows,
            [this, noteID](const ToothLabel& label) {
                // The note is attached first, so that the selection which follows finds it under
                // the chosen tooth.
                m_document->attach(noteID, label);
                m_actions.select(label, std::nullopt);
            },
            [notes](const ToothLabel& label) { return !Rules::isTaken(label, notes); });
        attach->setObjectName(QStringLiteral("attach"));
        // Without labels the menu would open empty, so the button is shown disabled.
        attach->setEnabled(!m_labels.empty());
        column->addWidget(attach, 0, Qt::AlignLeft);
    }
    scroll->setWidget(rows);
    // The rows wrap at the panel's inner width: their height is taken at that width.
    const int innerWidth = kExpandedWidth - 24;
    const int rowsHeight =
        column->hasHeightForWidth() ? column->totalHeightForWidth(innerWidth) : column->totalSizeHint().height();
    // Rows 90 high give a list of 90 without scrolling; rows 300 high give a list of 120 that
    // scrolls.
    scroll->setFixedHeight(std::min(rowsHeight, kListMaxHeight));
    outer->addWidget(scroll);
    replaceSection(m_listHost, m_list, section);
}

void ToothNotesPanel::pressNoteRow(const core::Uuid& noteID)
{
    const auto& notes = m_document->notes();
    const auto it = std::ranges::find(notes, noteID, &ToothNote::id);
    // A row can outlive its note until the pending refresh runs, and a press in that time is
    // ignored.
    if (it == notes.end())
        return;
    // A linked note selects its tooth and passes its saved slice, which is empty for an unpinned
    // note.
    if (const auto linked = Rules::linkedLabel(*it, m_labels)) {
        m_actions.select(*linked, it->slice);
        return;
    }
    // One id is held, so expanding another orphan note folds the previous one. A linked note does
    // not reach this line.
    m_expandedOrphan = Rules::toggledExpansion(m_expandedOrphan, noteID);
    scheduleRefresh();
}

} // namespace quor::workspace
