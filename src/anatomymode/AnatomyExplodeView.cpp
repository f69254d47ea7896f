// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/AnatomyExplodeView.h"

#include "anatomy/ExplodeSplit.h"
#include "anatomymode/ExplodeEventCatcher.h"
#include "anatomymode/ExplodeGpuView.h"
#include "desktop/GpuContext.h"
#include "desktop/UserDefaults.h"
#include "render/AnatomyExplodeRenderer.h"
#include "render/ByteVolumeTexture.h"
#include "render/TransferFunctionTexture.h"
#include "ui/Fonts.h"
#include "ui/FrameTicker.h"
#include "ui/Glass.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorControl.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorSlider.h"
#include "ui/QuorStatus.h"
#include "ui/QuorToolButton.h"
#include "view3d/VolumeOrientationLabels.h"
#include "volume/Volume.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QShowEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include <cmath>

namespace quor::anatomymode {

namespace {

/// The badge while the mask job runs: a spinner and the text on small glass. Takes no input.
class WorkingBadge : public ui::QuorGlass {
public:
    explicit WorkingBadge(QWidget* parent) : QuorGlass(11, ui::QuorGlassWeight::small, parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spin.setInterval(33);
        QObject::connect(&m_spin, &QTimer::timeout, this, [this] {
            // A step of 0.033 every 33 ms makes one turn in about a second; fmod keeps the phase
            // below 1.
            m_phase = std::fmod(m_phase + 0.033, 1.0);
            update();
        });
        setAccessibleName(QString::fromUtf8(AnatomyExplodeView::workingText));
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(ui::uiFont(12, QFont::Medium));
        const double text = metrics.horizontalAdvance(QString::fromUtf8(AnatomyExplodeView::workingText));
        // Left margin, spinner, gap, text and right margin, so a text 100 wide gives 146.
        // paintEvent draws with the same numbers, and the two must change together.
        return {static_cast<int>(std::ceil(12 + 14 + 8 + text + 12)),
                static_cast<int>(std::ceil(7 + std::max(14.0, metrics.height()) + 7))};
    }

protected:
    // The timer runs only while the badge is shown, so a hidden badge causes no repaints.
    void showEvent(QShowEvent* event) override
    {
        QuorGlass::showEvent(event);
        m_spin.start();
    }
    void hideEvent(QHideEvent* event) override
    {
        QuorGlass::hideEvent(event);
        m_spin.stop();
    }
    void paintEvent(QPaintEvent* event) override
    {
        QuorGlass::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double mid = height() / 2.0;
        ui::paintSpinner(painter, QRectF(12, mid - 7, 14, 14), 0.8, ui::Palette::quorText(), m_phase);
        painter.setFont(ui::uiFont(12, QFont::Medium));
        painter.setPen(ui::Palette::quorText());
        // The text starts at 34, just past the margin, the spinner and the gap.
        painter.drawText(QRectF(12 + 14 + 8, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromUtf8(AnatomyExplodeView::workingText));
    }

private:
    QTimer m_spin;
    double m_phase = 0.0;
};

// The common look of the toolbar's buttons. refresh() builds the options anew when an icon
// changes, so a button with its own icon size has to pass that size again there.
ui::QuorToolButton::Options toolOptions(const QString& icon, const QString& label = {}, double iconSize = 15)
{
    ui::QuorToolButton::Options options;
    options.icon = icon;
    options.label = label;
    options.height = 30;
    options.minWidth = 46;
    options.iconSize = iconSize;
    return options;
}

} // namespace

// The model's initializer reads m_inputs, not `inputs`, which has been moved from by then; this
// needs m_inputs declared before m_model, and a raw volume that is not null. Afterwards each user
// action changes the model or a view setting and then calls refresh(), which carries the state to
// the GPU view, the labels and the toolbar. The transfer function and the mask wait for the first
// showEvent.
AnatomyExplodeView::AnatomyExplodeView(Inputs inputs, Float3x3 initialRotation, desktop::UserDefaults* defaults,
                                       QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_defaults(defaults ? defaults : &desktop::UserDefaults::standard()),
      m_model(initialRotation,
              view3d::VolumeOrientation{render::AnatomyExplodeRenderer::volumeOrientationFloat(*m_inputs.rawVolume),
                                        m_inputs.rawVolume->hasOrientation}),
      m_renderer(std::make_unique<render::AnatomyExplodeRenderer>())
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    const QVariant stored = m_defaults->value(QString::fromLatin1(shadingKey));
    // Shading is on until the user has stored a choice; a stored "off" is valid and is kept.
    m_shading = stored.isValid() ? stored.toBool() : true;

    m_gpu = new ExplodeGpuView(*m_renderer, this);
    m_catcher = new ExplodeEventCatcher(this);
    m_labels = new view3d::VolumeOrientationLabels(this);
    m_orbitTicker = new ui::FrameTicker(this, this);
    buildToolbar();
    // Has to come last, as it uses the GPU view, the catcher, the labels and each toolbar widget
    // made above.
    refresh();
}

// Members, m_renderer among them, are destroyed before the QWidget base deletes its children. Left
// to Qt, the GPU view would outlive its renderer, so it is deleted by hand, which also takes it
// off the parent's list of children.
AnatomyExplodeView::~AnatomyExplodeView()
{
    m_orbitTicker->stop();
    // The GPU view goes before the renderer it draws with.
    delete m_gpu;
    m_gpu = nullptr;
}

// Makes the widgets and their connections only. What depends on the model, such as enabled state,
// slider value and percent text, is set by refresh().
void AnatomyExplodeView::buildToolbar()
{
    m_toolbar = new ui::QuorGlass(14, ui::QuorGlassWeight::medium, this);
    auto* row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);

    m_explodeButton = new ui::QuorToolButton(toolOptions(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                                         QStringLiteral("Разнести")),
                                             m_toolbar);
    m_explodeButton->setHelp(QStringLiteral("Развести челюсти и зубы или собрать обратно"));
    connect(m_explodeButton, &ui::QuorControl::clicked, this, &AnatomyExplodeView::toggleExplode);
    row->addWidget(m_explodeButton);

    // The slider and its percent text share a parent so that refresh() can disable and dim them as
    // one, and one tooltip covers both.
    m_degreeGroup = new QWidget(m_toolbar);
    auto* degree = new QHBoxLayout(m_degreeGroup);
    degree->setContentsMargins(0, 0, 0, 0);
    degree->setSpacing(6);
    m_slider = new ui::QuorSlider(0.0, 1.0, 0.0, m_degreeGroup);
    m_slider->setFixedWidth(110);
    connect(m_slider, &ui::QuorSlider::valueChanged, this, &AnatomyExplodeView::setExplodeFromSlider);
    degree->addWidget(m_slider);
    m_percent = new QLabel(m_degreeGroup);
    // A fixed width keeps the toolbar from shifting as the number gains or loses digits.
    m_percent->setFixedWidth(36);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_percent->setFont(ui::uiFont(12, QFont::Normal, true));
    QPalette text = m_percent->palette();
    text.setColor(QPalette::WindowText, ui::Palette::quorText());
    m_percent->setPalette(text);
    degree->addWidget(m_percent);
    ui::hoverTooltip(m_degreeGroup, QStringLiteral("Степень разлёта"));
    row->addWidget(m_degreeGroup);

    row->addWidget(new ui::QuorGroupDivider(m_toolbar));

    m_viewMenu = new ui::QuorMenuButton(
        QStringLiteral("Ракурс"), 30, QStringLiteral("Стандартный вид"), ui::ArrowEdge::top,
        [this](ui::QuorMenuList& menu) {
            const view3d::AnatomicalView order[] = {view3d::AnatomicalView::anterior, view3d::AnatomicalView::posterior,
                                                    view3d::AnatomicalView::leftProfile, view3d::AnatomicalView::rightProfile,
                                                    view3d::AnatomicalView::top, view3d::AnatomicalView::bottom};
            for (int i = 0; i < 6; ++i) {
                // Dividers before the third and fifth entries set the six views apart in opposite
                // pairs.
                if (i == 2 || i == 4)
                    menu.addDivider();
                // A copy for the lambda below, which runs when the item is chosen, long after this
                // loop has ended.
                const view3d::AnatomicalView view = order[i];
                ui::QuorMenuItem::Options item;
                item.title = QString::fromStdString(view3d::AnatomicalViews::title(view));
                menu.addItem(item, [this, view] { applyViewPreset(view); });
            }
        },
        m_toolbar);
    row->addWidget(m_viewMenu);

    m_lightButton = new ui::QuorToolButton(toolOptions(QStringLiteral("lightbulb")), m_toolbar);
    m_lightButton->setHelp(QStringLiteral("Освещение"));
    connect(m_lightButton, &ui::QuorControl::clicked, this, &AnatomyExplodeView::toggleShading);
    row->addWidget(m_lightButton);

    m_orbitButton = new ui::QuorToolButton(toolOptions(QStringLiteral("play.fill"), {}, 13), m_toolbar);
    m_orbitButton->setHelp(QStringLiteral("Авто-вращение"));
    connect(m_orbitButton, &ui::QuorControl::clicked, this, &AnatomyExplodeView::toggleAutoOrbit);
    row->addWidget(m_orbitButton);

    m_resetButton = new ui::QuorToolButton(toolOptions(QStringLiteral("arrow.counterclockwise")), m_toolbar);
    m_resetButton->setHelp(QStringLiteral("Сбросить вид"));
    connect(m_resetButton, &ui::QuorControl::clicked, this, &AnatomyExplodeView::resetView);
    row->addWidget(m_resetButton);
}

void AnatomyExplodeView::setInputs(library::LibraryStore::TexturePtr volume,
                                   std::optional<view3d::VolumeContent> content, AnatomyPlan plan)
{
    // The comparison has to precede the moves below, after which the old plan is gone.
    const bool planChanged = plan != m_inputs.plan;
    m_inputs.volume = std::move(volume);
    m_inputs.content = std::move(content);
    m_inputs.plan = std::move(plan);
    // The implants' jaws depend on the plan, not on the volume texture or the content, so only a
    // changed plan calls for them again.
    if (planChanged)
        refreshImplantJaws();
    refresh();
}

// The orbit needs three things here: the user's wish (autoOrbit), an active renderer and a shown
// view. Going inactive stops the ticker but leaves autoOrbit set, so the motion resumes on return.
void AnatomyExplodeView::setRendererActive(bool active)
{
    if (active == m_rendererActive)
        return;
    m_rendererActive = active;
    if (active && m_model.autoOrbit && m_onScreen)
        startAutoOrbit();
    if (!active)
        m_orbitTicker->stop();
    refresh();
}

bool AnatomyExplodeView::orbitRunning() const
{
    return m_orbitTicker->isRunning();
}

// Hands the catcher a fresh set of handlers and the current active flag. The handlers hold the
// view through a QPointer, so one that is called after the view has gone does nothing.
void AnatomyExplodeView::wireCatcher()
{
    ExplodeEventCatcher::Handlers handlers;
    QPointer<AnatomyExplodeView> self(this);
    handlers.onRotate = [self](double dx, double dy) {
        if (!self)
            return;
        self->m_model.rotate(dx, dy);
        self->refresh();
    };
    handlers.onPan = [self](double dx, double dy) {
        if (!self)
            return;
        self->m_model.pan(dx, dy);
        self->refresh();
    };
    handlers.onMagnify = [self](double amount, Float2 point) {
        if (!self)
            return;
        self->m_model.magnify(amount, point);
        self->refresh();
    };
    // Only records the press in the model. Nothing is redrawn for it, unlike the three handlers
    // above.
    handlers.onInteract = [self](bool pressed) {
        if (self)
            self->m_model.dragging = pressed;
    };
    m_catcher->setActive(m_rendererActive, std::move(handlers));
}

// The one place where model state reaches the widgets. It runs for each drag step and each orbit
// frame as well as for clicks, so it must be repeatable and cheap: options are replaced only when
// an icon differs, and the badge is kept while its kind still fits.
void AnatomyExplodeView::refresh()
{
    wireCatcher();
    ExplodeGpuState state;
    state.volume = m_inputs.volume;
    state.tfLut = m_tfLut;
    state.mask = m_model.mask;
    state.rotation = m_model.rotation;
    state.zoom = m_model.zoom;
    state.panNDC = m_model.panNDC;
    state.explode = m_model.explodeFactor;
    state.shading = m_shading;
    state.framing = m_model.framing(m_inputs.content);
    state.plan = m_inputs.plan;
    state.implantUpper = m_model.implantUpper;
    m_gpu->apply(state, m_rendererActive);

    m_labels->setState(m_model.rotation, m_model.orientation().voxelToLPS, m_model.orientation().hasOrientation, 56);

    const bool ready = m_model.explodeControlsEnabled();
    const bool collapse = m_model.showsCollapse();
    ui::QuorToolButton::Options explodeOptions =
        toolOptions(collapse ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                             : QStringLiteral("arrow.up.left.and.arrow.down.right"),
                    collapse ? QStringLiteral("Собрать") : QStringLiteral("Разнести"));
    // The icon and the label change together, so comparing the icon is enough to tell whether the
    // button is out of date.
    if (explodeOptions.icon != m_explodeButton->options().icon)
        m_explodeButton->setOptions(explodeOptions);
    m_explodeButton->setEnabled(ready);
    m_degreeGroup->setEnabled(ready);
    // Dimmed to 0.4 while unusable; at full opacity the group draws directly (an effect at
    // opacity 1 would still draw it through an offscreen pixmap).
    if (ready) {
        m_degreeGroup->setGraphicsEffect(nullptr);
    } else if (!m_degreeGroup->graphicsEffect()) {
        // The widget takes ownership of the effect. The check above keeps repeated refreshes from
        // making a new one each time.
        auto* opacity = new QGraphicsOpacityEffect(m_degreeGroup);
        opacity->setOpacity(0.4);
        m_degreeGroup->setGraphicsEffect(opacity);
    }
    {
        // Without the block, a value coming from the model could return through valueChanged to
        // setExplodeFromSlider, which writes the model and calls refresh() again.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(m_model.explodeFactor);
    }
    m_percent->setText(m_model.percentText());
    m_lightButton->setActive(m_shading);
    const QString orbitIcon = m_model.autoOrbit ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    // The icon size 13 repeats the one given in buildToolbar(); left out, the button would jump to
    // the default 15.
    if (m_orbitButton->options().icon != orbitIcon)
        m_orbitButton->setOptions(toolOptions(orbitIcon, {}, 13));
    m_orbitButton->setActive(m_model.autoOrbit);
    refreshBadge();
    // Runs after refreshBadge(), because a badge made there has no geometry yet.
    layoutChildren();
}

void AnatomyExplodeView::refreshBadge()
{
    using MaskState = ExplodeViewModel::MaskState;
    const MaskState state = m_model.maskState;
    const bool wantWorking = state == MaskState::working;
    // The badge's type stands for the state it shows, and no badge counts as "not working". Going
    // from working to failed gives false against true, so the spinner is deleted and the warning
    // made; a further refresh in the failed state finds false on both sides and keeps the warning.
    const bool haveWorking = dynamic_cast<WorkingBadge*>(m_badge) != nullptr;
    if (state == MaskState::ready || wantWorking != haveWorking) {
        delete m_badge;
        m_badge = nullptr;
    }
    if (!m_badge && state != MaskState::ready) {
        if (wantWorking)
            m_badge = new WorkingBadge(this);
        else
            m_badge = new ui::QuorStatusRow(ui::QuorStatus::warn, QString::fromUtf8(failedText), this);
        // Qt leaves a child hidden when it is added to a parent that is already visible, so it has
        // to be shown explicitly.
        m_badge->show();
    }
}

// Places the children by hand, since they overlap. The order of the raise() calls is the stacking
// order: the GPU view lies lowest, then the catcher, the labels, the badge, and the toolbar on
// top, where the catcher cannot take its clicks.
void AnatomyExplodeView::layoutChildren()
{
    m_gpu->setGeometry(rect());
    m_catcher->setGeometry(rect());
    m_labels->setGeometry(rect());
    m_catcher->raise();
    m_labels->raise();
    if (m_badge) {
        const QSize size = m_badge->sizeHint();
        // Keeps at least 8 points free on each side. A badge cut narrower than its hint may need
        // more lines, hence heightForWidth below.
        const int badgeWidth = std::min(size.width(), width() - 16);
        m_badge->setGeometry((width() - badgeWidth) / 2, 36, badgeWidth,
                             m_badge->hasHeightForWidth() ? m_badge->heightForWidth(badgeWidth) : size.height());
        m_badge->raise();
    }
    const QSize bar = m_toolbar->sizeHint();
    // At least 150 points of space before the toolbar and 8 after it, 8 above the bottom.
    const int available = width() - 8 - 150 - 8 - 8;
    // In a view 600 wide 426 points are available, so a bar of 500 is cut to 426. A view narrower
    // than 174 gives 0 instead of a negative width.
    const int barWidth = std::min(bar.width(), std::max(available, 0));
    // Centred where there is room: a bar of 400 in a view of 1000 starts at 300. In a view of 600
    // a bar of 300 would be centred at 150, so it moves to 158 to keep the space on its left.
    const int x = std::max(8 + 150, (width() - barWidth) / 2);
    m_toolbar->setGeometry(x, height() - 8 - bar.height(), barWidth, bar.height());
    m_toolbar->raise();
}

void AnatomyExplodeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Spontaneous events come from the window system, as when a minimised window is restored, and do
// not count as a new showing. With m_onScreen as the guard, the steps below run once for each
// hideEvent that ended the last showing.
void AnatomyExplodeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || m_onScreen)
        return;
    m_onScreen = true;
    ensureTransferFunction();
    refreshImplantJaws();
    startMaskJob();
    if (m_model.autoOrbit && m_rendererActive)
        startAutoOrbit();
    // Comes last so that the new transfer function and the implants' jaws reach the GPU view.
    refresh();
}

// The counterpart of showEvent. model.autoOrbit is left alone, so the next showing takes the orbit
// up again.
void AnatomyExplodeView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_onScreen)
        return;
    m_onScreen = false;
    m_orbitTicker->stop();
    m_maskGate.cancel(); // the mask job ends with the screen; its detached work is dropped
}

// Built once and kept for later showings. The table and the texture must be given the same HU
// range, or the colours would land on the wrong densities.
void AnatomyExplodeView::ensureTransferFunction()
{
    if (m_tfLut)
        return;
    const render::TransferFunctionDefinition& definition =
        render::AnatomyExplodeRenderer::explodeDefaultTransferFunction();
    const std::vector<std::uint8_t> table =
        render::bakeTransferFunctionLUT(256, definition.points, definition.huMin, definition.huMax);
    m_tfLut = render::TransferFunctionTexture::make(definition.name, table, definition.huMin, definition.huMax);
}

// Runs in three stages: the store's segmentation task, the mask and its texture in the background,
// and the hand-over to the model. The model decides through beginMaskJob() whether a job is due,
// so calling this on each showing is fine.
void AnatomyExplodeView::startMaskJob()
{
    if (!m_model.beginMaskJob())
        return;
    // Brings the working badge up before the wait starts.
    refresh();
    // The ticket is taken before the segmentation is requested, so hiding the view during either
    // wait makes the result stale.
    const JobGate::Ticket ticket = m_maskGate.begin();
    const library::LibraryStore::SegmentationTaskPtr task =
        m_inputs.store->segmentationTask(m_inputs.seriesID, m_inputs.rawVolume, kUserInitiatedPriority);
    task->whenFinished(this, [this, ticket](library::LibraryStore::SegmentationPtr segmentation) {
        if (!ticket.isCurrent())
            return;
        using Outcome = std::pair<std::shared_ptr<const ExplodeMask>, library::LibraryStore::SegmentationPtr>;
        // The background step captures the volume and the segmentation but not `this`, so it
        // touches no widget or model state from another thread.
        runInBackground(
            ticket, kUserInitiatedPriority,
            [volume = m_inputs.rawVolume, segmentation]() -> Outcome {
                if (!segmentation)
                    return {};
                auto made = anatomy::ToothSegMask::make(*volume, *segmentation);
                // The segmentation is returned even when the mask or, further down, its texture
                // could not be made, so the model still receives it.
                if (!made)
                    return {nullptr, segmentation};
                // The upload happens here too, off the main thread.
                auto texture = render::ByteVolumeTexture::makeLabels(*made);
                if (!texture)
                    return {nullptr, segmentation};
                // The texture was made from *made above; only after that may the mask be moved
                // into the result.
                return {std::make_shared<const ExplodeMask>(ExplodeMask{std::move(*made), std::move(texture)}),
                        segmentation};
            },
            [this](desktop::BackgroundResult<Outcome> made) {
                // A mask that failed to build is as no mask.
                Outcome outcome = made ? std::move(*made) : Outcome{};
                // Read before finishMaskJob(), which is handed the new segmentation and may
                // replace the old one.
                const bool hadSegmentation = m_model.segmentation != nullptr;
                m_model.finishMaskJob(std::move(outcome.first), std::move(outcome.second));
                // The implants' jaws are worked out again only when a mask is there or a
                // segmentation has appeared or gone; otherwise the earlier answer stands.
                if (m_model.mask || hadSegmentation != (m_model.segmentation != nullptr))
                    refreshImplantJaws();
                refresh();
            });
    });
}

// Updates the model only. The result is read in refresh() as implantUpper, so each caller follows
// this with a refresh.
void AnatomyExplodeView::refreshImplantJaws()
{
    m_model.refreshImplantJaws(m_inputs.plan.implants, *m_inputs.rawVolume);
}

void AnatomyExplodeView::startAutoOrbit()
{
    if (m_orbitTicker->isRunning())
        return;
    // The axis is read once, at the start, and kept for the whole run. Turning the volume by hand
    // meanwhile does not change it; the next start reads it anew.
    const Float3 axis = m_model.superiorAxis();
    QPointer<AnatomyExplodeView> self(this);
    m_orbitTicker->start([self, axis](float seconds) {
        if (!self)
            return;
        self->m_model.orbitStep(seconds, axis);
        self->refresh();
    });
}

void AnatomyExplodeView::toggleExplode()
{
    m_model.toggleExplode();
    refresh();
}

void AnatomyExplodeView::setExplodeFromSlider(double value)
{
    m_model.setExplodeFromSlider(value);
    refresh();
}

void AnatomyExplodeView::applyViewPreset(view3d::AnatomicalView view)
{
    m_model.applyViewPreset(view);
    refresh();
}

void AnatomyExplodeView::toggleShading()
{
    m_shading = !m_shading;
    // Stored at once, so the constructor of the next view finds the choice.
    m_defaults->setValue(QString::fromLatin1(shadingKey), m_shading);
    refresh();
}

void AnatomyExplodeView::toggleAutoOrbit()
{
    m_model.autoOrbit = !m_model.autoOrbit;
    // Stopped whichever way the switch went. startAutoOrbit() returns early on a running ticker,
    // so stopping first also ensures that a new run reads its axis afresh.
    m_orbitTicker->stop();
    if (m_model.autoOrbit && m_rendererActive)
        startAutoOrbit();
    refresh();
}

void AnatomyExplodeView::resetView()
{
    m_model.resetView();
    // If the orbit is still on after the model's reset, it is switched off through
    // toggleAutoOrbit() and not by clearing the flag, because the ticker has to stop as well.
    if (m_model.autoOrbit)
        toggleAutoOrbit();
    refresh();
}

} // namespace quor::anatomymode
