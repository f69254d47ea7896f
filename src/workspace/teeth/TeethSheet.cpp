// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/teeth/TeethSheet.h"

#include "ui/CancelAsDefault.h"
#include "ui/Fonts.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorAIBadge.h"
#include "ui/QuorBanner.h"
#include "ui/QuorButton.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorStatus.h"
#include "ui/ScrollAreaStyle.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace quor::workspace {
namespace {

using ui::Palette;

// Builds and drives the sheet where tooth numbers are corrected by hand. The rows hold no label
// data: an edit, a deletion or a clear goes to the model by label id, the model calls back into
// changed(), and that schedules refresh(), which throws the rows away and builds new ones from the
// labels. The rebuild waits for the event loop because the change usually starts in a widget of
// the row being replaced. A rejected number changes nothing in the model, so commitField()
// restores the field and shows the note itself.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

/// The 8 pt source dot: filled for a number set by hand, an outline otherwise.
class SourceDot : public QWidget {
public:
    SourceDot(bool filled, QWidget* parent) : QWidget(parent), m_filled(filled) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Palette::quorTextSecondary(), 1.0));
        p.setBrush(m_filled ? QBrush(Palette::quorText()) : QBrush(Qt::NoBrush));
        // The 7 pt circle is inset by half the 1 pt pen, so its stroke spans 0 to 8 and is not
        // clipped by the widget's edge.
        p.drawEllipse(QRectF(0.5, 0.5, 7, 7));
    }

private:
    bool m_filled;
};

/// The list's backdrop: white at 5 % in an 11 pt rounded rectangle.
class ListCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 11, 11);
        p.fillPath(path, Palette::white(0.05));
    }
};

// Only the border colour depends on `warned`; the geometry stays the same, so a row does not shift
// when its number becomes a duplicate.
QString fieldStyle(bool warned)
{
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 9px; color: %3; }")
        .arg(css(Palette::white(0.09)), css(warned ? Palette::quorWarning() : Palette::white(0.12)),
             css(Palette::quorText()));
}

} // namespace

// The model reports to changed(), which in turn calls the outer `onChange`, so the sheet reacts to
// a change before its owner does. The callbacks may capture `this` before the widgets exist
// because they run only on a later change or click. refresh() has to come last: it writes to the
// count label, the clear button and the body layout.
TeethSheet::TeethSheet(ToothLabelsBinding labels, std::function<void()> onChange, QUndoStack* undoStack,
                       QWidget* parent)
    : QWidget(parent), m_model(labels, [this] { changed(); }, undoStack), m_onChange(std::move(onChange)),
      m_confirmClear([this] { return askClear(); })
{
    setFixedSize(340, 460);
    // As a child widget the sheet would not paint the palette's window colour without this.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Palette::quorSurfaceRaised());
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 10, 10);
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Нумерация зубов (FDI)"), this);
    title->setFont(ui::uiFont(16, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(Palette::quorText())));
    m_count = new QLabel(this);
    m_count->setFont(ui::uiFont(11, QFont::Normal, true));
    m_count->setStyleSheet(QStringLiteral("color: %1;").arg(css(Palette::quorTextTertiary())));
    auto* close = new ui::QuorCloseButton(QStringLiteral("Закрыть"), this);
    connect(close, &ui::QuorControl::clicked, this, &TeethSheet::dismissed);
    header->addWidget(title);
    header->addWidget(m_count);
    header->addStretch(1);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(new ui::QuorHairline(this));

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(8, 8, 8, 8);
    // The body takes all the height left over, which keeps the note and the footer at the bottom
    // however few rows there are.
    column->addWidget(m_body, 1);

    m_notice = new QLabel(this);
    m_notice->setWordWrap(true);
    m_notice->setFont(ui::uiFont(12));
    m_notice->setContentsMargins(14, 0, 14, 6);
    m_notice->setStyleSheet(QStringLiteral("color: %1;").arg(css(Palette::quorWarning())));
    // A hidden label takes no room in the layout, so the list gets its height back when there is
    // no note.
    m_notice->hide();
    column->addWidget(m_notice);
    column->addWidget(new ui::QuorHairline(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 10, 14, 10);
    m_clear = new ui::QuorButton(QStringLiteral("Очистить всё"), ui::QuorButtonKind::danger, this);
    m_clear->setIcon(QStringLiteral("trash"));
    m_clear->setCompact(true);
    m_clear->setFill(false);
    m_clear->setHelp(QStringLiteral("Удалить все номера зубов этого исследования"));
    connect(m_clear, &ui::QuorControl::clicked, this, [this] {
        // The member is read at the click, so a function given to setConfirmClear() later still
        // takes effect. clearAll() itself asks nothing.
        if (m_confirmClear())
            m_model.clearAll();
    });
    footer->addWidget(m_clear);
    footer->addStretch(1);
    column->addLayout(footer);

    refresh();
}

// Rebuilds everything below the header from the current labels. It runs at construction, after
// each change made through the model, and when the owner calls it; nothing of the old rows is
// reused, so text typed but not committed is not carried over.
void TeethSheet::refresh()
{
    // The pointers go first, so fieldOf() cannot hand out a field that is about to be deleted.
    m_fields.clear();
    // takeAt() passes ownership of the layout item but not of its widget, so the two are disposed
    // of separately.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() acts only once control is back in the event loop; until then the old
            // rows would be seen together with the new ones.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const std::size_t count = m_model.count();
    m_count->setText(QString::number(count));
    m_clear->setEnabled(count > 0);
    if (count == 0) {
        m_bodyLayout->addWidget(new ui::QuorEmptyState(QStringLiteral("number"), QStringLiteral("Номеров зубов нет"),
                                                       QStringLiteral("Запустите нумерацию кнопкой «#» на панели MPR"),
                                                       14, false, {}, m_body));
        return;
    }
    auto* card = new ListCard(m_body);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(ui::clearScrollAreaStyle());
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    // Each id is looked up again in the live labels, and one that is no longer there gets no row.
    for (const core::Uuid& id : m_model.sortedIDs())
        if (const auto label = m_model.label(id))
            rows->addWidget(makeRow(*label));
    // The stretch collects the spare height, so a short list stays at the top instead of spreading
    // out.
    rows->addStretch(1);
    scroll->setWidget(list);
    cardLayout->addWidget(scroll);
    m_bodyLayout->addWidget(card);
}

// Builds one row and records its field in m_fields. The row has no parent here; the caller's
// layout adopts it when it is added.
QWidget* TeethSheet::makeRow(const teeth::ToothLabel& label)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(10);
    const bool byHand = label.source == teeth::FindingSource::user;
    layout->addWidget(new SourceDot(byHand, row));

    auto* field = new QLineEdit(QString::number(label.fdi), row);
    field->setPlaceholderText(QStringLiteral("FDI"));
    field->setAccessibleName(QStringLiteral("Номер зуба"));
    field->setFont(ui::uiFont(14, QFont::Normal, true));
    field->setAlignment(Qt::AlignCenter);
    field->setFixedSize(56, 30);
    // Every row asks for itself, so when two labels carry 11, both fields are marked and both have
    // the tooltip.
    const auto warning = m_model.duplicateWarning(label.id);
    field->setStyleSheet(fieldStyle(warning.has_value()));
    field->setToolTip(warning.value_or(QString()));
    // The handlers below outlive `label`, which refers to a value of the caller's loop, so they
    // capture a copy of its id.
    const core::Uuid id = label.id;
    connect(field, &QLineEdit::editingFinished, this, [this, id, field] { commitField(id, field); });
    layout->addWidget(field);
    m_fields.emplace_back(id, field);

    if (byHand) {
        auto* mark = new QLabel(QStringLiteral("правка вручную"), row);
        mark->setFont(ui::uiFont(12));
        mark->setStyleSheet(QStringLiteral("color: %1;").arg(css(Palette::quorTextSecondary())));
        layout->addWidget(mark);
    } else {
        layout->addWidget(new ui::QuorAIBadge(row));
    }
    layout->addStretch(1);

    auto* remove = new ui::QuorIconButton(QStringLiteral("trash"), row);
    remove->setDanger(true);
    const QString tip = QStringLiteral("Удалить номер ") + QString::number(label.fdi);
    ui::hoverTooltip(remove, tip);
    remove->setAccessibleName(tip);
    // The rebuild that follows is deferred, so the button still exists when its own click handler
    // returns.
    connect(remove, &ui::QuorControl::clicked, this, [this, id] { m_model.deleteLabel(id); });
    layout->addWidget(remove);
    return row;
}

// Offers the typed text to the model and brings the field back in line with the result. Typing 19
// is refused: the field returns to the stored number and the note appears. An unchanged number is
// only rewritten in plain form, so " 11 " becomes "11", and a note already showing stays.
void TeethSheet::commitField(const core::Uuid& id, QLineEdit* field)
{
    const FdiEditResult result = m_model.setFdi(id, field->text());
    if (result == FdiEditResult::changed || result == FdiEditResult::noLabel)
        return; // the rows are rebuilt by the change, or were for the new labels
    if (const auto label = m_model.label(id))
        field->setText(QString::number(label->fdi));
    if (result == FdiEditResult::invalidFdi) {
        m_notice->setText(TeethSheetModel::invalidFdiMessage());
        m_notice->show();
    } else if (result == FdiEditResult::notNumber) {
        m_notice->setText(QStringLiteral("Введите номер зуба цифрами"));
        m_notice->show();
    }
}

void TeethSheet::changed()
{
    // Any successful change, undo and redo included, makes an earlier complaint about a typed
    // number out of date.
    m_notice->hide();
    m_notice->clear();
    // Rebuilt after the signal that made the change has returned: the field that sent
    // it belongs to a row about to go.
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self)
            self->refresh();
    });
    if (m_onChange)
        m_onChange();
}

bool TeethSheet::askClear()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Удалить все номера зубов?"),
                    QStringLiteral("Удалить все номера зубов?"), QMessageBox::NoButton, this);
    box.setInformativeText(
        QStringLiteral("Номера и ваши правки для этого исследования будут удалены. Нумерацию можно запустить заново."));
    auto* remove = box.addButton(QStringLiteral("Удалить все номера"), QMessageBox::DestructiveRole);
    ui::addCancelAsDefault(box);
    box.exec();
    // Only the destructive button counts as consent; cancelling or closing the box gives false.
    // The pointer is still valid because the box, which owns the button, lives until the return.
    return box.clickedButton() == static_cast<QAbstractButton*>(remove);
}

QLineEdit* TeethSheet::fieldOf(const core::Uuid& id) const
{
    for (const auto& [fieldID, field] : m_fields)
        if (fieldID == id)
            return field;
    return nullptr;
}

// isHidden() reflects the explicit hide and show calls, so the answer is right even while the
// sheet itself is not on screen.
QString TeethSheet::notice() const { return m_notice->isHidden() ? QString() : m_notice->text(); }

} // namespace quor::workspace
