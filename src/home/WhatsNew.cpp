// SPDX-License-Identifier: LicenseRef-Quor
#include "home/WhatsNew.h"

#include "desktop/QtText.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorLinkButton.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace quor::home {
namespace {

using desktop::qText;

// Shows the release notes with widgets that are thrown away and made anew whenever what they show
// changes. A click on the toggle or on a note's row changes m_state, calls rebuild() and then
// emits stateChanged(), so a listener finds the new state and widgets in place. setState() takes
// the same path without the signal, so an owner may set a state from its own handler without
// starting a loop. An open note's text gets its height from fitNoteTexts(), after a rebuild that
// shows the notes and on each resize.
QLabel* whatsNewLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setFont(font);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, colour);
    result->setPalette(palette);
    return result;
}

/// The clickable title row of a note: chevron and title, at least 30 points high.
class NoteRow : public QWidget {
public:
    // `click` is called unchecked, so it must not be empty. The open flag is fixed for the row's
    // life; a change shows because rebuild() makes a new row.
    NoteRow(const WhatsNewItem& item, bool open, std::function<void()> click, QWidget* parent)
        : QWidget(parent), m_title(qText(item.title)), m_open(open), m_click(std::move(click))
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(30);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(m_title);
        setAccessibleDescription(open ? QStringLiteral("Развёрнуто") : QStringLiteral("Свёрнуто"));
    }
    QSize sizeHint() const override
    {
        // Measured with the font paintEvent() draws with. The chevron's 12 and a gap of 6 put the
        // title at x = 18.
        const int title = QFontMetrics(ui::uiFont(13, QFont::DemiBold)).horizontalAdvance(m_title);
        return {12 + 6 + title, 30};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::Symbols::paint(painter, QRectF(0, 0, 12, height()), m_open ? QStringLiteral("chevron.down")
                                                                      : QStringLiteral("chevron.right"),
                           9, ui::QuorPalette::textSecondary(), QFont::DemiBold);
        painter.setFont(ui::uiFont(13, QFont::DemiBold));
        painter.setPen(ui::QuorPalette::textPrimary());
        painter.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }
    // The call ends up in rebuild(), which detaches this row but leaves its deletion to the event
    // loop, so the running closure stays alive until it returns.
    void mouseReleaseEvent(QMouseEvent*) override { m_click(); }

private:
    QString m_title;
    bool m_open;
    std::function<void()> m_click;
};

} // namespace

const std::vector<WhatsNewItem>& whatsNewItems()
{
    // Built on the first call and kept, so the returned reference stays valid. The ids must be
    // distinct: they name the cells and are what expandedItemID is compared with, and two equal
    // ones would open together.
    static const std::vector<WhatsNewItem> items = {
        {"mpr-miniscrew", "Минивинты в MPR",
         "Задайте положение и направление виртуального минивинта и посмотрите срезы вдоль и поперёк его оси."},
        {"mpr-tooth-notes", "Заметки к зубам",
         "Добавляйте заметки к конкретным зубам и сохраняйте закладки, чтобы возвращаться к нужным срезам."},
        {"crosshair-from-3d", "Навигация из 3D",
         "Дважды щёлкните по видимой поверхности в окне «3D · Череп», чтобы переместить перекрестие во всех "
         "трёх плоскостях MPR."},
        {"volume-xray", "X-Ray 1 и X-Ray 2",
         "Новый X-Ray 1 показывает рентгеновскую проекцию при вращении объёма. Прежний вариант доступен как X-Ray 2."},
        {"cephview-templates", "Cephview",
         "Добавили готовые анализы ТРГ и возможность создавать свои шаблоны. Результаты можно экспортировать в PDF."},
        {"scanview", "ScanView",
         "Обновили оценку совмещения КТ и сканов, измерения по поверхности, карту контактов и стандартные ракурсы."},
        {"start-screen", "Новый стартовый экран",
         "Недавние исследования отображаются карточками, а изменения выпуска собраны в разделе «Новое в Quor»."},
    };
    return items;
}

void WhatsNewState::toggle()
{
    isExpanded = !isExpanded;
    if (!isExpanded)
        expandedItemID.reset();
}

void WhatsNewState::clickItem(const std::string& id)
{
    if (isOpen(id))
        expandedItemID.reset();
    else
        expandedItemID = id;
}

WhatsNewSection::WhatsNewSection(QWidget* parent) : QWidget(parent)
{
    // The layout installs itself on its parent. It must be there before rebuild(), which casts
    // layout() without a check.
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void WhatsNewSection::setState(const WhatsNewState& state)
{
    // Not compared with the old state first: an equal one rebuilds the widgets too.
    m_state = state;
    rebuild();
}

void WhatsNewSection::setTwoColumns(bool twoColumns)
{
    if (m_twoColumns == twoColumns)
        return;
    // Stored while folded as well, so the next unfolding uses the new arrangement.
    m_twoColumns = twoColumns;
    // Folded, the section is its heading alone, the same in either arrangement.
    if (m_state.isExpanded)
        rebuild();
}

void WhatsNewSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitNoteTexts();
}

void WhatsNewSection::fitNoteTexts()
{
    // Nested grids do not pass heights for widths on: give the open note the
    // height its wrapped lines need in its cell, so it is never cut.
    const int columns = m_twoColumns ? 2 : 1;
    // The 24 repeats the grid's horizontal spacing. A width of 824 in two columns gives (824 - 24)
    // / 2 = 400 for a cell, and 400 - 18 = 382 for the text beside its indent.
    const int cellWidth = (width() - 24 * (columns - 1)) / columns;
    // Finds the labels by the object name rebuild() gives them, at any depth. Widgets of an
    // earlier build are already unparented and do not turn up.
    for (QLabel* text : findChildren<QLabel*>(QStringLiteral("noteText"))) {
        // The width is kept at 1 or more for a section narrower than the indent; the 10000 is only
        // ample height to wrap into.
        const QRect bounds = text->fontMetrics().boundingRect(QRect(0, 0, std::max(1, cellWidth - 18), 10000),
                                                              Qt::TextWordWrap, text->text());
        // The 8 is the label's bottom margin, which the text bounds do not include.
        text->setMinimumHeight(bounds.height() + 8);
    }
}

void WhatsNewSection::rebuild()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The clicked row may be on the stack: unparent now, delete later.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands the item over, so it is freed here; the item does not own its widget,
        // which goes by deleteLater().
        delete item;
    }
    column->setSpacing(8);

    auto* heading = new QWidget(this);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    auto* title = whatsNewLabel(QStringLiteral("Новое в Quor ") + QString::fromLatin1(whatsNewRelease),
                        ui::uiFont(16, QFont::DemiBold), ui::QuorPalette::textPrimary(), heading);
    title->setAccessibleName(title->text());
    headingRow->addWidget(title);
    headingRow->addStretch(1);
    auto* toggle = new ui::QuorLinkButton(m_state.isExpanded ? QStringLiteral("Скрыть") : QStringLiteral("Показать"),
                                          true, heading);
    toggle->setObjectName(QStringLiteral("whatsNewToggle"));
    toggle->setAccessibleName(m_state.isExpanded ? QStringLiteral("Скрыть изменения")
                                                 : QStringLiteral("Показать изменения"));
    // The handler replaces the very button that sent the signal, which the deferred deletion
    // allows. The state must change before rebuild(), which reads it.
    connect(toggle, &ui::QuorControl::clicked, this, [this] {
        m_state.toggle();
        rebuild();
        emit stateChanged();
    });
    headingRow->addWidget(toggle);
    column->addWidget(heading);
    if (!m_state.isExpanded)
        return;

    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    // A plain child widget does not fill itself from its palette by default; without this the rule
    // would be invisible.
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, ui::Palette::white(0.12));
    rule->setPalette(rulePalette);
    column->addWidget(rule);

    auto* grid = new QWidget(this);
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(24);
    cells->setVerticalSpacing(0);
    const int columns = m_twoColumns ? 2 : 1;
    int index = 0;
    for (const WhatsNewItem& item : whatsNewItems()) {
        auto* cell = new QWidget(grid);
        cell->setObjectName(qText(item.id));
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(0);
        const bool open = m_state.isOpen(item.id);
        cellColumn->addWidget(new NoteRow(item, open, [this, id = item.id] {
            m_state.clickItem(id);
            rebuild();
            emit stateChanged();
        }, cell));
        if (open) {
            auto* text = whatsNewLabel(qText(item.text), ui::uiFont(13), ui::QuorPalette::textSecondary(), cell);
            text->setObjectName(QStringLiteral("noteText"));
            text->setWordWrap(true);
            // The left 18 lines the text up with the title in NoteRow. fitNoteTexts() repeats the
            // 18 and the 8, so they change together.
            text->setContentsMargins(18, 0, 0, 8);
            cellColumn->addWidget(text);
        }
        cellColumn->addStretch(1);
        // Fills row by row: index 3 lands in row 1, column 1 of two columns, or in row 3 of one.
        // AlignTop keeps a closed note level with the top of an open neighbour, and leaves the
        // cell as wide as its column.
        cells->addWidget(cell, index / columns, index % columns, Qt::AlignTop);
        ++index;
    }
    // Equal stretch shares the width evenly, as fitNoteTexts() assumes when it divides by the
    // number of columns.
    for (int c = 0; c < columns; ++c)
        cells->setColumnStretch(c, 1);
    column->addWidget(grid);
    // The labels are new and a rebuild at an unchanged size may bring no resize event, so they are
    // fitted here too.
    fitNoteTexts();
}

} // namespace quor::home
