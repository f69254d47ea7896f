// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephSourceChooser.h"

#include "cephview/CephViewWidgets.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorCloseButton.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace quor::cephview {

namespace {

/// The accent symbol on its tinted rounded square.
class HeaderIcon final : public QWidget {
public:
    // The fixed 32 × 32 size matches the fixed corner radius 9 and symbol size 18 used when
    // painting; change them together.
    explicit HeaderIcon(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }

protected:
    // Colours are read from the palette at each paint, so nothing here caches them.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The tint, accent at 16 % opacity, goes down first; painted after the symbol it would
        // veil it.
        painter.fillPath(ui::roundedRect(QRectF(rect()), 9), ui::Palette::withOpacity(ui::Palette::quorAccent(), 0.16));
        ui::Symbols::paint(painter, QRectF(rect()), QStringLiteral("person.bust"), 18, ui::Palette::quorAccent(),
                           QFont::Medium);
    }
};

} // namespace

// Builds the card from the outside in: header row, button row, then the optional library button.
// The callbacks end up inside the click handlers, so the object itself keeps just the button
// pointers.
CephSourceChooser::CephSourceChooser(bool canCreateFromCBCT, std::function<void()> onCBCT,
                                     std::function<void()> onOpenTRG, std::function<void()> onCancel,
                                     std::function<void()> onLibrary, QWidget* parent)
    : QWidget(parent)
{
    // With the 24 margins on both sides the widget asks for 470 + 2 × 24 = 518 in width.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* card = new ui::QuorGlass(20, ui::QuorGlassWeight::large, this);
    card->setFixedWidth(470);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new HeaderIcon(card), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(cephLabel(QStringLiteral("Cephview"), 18, QFont::DemiBold, ui::Palette::quorText(), card));
    titles->addWidget(cephLabel(QStringLiteral("Выберите источник изображения"), 12, QFont::Normal,
                                ui::Palette::withOpacity(ui::Palette::quorText(), 0.8), card));
    header->addLayout(titles);
    // The stretch takes the spare width and pushes the close button to the right edge.
    header->addStretch(1);
    auto* close = new ui::QuorCloseButton(QStringLiteral("Закрыть"), card);
    // Captured by value, because the parameter is gone when the click comes. Calling an empty
    // std::function throws, hence the test.
    connect(close, &ui::QuorCloseButton::clicked, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
    header->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // The reference captures hold because this helper is called only inside the constructor; the
    // click handler keeps its own copy of `action`.
    const auto button = [&](const QString& title, const QString& icon, ui::QuorButtonKind kind,
                            std::function<void()> action) {
        auto* made = new ui::QuorButton(title, kind, card);
        made->setIcon(icon);
        made->setFill(true);
        connect(made, &ui::QuorButton::clicked, this, [action] {
            if (action)
                action();
        });
        return made;
    };
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // The emphasis moves between the two buttons, so exactly one is primary: this one with a CT
    // study open, "Открыть ТРГ" without.
    m_cbct = button(QStringLiteral("Создать из КЛКТ"), QStringLiteral("cube.transparent"),
                    canCreateFromCBCT ? ui::QuorButtonKind::primary : ui::QuorButtonKind::ghost, std::move(onCBCT));
    if (!canCreateFromCBCT) {
        // A disabled widget takes no mouse or key input, so `onCBCT` cannot be started by a click.
        m_cbct->setEnabled(false);
        m_cbct->setHelp(QStringLiteral("Доступно при открытом КТ-исследовании"));
    }
    m_open = button(QStringLiteral("Открыть ТРГ"), QStringLiteral("photo"),
                    canCreateFromCBCT ? ui::QuorButtonKind::ghost : ui::QuorButtonKind::primary, std::move(onOpenTRG));
    buttons->addWidget(m_cbct, 1);
    buttons->addWidget(m_open, 1);
    column->addLayout(buttons);
    // Without a callback no button is made and `libraryButton()` stays null, so callers must test
    // it.
    if (onLibrary) {
        m_library = button(QStringLiteral("Библиотека ТРГ"), QStringLiteral("photo.stack"), ui::QuorButtonKind::ghost,
                           std::move(onLibrary));
        column->addWidget(m_library);
    }
}

} // namespace quor::cephview
