// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/Volume3DView.h"

#include "desktop/SlicePanePath.h"
#include "render/VolumeTexture.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorToolButton.h"
#include "view3d/Volume3DControls.h"
#include "view3d/Volume3DEventCatcher.h"
#include "view3d/Volume3DGpuView.h"
#include "view3d/Volume3DImageView.h"
#include "view3d/Volume3DOverlay.h"
#include "view3d/VolumeOrientationLabels.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace quor::view3d {

namespace {

/// A legend entry of the chip: an 8 pt disc and its text.
QWidget* legend(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* item = new QWidget(parent);
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* dot = new QLabel(item);
    // Drawn at 16 pixels and marked below with a pixel ratio of 2, the disc measures 8 logical
    // units and stays sharp on high-density screens.
    QPixmap disc(16, 16);
    disc.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is changed again and handed to the
        // label.
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(0, 0, 16, 16));
    }
    disc.setDevicePixelRatio(2.0);
    dot->setPixmap(disc);
    layout->addWidget(dot);
    auto* label = new QLabel(text, item);
    label->setFont(ui::uiFont(11));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(166, 176, 190));
    label->setPalette(palette);
    layout->addWidget(label);
    return item;
}

// Both kinds of pane share the `Volume3DFrames` interface, so the rest of the view does not depend
// on which one was chosen.
Volume3DFrames* makeFrames(render::Volume3DRenderer& renderer, QWidget* parent)
{
    if (desktop::volumePaneDrawsImages())
        return new Volume3DImageView(renderer, parent);
    return new Volume3DGpuView(renderer, parent);
}

} // namespace

// The model is created first because the frames, overlay and controls take it or its renderer. As
// siblings stack in order of creation, the frames must come first to lie at the bottom, and the
// catcher comes after the overlay and labels so that it is above them.
Volume3DView::Volume3DView(Volume3DPresetStore* presets, QWidget* parent)
    : QWidget(parent), m_model(new Volume3DModel(presets, this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    m_frames = makeFrames(m_model->renderer(), this);
    m_overlay = new Volume3DOverlay(*m_model, this);
    m_lensHint = new VolumeLensHint(this);
    m_labels = new VolumeOrientationLabels(this);
    m_catcher = new Volume3DEventCatcher(this);
    m_controls = new Volume3DControls(*m_model, this);
    connect(m_model, &Volume3DModel::changed, this, &Volume3DView::modelChanged);
    // Run once by hand so the children match the model's initial state before any signal arrives.
    modelChanged();
}

Volume3DView::~Volume3DView()
{
    // The model is a child and is deleted by the base class after this destructor has run. Cutting
    // the connection first keeps a late `changed` from calling into a view whose own part is
    // already gone.
    disconnect(m_model, nullptr, this, nullptr);
}

void Volume3DView::setInputs(Volume3DInputs inputs)
{
    m_model->setInputs(std::move(inputs));
}

void Volume3DView::setVolume(std::shared_ptr<const render::VolumeTexture> volume)
{
    // The model takes its inputs only as a whole, so this copies the current set, replaces one
    // field and sends it back; the other inputs keep their values. The next two setters work the
    // same way.
    Volume3DInputs inputs = m_model->inputs();
    inputs.volume = std::move(volume);
    m_model->setInputs(std::move(inputs));
}

void Volume3DView::setResetSignal(core::Uuid id)
{
    Volume3DInputs inputs = m_model->inputs();
    inputs.resetSignal = id;
    m_model->setInputs(std::move(inputs));
}

void Volume3DView::setCameraViewRequest(std::optional<VolumeCameraViewRequest> request)
{
    Volume3DInputs inputs = m_model->inputs();
    inputs.cameraViewRequest = request;
    m_model->setInputs(std::move(inputs));
}

void Volume3DView::setRendererActive(bool active)
{
    m_model->setRendererActive(active);
}

// Builds the callback set anew on each model change. Optional callbacks stay empty while their
// feature is off, so turning a feature on or off takes effect only because `modelChanged` calls
// this again.
void Volume3DView::wireCatcher()
{
    // With an inactive renderer the catcher is detached and holds no callbacks into the model.
    if (!m_model->rendererActive()) {
        m_catcher->detach();
        return;
    }
    // The lambdas capture the model pointer and not the view; the model is the view's child and is
    // not replaced during its life.
    Volume3DModel* model = m_model;
    Volume3DEventCatcher::Callbacks c;
    c.onRotate = [model](double dx, double dy) { model->rotate(dx, dy); };
    c.onPan = [model](double dx, double dy) { model->pan(dx, dy); };
    c.onMagnify = [model](double m, Float2 anchor) { model->magnify(m, anchor); };
    c.onWindowDrag = [model](double dx, double dy) { model->windowDrag(dx, dy); };
    c.onSelect = [model](std::optional<core::Uuid> id) { model->selectImplant(id); };
    c.onImplantDelete = [model](core::Uuid id) { model->deleteImplant(id); };
    c.onSceneClick = [model](Float2 p) { return model->sceneClick(p); };
    c.sceneClickEnabled = model->sceneClickEnabled();
    // A double click is wired only when the owner has supplied a handler for the surface pick.
    if (model->inputs().onVolumeSurfacePick)
        c.onVolumeDoubleClick = [model](Float2 p) { model->volumeDoubleClick(p); };
    if (model->wantsHover()) {
        // Both flags are captured by value, so the hover callback uses the settings from the last
        // wiring until the next change rewires it.
        const bool lens = model->state().lensOn;
        const bool teeth = model->hoverTeethEnabled();
        c.onHover = [model, lens, teeth](std::optional<Float2> p) { model->hover(p, lens, teeth); };
    }
    if (model->wantsLensResize())
        c.onLensResize = [model](double delta) { model->lensResize(delta); };
    if (model->wantsEscape())
        c.onEscape = [model] { model->escape(); };
    m_catcher->attach(&model->renderer(), std::move(c), model->controlsHeight());
}

void Volume3DView::updateChip()
{
    const auto& tooth = m_model->state().isolatedTooth;
    const auto badge = m_model->canalBadge();
    // This runs on each model change, so the chip is rebuilt only when the tooth or the badge
    // differs from what was last shown. Other changes leave the existing widgets in place.
    if (tooth == m_chipTooth && badge == m_chipBadge)
        return;
    m_chipTooth = tooth;
    m_chipBadge = badge;
    delete m_chip;
    // Null means "no chip" to `layoutChildren`, and it stays so when no tooth is isolated.
    m_chip = nullptr;
    if (!tooth)
        return;
    auto* chip = new ui::QuorGlass(14, ui::QuorGlassWeight::medium, this);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(12, 3, 4, 3);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Зуб %1").arg(tooth->fdi), chip);
    title->setFont(ui::uiFont(13, QFont::DemiBold));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, ui::Palette::quorText());
    title->setPalette(palette);
    layout->addWidget(title);
    if (tooth->hasPulp)
        layout->addWidget(legend(QStringLiteral("Пульпа"), QColor::fromRgbF(0.95f, 0.30f, 0.32f), chip));
    if (badge)
        layout->addWidget(legend(QString::fromStdString(*badge), QColor(255, 162, 77), chip));
    ui::QuorToolButton::Options options;
    options.icon = QStringLiteral("arrow.uturn.backward");
    options.label = QStringLiteral("Все зубы");
    options.height = 26;
    options.iconSize = 12;
    options.minWidth = 46;
    auto* back = new ui::QuorToolButton(options, chip);
    back->setHelp(QStringLiteral("Вернуть все зубы · Esc"));
    connect(back, &ui::QuorControl::clicked, m_model, [model = m_model] { model->restoreAllTeeth(); });
    layout->addWidget(back);
    m_chip = chip;
    // A child added to a parent that is already visible stays hidden until shown. Its position is
    // set by the `layoutChildren` call that follows in `modelChanged`.
    m_chip->show();
}

// Pushes the model's state into the children in one pass. The chip must be updated before the
// layout, since the layout measures and places it.
void Volume3DView::modelChanged()
{
    // A `changed` emitted while this method is running is dropped, not queued, so a child that
    // touches the model during its update cannot start an endless recursion.
    if (m_inModelChange)
        return;
    m_inModelChange = true;
    const auto& inputs = m_model->inputs();
    const auto& state = m_model->state();
    m_frames->apply(m_model->renderParams());
    m_controls->setVisible(inputs.showsControls);
    if (inputs.showsControls)
        m_controls->refresh();
    m_lensHint->setShown(inputs.anatomyExtras && state.lensOn);
    m_labels->setState(state.rotation, inputs.orientation.voxelToLPS, inputs.orientation.usable(), 46.0);
    wireCatcher();
    updateChip();
    layoutChildren();
    // The overlay reads the model when it paints, so it needs only a repaint request and no data.
    m_overlay->update();
    m_inModelChange = false;
}

void Volume3DView::layoutChildren()
{
    const QRect all = rect();
    m_frames->frameWidget().setGeometry(all);
    m_overlay->setGeometry(all);
    m_labels->setGeometry(all);
    const int controls = static_cast<int>(m_model->controlsHeight());
    // The catcher stops above the controls so that pointer input there reaches the controls: with
    // a height of 800 and controls of 120 it covers the top 680. The clamp keeps the height from
    // going negative in a very small pane.
    m_catcher->setGeometry(0, 0, all.width(), std::max(all.height() - controls, 0));
    // Hidden controls count as height 0, which lets the lens hint move down to the bottom edge.
    // The column height depends on the width, so it is asked for again at each layout.
    const int column = m_model->inputs().showsControls ? m_controls->columnHeight(all.width()) : 0;
    m_controls->setGeometry(0, all.height() - column, all.width(), column);
    const QSize hint = m_lensHint->sizeHint();
    // Bottom-leading, above the control column.
    m_lensHint->setGeometry(40, std::max(all.height() - column - 8 - hint.height(), 0), hint.width(), hint.height());
    if (m_chip) {
        const QSize size = m_chip->sizeHint();
        // Centred horizontally: a chip 240 wide in a pane of 1000 starts at x 380.
        m_chip->setGeometry((all.width() - size.width()) / 2, 44, size.width(), size.height());
        m_chip->raise();
    }
    // Raised after the chip, so the controls stay on top if the two overlap in a low pane.
    m_controls->raise();
}

void Volume3DView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The model learns the new size before the layout asks it for the height of the controls.
    m_model->setViewSize(width(), height());
    layoutChildren();
}

void Volume3DView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->appear();
}

void Volume3DView::hideEvent(QHideEvent* event)
{
    // Mirrors `showEvent`: the model is told before the base class handles the hide, and after it
    // handles the show.
    m_model->disappear();
    QWidget::hideEvent(event);
}

} // namespace quor::view3d
