// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephSheet.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyledItemDelegate>

namespace quor::cephview {

// Provides the common behaviour of the sheets and the helpers that fill them: search matching, a
// two-line list delegate, labels and the empty-list block. Return, Escape and closing the window
// all end in one of two stored actions, and the sheet stays open until an action closes it. The
// helpers are free functions that share no state with the dialog. The delegate reads the second
// line from the item's data, so a list opts in simply by setting that role.
OrtoCephSheet::OrtoCephSheet(QWidget* parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::Palette::quorBackground());
    palette.setColor(QPalette::WindowText, ui::Palette::quorText());
    palette.setColor(QPalette::Text, ui::Palette::quorText());
    setPalette(palette);
}

void OrtoCephSheet::setDefaultAction(std::function<void()> action, std::function<bool()> enabled)
{
    m_default = std::move(action);
    m_defaultEnabled = std::move(enabled);
}

void OrtoCephSheet::runDefaultAction()
{
    // Without an enabled check the action counts as enabled. The check is asked anew on each run,
    // so its answer may change while the sheet is open.
    if (m_default && (!m_defaultEnabled || m_defaultEnabled()))
        m_default();
}

void OrtoCephSheet::runCancelAction()
{
    if (m_cancel)
        m_cancel();
}

void OrtoCephSheet::keyPressEvent(QKeyEvent* event)
{
    // Both keys are handled before QDialog sees them, since its own handling of Return would click
    // a default push button. Key_Enter is the one on the numeric keypad.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        runDefaultAction();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        runCancelAction();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog::reject is deliberately not called, as it would hide the dialog. With no cancel action
// set, a request to close does nothing.
void OrtoCephSheet::reject()
{
    // Closing the window is the cancel action; the owner closes the sheet.
    runCancelAction();
}

void OrtoCephSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::Palette::quorBackground());
}

namespace {

/// Decomposed, combining marks dropped, case folded: "Ёлка" and "елка" compare equal.
QString searchKey(const QString& text)
{
    // Decomposition splits "й" into "и" and a combining breve. The loop drops the breve, so "й"
    // and "и" give the same key.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing &&
            c.category() != QChar::Mark_SpacingCombining)
            out.append(c);
    return out.toCaseFolded();
}

} // namespace

bool cephSearchMatches(const QString& text, const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return true;
    return searchKey(text).contains(searchKey(trimmed));
}

namespace {

class TwoLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The heights here must agree with the offsets in paint: 44 leaves room for both lines, 26
        // for one.
        const bool twoLines = !index.data(kCephSecondLineRole).toString().isEmpty();
        return {option.rect.width(), twoLines ? 44 : 26};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem first = option;
        initStyleOption(&first, index);
        const QString second = index.data(kCephSecondLineRole).toString();
        if (second.isEmpty()) {
            QStyledItemDelegate::paint(painter, first, index);
            return;
        }
        // The selection covers both lines; the first line sits where one line would,
        // the second under it.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.highlight());
        // In a row whose top is 100, the first line takes 102 to 128 and the second 124 to 142,
        // inside the row's end at 144.
        first.rect.setHeight(26);
        first.rect.translate(0, 2);
        QStyledItemDelegate::paint(painter, first, index);
        // The style tells where the text begins after the check box, so the second line starts
        // level with the first.
        const QRect check = option.widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &first, option.widget);
        // The view uses the same painter for other items, so the font and pen must be put back.
        painter->save();
        painter->setFont(ui::uiFont(12));
        painter->setPen(ui::Palette::quorTextSecondary());
        painter->drawText(QRect(check.left(), option.rect.top() + 24, option.rect.right() - check.left(), 18),
                          Qt::AlignLeft | Qt::AlignVCenter, second);
        painter->restore();
    }
};

} // namespace

QAbstractItemDelegate* cephTwoLineDelegate(QObject* parent) { return new TwoLineDelegate(parent); }

QLabel* cephSheetLabel(const QString& text, double size, int weight, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::uiFont(size, QFont::Weight(weight)));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QWidget* cephEmptyState(const QString& symbol, const QString& title, const QString& message, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setSpacing(14);
    column->addStretch(1);
    auto* icon = new QLabel(block);
    // The image is rendered for the block's pixel ratio, so it stays sharp on a high-density
    // screen.
    icon->setPixmap(QPixmap::fromImage(ui::Symbols::image(symbol, 32, ui::Palette::quorTextSecondary(), QFont::Light,
                                                          block->devicePixelRatioF())));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel* heading = cephSheetLabel(title, 18, QFont::DemiBold, ui::Palette::quorText(), block);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    if (!message.isEmpty()) {
        QLabel* text = cephSheetLabel(message, 14, QFont::Normal, ui::Palette::quorTextSecondary(), block);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        // An aligned label gets its size hint, which knows nothing of wrapping: fix the
        // width and take the height the wrapped text needs at it.
        const int width = std::min(420, text->fontMetrics().horizontalAdvance(message) + 2);
        // Text 300 wide gets a label of 302 on one line; text 900 wide gets 420 and wraps.
        text->setFixedWidth(width);
        text->setMinimumHeight(text->heightForWidth(width));
        column->addWidget(text, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return block;
}

} // namespace quor::cephview
