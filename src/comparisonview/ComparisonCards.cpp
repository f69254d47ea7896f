// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonCards.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorControl.h"
#include "ui/QuorStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quor::comparisonview {

// Draws an animated spinner and builds a loading label and a failure card, both on glass. A timer
// advances the spinner's phase and asks for a repaint, and the paint event draws the phase reached
// by then. The timer runs between the show and hide events only, so a hidden spinner causes no
// wake-ups. The failure card stores its callbacks inside the button connections and runs them on a
// click.
ComparisonSpinner::ComparisonSpinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(16, 16);
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // At 33 ms a tick, the phase goes from 0 to 1 in about a second. The remainder carries
        // over: 0.99 becomes 0.023, so the motion does not jump.
        m_phase = std::fmod(m_phase + 0.033, 1.0);
        update();
    });
}

void ComparisonSpinner::showEvent(QShowEvent*) { m_timer.start(); }

void ComparisonSpinner::hideEvent(QHideEvent*) { m_timer.stop(); }

void ComparisonSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintSpinner(painter, QRectF(rect()), 1.0, ui::Palette::quorText(), m_phase);
}

ComparisonLoadingLabel::ComparisonLoadingLabel(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::medium, this);
    outer->addWidget(glass);
    auto* row = new QHBoxLayout(glass);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(new ComparisonSpinner(glass), 0, Qt::AlignVCenter);
    auto* text = new QLabel(QStringLiteral("Загрузка исследования…"), glass);
    text->setFont(ui::uiFont(13));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, ui::Palette::quorText());
    text->setPalette(palette);
    row->addWidget(text, 0, Qt::AlignVCenter);
    // Taken from the label, so the spoken and the visible text stay the same.
    setAccessibleName(text->text());
}

ComparisonFailureCard::ComparisonFailureCard(const std::string& message, std::function<void()> onRetry,
                                             std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
{
    setMaximumWidth(320);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::medium, this);
    outer->addWidget(glass);
    auto* column = new QVBoxLayout(glass);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);
    column->addWidget(new ui::QuorStatusNote(ui::QuorStatus::danger, QString::fromStdString(message), 13, glass));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* retry = new ui::QuorButton(QStringLiteral("Повторить"), ui::QuorButtonKind::primary, glass);
    retry->setCompact(true);
    // The callback moves into the connection, because the parameter ends with the constructor. An
    // empty one leaves a button that does nothing.
    connect(retry, &ui::QuorButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry)
            onRetry();
    });
    buttons->addWidget(retry);
    if (onClose) {
        auto* close = new ui::QuorButton(QStringLiteral("Закрыть"), ui::QuorButtonKind::ghost, glass);
        close->setCompact(true);
        // `onClose` was tested above, so the handler calls it without another test. The parameter
        // is moved from here and must not be used further down.
        connect(close, &ui::QuorButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
        buttons->addWidget(close);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
}

} // namespace quor::comparisonview
