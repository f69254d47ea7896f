// SPDX-License-Identifier: LicenseRef-Quor
#include "guide/GuidePanel.h"

#include "guide/GuideBindings.h"
#include "guide/GuideGestureDrawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace quor::guide {

namespace {

// Builds the guide window: a title, a subtitle and a scrolling three-column table of gesture
// drawing, key cap and action text, filled from guideBindings(). show() makes the window from
// makeContent() when none is open and keeps it in m_window; closing deletes it, the QPointer turns
// null, and the next show() starts afresh. makeContent() touches no member state, so the same
// content can be used without the panel's window. The labels are created without a parent and get
// one when a layout takes them into its widget.
QLabel* label(const QString& text, double size, QFont::Weight weight, const QColor& colour)
{
    auto* result = new QLabel(text);
    result->setTextFormat(Qt::PlainText);
    result->setFont(ui::uiFont(size, weight));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, colour);
    result->setPalette(palette);
    return result;
}

/// A key or gesture on a rounded plate, as keys are printed.
QLabel* keyCap(const QString& keys)
{
    QLabel* cap = label(keys, 12, QFont::Medium, ui::Palette::quorText());
    cap->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,255,255,0.09); border: 1px solid "
                                      "rgba(255,255,255,0.12); border-radius: 6px; padding: 3px 8px; }"));
    return cap;
}

} // namespace

GuidePanel& GuidePanel::shared()
{
    // The object is created on the first call and never deleted, so its destructor does not run
    // during static destruction, when the QApplication may already be gone.
    static auto* panel = new GuidePanel;
    return *panel;
}

GuidePanel::GuidePanel(QObject* parent) : QObject(parent) {}

GuidePanel::~GuidePanel()
{
    // The window has no parent to delete it; if it has already been closed and deleted, the
    // pointer is null and delete does nothing.
    delete m_window;
}

QWidget* GuidePanel::makeContent()
{
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, ui::Palette::quorBackground());
    content->setPalette(palette);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(6);
    column->addWidget(label(QStringLiteral("Управление"), 22, QFont::DemiBold, ui::Palette::quorText()));
    column->addWidget(label(QStringLiteral("Клавиши и жесты мыши, которые понимает Quor."), 13, QFont::Normal,
                            ui::Palette::quorTextSecondary()));

    auto* table = new QWidget;
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 8, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 56);
    grid->setColumnStretch(2, 1);
    int row = 0;
    QString section;
    for (const GuideBinding& binding : guideBindings()) {
        // A heading goes in whenever the section differs from the previous binding's, so bindings
        // of one section must be neighbours or its heading repeats. Two bindings in the first
        // section take rows 1 and 2 under heading row 0, and the next heading lands on row 3.
        if (binding.section != section) {
            section = binding.section;
            QLabel* heading = label(section, 14, QFont::DemiBold, ui::Palette::quorTextSecondary());
            heading->setContentsMargins(0, row == 0 ? 0 : 12, 0, 2);
            grid->addWidget(heading, row++, 0, 1, 3);
        }
        if (binding.gesture)
            grid->addWidget(new GuideGestureDrawing(*binding.gesture), row, 0, Qt::AlignCenter);
        grid->addWidget(keyCap(binding.keys), row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(label(binding.action, 13, QFont::Normal, ui::Palette::quorText()), row, 2);
        ++row;
    }
    auto* scroll = new QScrollArea;
    scroll->setWidget(table);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    // The thin light scroll bar of the program's other dark lists, not the platform's.
    scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 56); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // setWidget() turns the table's autoFillBackground on, so this must come after it for the
    // panel's background to show through.
    table->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    return content;
}

void GuidePanel::show()
{
    if (!m_window) {
        m_window = makeContent();
        m_window->setWindowFlag(Qt::Window);
        // Closing the window, by shortcut or title bar, destroys it, which clears m_window and
        // makes the next show() rebuild.
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        m_window->setWindowTitle(QStringLiteral("Инструкция — Quor"));
        m_window->resize(kWidth, kHeight);
        // A floating window closes by its own keys too: without a window manager
        // (or with one that draws no title bar) nothing else would close it.
        for (const QKeySequence& key : {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)}) {
            auto* shortcut = new QShortcut(key, m_window);
            connect(shortcut, &QShortcut::activated, m_window, &QWidget::close);
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace quor::guide
