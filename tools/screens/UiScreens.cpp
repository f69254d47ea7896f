// SPDX-License-Identifier: LicenseRef-Quor
// The UI kit's gallery: every control in each of its states on the dark palette.
#include "ScreenRegistry.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>

#include <functional>

namespace {

using namespace quor::ui;

/// A dark page with a grid: one row per variant, one column per state.
class GalleryPage : public QWidget {
public:
    explicit GalleryPage(const QStringList& states)
    {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(24, 24, 24, 24);
        m_grid->setHorizontalSpacing(24);
        m_grid->setVerticalSpacing(18);
        for (int column = 0; column < states.size(); ++column)
            m_grid->addWidget(caption(states[column]), 0, column + 1, Qt::AlignLeft);
    }

    /// Adds a row: `make(state)` builds the widget for each state column.
    void addRow(const QString& title, const std::function<QWidget*(int state)>& make)
    {
        const int row = m_grid->rowCount();
        m_grid->addWidget(caption(title), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        for (int column = 1; column < m_grid->columnCount(); ++column)
            if (QWidget* widget = make(column - 1))
                m_grid->addWidget(widget, row, column, Qt::AlignLeft | Qt::AlignVCenter);
    }

    void finish() { m_grid->setRowStretch(m_grid->rowCount(), 1); m_grid->setColumnStretch(m_grid->columnCount(), 1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::quorBackground());
    }

private:
    static QLabel* caption(const QString& text)
    {
        auto* label = new QLabel(text);
        label->setFont(uiFont(11, QFont::DemiBold, true));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Palette::quorTextTertiary());
        label->setPalette(palette);
        return label;
    }

    QGridLayout* m_grid;
};

enum State { normal, hover, pressed, disabled, busy, disabledBusy };

const QStringList kButtonStates = {QStringLiteral("обычная"), QStringLiteral("наведение"), QStringLiteral("нажата"),
                                   QStringLiteral("выключена"), QStringLiteral("занята"),
                                   QStringLiteral("выкл. + занята")};

template <typename Control>
Control* inState(Control* control, int state)
{
    control->setForcedHover(state == hover);
    control->setForcedPressed(state == pressed);
    control->setEnabled(state != disabled && state != disabledBusy);
    return control;
}

std::unique_ptr<QWidget> buttonsGallery()
{
    auto page = std::make_unique<GalleryPage>(kButtonStates);
    const std::pair<QString, QuorButtonKind> kinds[] = {{QStringLiteral("primary"), QuorButtonKind::primary},
                                                        {QStringLiteral("ghost"), QuorButtonKind::ghost},
                                                        {QStringLiteral("danger"), QuorButtonKind::danger}};
    for (const auto& [name, kind] : kinds) {
        page->addRow(name, [kind](int state) {
            auto* button = new QuorButton(QStringLiteral("Открыть"), kind);
            button->setBusy(state == busy || state == disabledBusy);
            return inState(button, state);
        });
        page->addRow(name + QStringLiteral(" + icon, compact"), [kind](int state) {
            auto* button = new QuorButton(QStringLiteral("Экспорт"), kind);
            button->setIcon(QStringLiteral("square.and.arrow.down"));
            button->setCompact(true);
            button->setBusy(state == busy || state == disabledBusy);
            return inState(button, state);
        });
    }
    page->addRow(QStringLiteral("fill"), [](int state) {
        if (state != normal)
            return static_cast<QWidget*>(nullptr);
        auto* button = new QuorButton(QStringLiteral("На всю ширину"), QuorButtonKind::primary);
        button->setFill(true);
        button->setMinimumWidth(220);
        return static_cast<QWidget*>(button);
    });
    page->finish();
    return page;
}

QUOR_REGISTER_SCREEN("ui-buttons", QSize(1100, 520), buttonsGallery, {});

} // namespace
