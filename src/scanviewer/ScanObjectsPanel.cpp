// SPDX-License-Identifier: LicenseRef-Quor
#include "scanviewer/ScanObjectsPanel.h"

#include "scanlibrary/ScanSession.h"
#include "scanviewer/ScanViewerView.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorSegmented.h"
#include "ui/QuorSlider.h"
#include "ui/ScrollAreaStyle.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace quor::scanviewer {

namespace {

// Builds the list of models and the section controls from the window's state, and builds them anew
// when a text key of that state changes. A sync compares the key, a rebuild swaps the whole
// content widget, and the controls hand the user's changes to the window or its controller, from
// where they come back through a later sync. Values moved by a slider stay out of the key and are
// written to their labels directly. The clicks that can change the key are put off to the event
// loop.
QLabel* text(const QString& value, double size, QFont::Weight weight, const QColor& colour, bool mono = false)
{
    auto* l = new QLabel(value);
    l->setFont(ui::uiFont(size, weight, mono));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

QString percent(double fraction)
{
    // Rounding matters because opacities come from floats: 0.7f widened to double is just under
    // 0.7 and would be cut to 69%, while rounding gives 70%.
    return QString::number(std::lround(fraction * 100.0)) + QLatin1Char('%');
}

// Draws its own rounded background and outline, so that the controls laid out on it need none.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of half a pixel centres the outline, one unit wide, inside the edge pixels: at
        // a width of 100 it runs from 0.5 to 99.5 and its stroke covers 0 to 1 and 99 to 100, so
        // nothing is clipped.
        const QPainterPath shape = ui::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9);
        painter.fillPath(shape, ui::Palette::white(0.05));
        painter.setPen(QPen(ui::Palette::white(0.07), 1));
        painter.drawPath(shape);
    }
};

// Runs the action once control is back in the event loop, when the click that asked for it has
// been fully delivered. The action may replace the content that holds the clicked button. If the
// context object is destroyed first, Qt drops the call.
template <typename F> void later(QObject* context, F action)
{
    QTimer::singleShot(0, context, std::move(action));
}

} // namespace

ScanObjectsPanel::ScanObjectsPanel(ScanViewerView& window, QWidget* parent)
    : ui::QuorGlass(14, ui::QuorGlassWeight::large, parent), m_window(window)
{
    setObjectName(QStringLiteral("scanObjectsPanel"));
    // The layout must exist before the first sync, because the rebuild adds the content to it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    sync();
}

// Lists what decides which controls exist and how they look. Model ids go in by order, so adding,
// removing or reordering models changes the key; a visible model with role 0 adds its id, 0 and 1.
// Opacity, plane position and plane side are left out: a rebuild in the middle of a drag would
// delete the slider being dragged.
QString ScanObjectsPanel::stateKey() const
{
    QStringList parts;
    const auto* session = m_window.session();
    if (session)
        for (const auto& model : session->models())
            parts << QString::fromStdString(model.id.toString()) << QString::number(static_cast<int>(model.record.role))
                  << QString::number(model.isVisible);
    const auto& c = m_window.m_controller;
    parts << QString::number(m_window.showsCTWithScan()) << QString::number(c.clippingEnabled())
          << QString::number(static_cast<int>(c.clippingAxis())) << QString::number(m_window.isIdle());
    return parts.join(QLatin1Char(','));
}

void ScanObjectsPanel::sync()
{
    const QString key = stateKey();
    // The content test makes the first call build whatever the key holds.
    if (key == m_key && m_content)
        return;
    m_key = key;
    rebuild();
}

void ScanObjectsPanel::rebuild()
{
    if (m_content) {
        // Deletion waits for the event loop, so the old content is hidden at once; otherwise it
        // would share the layout with the new one until then.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 10, 10);
    header->addWidget(text(QStringLiteral("Объекты"), 16, QFont::DemiBold, ui::Palette::quorText()));
    header->addStretch(1);
    auto* close = new ui::QuorCloseButton(QStringLiteral("Скрыть объекты"));
    connect(close, &ui::QuorControl::clicked, this, [this] { later(this, [this] { m_window.flipObjectPanel(); }); });
    header->addWidget(close);
    column->addLayout(header);

    auto* scroll = new QScrollArea(m_content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(ui::clearScrollAreaStyle());
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(14, 14, 14, 14);
    cards->setSpacing(8);
    // Without a session the list stays empty, but the header and its close button are still built.
    if (const auto* session = m_window.session())
        for (std::size_t i = 0; i < session->models().size(); ++i)
            cards->addWidget(modelCard(i, list));
    // The stretch takes the spare height, so a few cards stay at the top at their own height.
    cards->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    // With the CT shown the panel has neither the restore button nor the section controls. Both
    // this condition and the idle state that enables the button are in the key, so a change of
    // either rebuilds them.
    if (!m_window.showsCTWithScan()) {
        auto* restore = new ui::QuorButton(QStringLiteral("Вернуть исходное положение"), ui::QuorButtonKind::danger);
        restore->setCompact(true);
        restore->setHelp(QStringLiteral("Вернуть положение при импорте с подтверждённым масштабом"));
        restore->setEnabled(m_window.isIdle());
        connect(restore, &ui::QuorControl::clicked, this, [this] { later(this, [this] { m_window.askResetAlignment(); }); });
        auto* row = new QHBoxLayout;
        row->setContentsMargins(14, 14, 14, 14);
        row->addWidget(restore);
        row->addStretch(1);
        column->addLayout(row);
        if (m_window.m_controller.clippingEnabled())
            column->addWidget(sectionBlock(m_content));
    }
    m_content->show();
}

// Needs a session and a valid index, which the loop in the rebuild ensures. The model reference
// serves only while the card is built; the handlers keep the id instead, since the list of models
// may have changed by the time of a click.
QWidget* ScanObjectsPanel::modelCard(std::size_t index, QWidget* host)
{
    const auto& model = m_window.session()->models()[index];
    const core::Uuid id = model.id;
    auto* card = new Card(host);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    const bool visible = model.isVisible;
    auto* eye = new ui::QuorIconButton(visible ? QStringLiteral("eye") : QStringLiteral("eye.slash"), card);
    eye->setHelp(visible ? QStringLiteral("Скрыть модель") : QStringLiteral("Показать модель"));
    // The click asks for the opposite of the visibility the card was built with. The new
    // visibility changes the key, so the next sync makes a card with the other icon and a fresh
    // captured value.
    connect(eye, &ui::QuorControl::clicked, this,
            [this, id, visible] { later(this, [this, id, visible] { m_window.setModelVisible(id, !visible); }); });
    header->addWidget(eye);
    const QString roleName = QString::fromStdString(roleDisplayName(model.record.role));
    const scans::ScanModelRole current = model.record.role;
    // The menu ticks the role captured here; a new role changes the key and so brings a new card.
    auto* role = new ui::QuorMenuButton(
        roleName, 30, QStringLiteral("Роль модели: ") + roleName, ui::ArrowEdge::bottom,
        [this, id, current](ui::QuorMenuList& list) {
            for (scans::ScanModelRole r : scans::ScanModelRoles::all()) {
                ui::QuorMenuItem::Options options;
                options.title = QString::fromStdString(roleDisplayName(r));
                options.selected = r == current;
                list.addItem(options, [this, id, r] { later(this, [this, id, r] { m_window.setModelRoleFromPanel(id, r); }); });
            }
        },
        card);
    role->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->addWidget(role, 1);
    auto* alone = new ui::QuorIconButton(QStringLiteral("scope"), card);
    alone->setHelp(QStringLiteral("Показать только эту модель"));
    connect(alone, &ui::QuorControl::clicked, this, [this, id] { later(this, [this, id] { m_window.showOnlyModel(id); }); });
    header->addWidget(alone);
    column->addLayout(header);
    // The CT pane draws the models at a fixed opacity of 1, so the slider would have no effect
    // there.
    if (!m_window.showsCTWithScan()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(text(QStringLiteral("Непрозрачность"), 11, QFont::Normal, ui::Palette::quorTextSecondary()));
        // The lower end of 0.1 keeps a model from being dragged to fully invisible. A stored 0.05
        // starts the slider at 0.1 without changing the model, as the handler is connected only
        // afterwards.
        auto* slider = new ui::QuorSlider(0.1, 1.0, std::clamp(static_cast<double>(model.opacity), 0.1, 1.0), card);
        slider->setAccessibleName(QStringLiteral("Непрозрачность модели"));
        row->addWidget(slider, 1);
        auto* value = text(percent(model.opacity), 11, QFont::Normal, ui::Palette::quorText(), true);
        // The fixed width keeps the slider from changing length when the text goes from 100% to
        // 99%.
        value->setFixedWidth(34);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value);
        // Applied at once and not deferred: opacity is not in the key, so it causes no rebuild.
        // For the same reason the label has to be set here.
        connect(slider, &ui::QuorSlider::valueChanged, this, [this, id, value](double v) {
            value->setText(percent(v));
            m_window.setModelOpacity(id, static_cast<float>(v));
        });
        column->addLayout(row);
    }
    return card;
}

// Called only while the section plane is on and the CT is not shown; the controls start from the
// controller's present values.
QWidget* ScanObjectsPanel::sectionBlock(QWidget* host)
{
    auto& c = m_window.m_controller;
    auto* block = new QWidget(host);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addWidget(text(QStringLiteral("Плоскость сечения"), 13, QFont::DemiBold, ui::Palette::quorText()));
    ui::QuorSegmented::Style style;
    style.font = 12;
    style.hPad = 8;
    style.height = 26;
    style.fill = true;
    // The option values are cast straight to the axis enumeration, so 0, 1 and 2 must stay in step
    // with its order.
    auto* axis = new ui::QuorSegmented({{QStringLiteral("X"), 0}, {QStringLiteral("Y"), 1}, {QStringLiteral("Z"), 2}},
                                       static_cast<int>(c.clippingAxis()), style, block);
    // The help texts are keyed by the option's value written as text, not by the letter shown.
    axis->setOptionHelp({{QStringLiteral("0"), QStringLiteral("Сагиттальная ось")},
                         {QStringLiteral("1"), QStringLiteral("Корональная ось")},
                         {QStringLiteral("2"), QStringLiteral("Аксиальная ось")}});
    connect(axis, &ui::QuorSegmented::selectionChanged, this, [this](const QVariant& v) {
        m_window.m_controller.setClippingAxis(static_cast<ScanClipAxis>(v.toInt()));
    });
    column->addWidget(axis);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(text(QStringLiteral("Положение"), 12, QFont::Normal, ui::Palette::quorTextSecondary()));
    auto* slider = new ui::QuorSlider(0.0, 1.0, static_cast<double>(c.clippingFraction()), block);
    slider->setAccessibleName(QStringLiteral("Положение плоскости сечения"));
    row->addWidget(slider, 1);
    auto* value = text(percent(static_cast<double>(c.clippingFraction())), 12, QFont::Normal, ui::Palette::quorText(), true);
    value->setFixedWidth(40);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value);
    // The position is not in the key either, so the label is updated here: 0.25 shows as 25%.
    connect(slider, &ui::QuorSlider::valueChanged, this, [this, value](double v) {
        value->setText(percent(v));
        m_window.m_controller.setClippingFraction(static_cast<float>(v));
    });
    column->addLayout(row);
    auto* flip = new ui::QuorPanelButton(QStringLiteral("Перевернуть сторону среза"), QStringLiteral("arrow.up.arrow.down"),
                                         block);
    flip->setHelp(QStringLiteral("Показать другую половину модели"));
    // Nothing in the panel shows which side is kept, so this click needs no rebuild and is not
    // deferred.
    connect(flip, &ui::QuorControl::clicked, this, [this] { m_window.flipSectionSide(); });
    column->addWidget(flip);
    return block;
}

} // namespace quor::scanviewer
