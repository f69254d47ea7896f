// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/screen/MiniscrewReview.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorSlider.h"
#include "ui/Symbols.h"
#include "volume/Volume.h"
#include "workspace/overlays/CapsuleToggle.h"
#include "workspace/model/DentalTypes.h"
#include "workspace/panes/MiniscrewReviewPane.h"
#include "workspace/actions/PaneNavigation.h"
#include "workspace/bars/ToolbarLabel.h"

#include <QtCore/QLocale>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace quor::workspace {
namespace {

using planning::DentalPlane;

QString planeName(DentalPlane plane)
{
    switch (plane) {
    case DentalPlane::axial: return QStringLiteral("Axial");
    case DentalPlane::sagittal: return QStringLiteral("Sagittal");
    case DentalPlane::coronal: break;
    }
    // Coronal leaves the switch and ends here, so the function returns a name on each path while
    // the switch still lists all its planes.
    return QStringLiteral("Coronal");
}

QLabel* caption(const QString& text, const QColor& colour, QWidget* parent)
{
    // Captions wrap by default so that long Russian sentences don't force the sheet wider. The
    // ruler hint, which shares a row with buttons, turns this off again.
    QLabel* label = toolbarLabel(text, 11, colour, parent);
    label->setWordWrap(true);
    return label;
}

ui::QuorIconButton* zoomButton(const QString& symbol, const QString& name, QWidget* parent)
{
    auto* button = new ui::QuorIconButton(symbol, parent);
    button->setAccessibleName(name);
    button->setHelp(name);
    return button;
}

/// The warning symbol at caption size.
class WarningMark : public QWidget {
public:
    explicit WarningMark(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        ui::Symbols::paint(painter, QRectF(rect()), QStringLiteral("exclamationmark.triangle"), 11,
                           ui::Palette::quorWarning());
    }
};

} // namespace

// The inputs are moved into m_in first, so the later initialisers read m_in and never the emptied
// parameter; m_in must stay declared first. Without a volume the state gets a zero extent and a
// spacing of 1 on each axis, which keeps the wheel step usable. The slider's range is the screw's
// length at opening.
MiniscrewReview::MiniscrewReview(Inputs inputs, QWidget* parent)
    : QDialog(parent), m_in(std::move(inputs)),
      m_state(m_in.screw, m_in.alignedOrientation, m_in.volume ? PaneNavigation::extentOf(*m_in.volume) : core::Vec3{},
              m_in.volume ? m_in.volume->voxelSpacing : core::Vec3{1, 1, 1}),
      m_cancel(new ui::QuorButton(QStringLiteral("Отмена"), ui::QuorButtonKind::ghost, this)),
      m_done(new ui::QuorButton(QStringLiteral("Готово"), ui::QuorButtonKind::primary, this)),
      m_ruler(new CapsuleToggle(QStringLiteral("Линейка"), this)),
      m_rulerHint(caption(QStringLiteral("Укажите две точки на одном срезе"), ui::Palette::quorTextTertiary(), this)),
      m_zoomOut(zoomButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Уменьшить срезы"), this)),
      m_zoomIn(zoomButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Увеличить срезы"), this)),
      m_depthSlider(new ui::QuorSlider(0, m_in.screw.size.length, 0, this)),
      m_depthValue(toolbarLabel({}, 12, ui::Palette::quorText(), this, QFont::Normal, true)),
      m_handlesCaption(caption(QStringLiteral("Круг у входа перемещает винт. Ромб у кончика меняет наклон."),
                               ui::Palette::quorTextTertiary(), this)),
      m_axisCaption(caption(QStringLiteral("Белый пунктир — продолжение оси · кольцо — точка входа · синяя стрелка "
                                           "— к кончику"),
                            ui::Palette::quorTextTertiary(), this)),
      m_orientationWarning(caption(QStringLiteral("Ориентация DICOM неизвестна. Плоскости показаны в координатах "
                                                  "объёма."),
                                   ui::Palette::quorWarning(), this)),
      m_outsideRow(new QWidget(this)),
      m_outsideWarning(caption(QStringLiteral("Часть модели за пределами КЛКТ"), ui::Palette::quorWarning(), m_outsideRow))
{
    setWindowTitle(QStringLiteral("Траектория минивинта"));
    setWindowModality(Qt::WindowModal);
    // The sheet deletes itself once closed, by either button or by key, so a caller must not keep
    // a plain pointer to it beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(660);
    resize(850, 480);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(toolbarLabel(QStringLiteral("Траектория минивинта"), 13, ui::Palette::quorText(), this,
                                   QFont::DemiBold));
    header->addStretch(1);
    m_cancel->setCompact(true);
    m_done->setCompact(true);
    header->addWidget(m_cancel);
    header->addWidget(m_done);
    column->addLayout(header);

    auto* sections = new QHBoxLayout;
    sections->setSpacing(10);
    for (const DentalPlane plane : planning::kDentalPlanes) {
        auto* pane = new MiniscrewReviewPane(this);
        pane->setFixedHeight(260);
        // Stored by the plane's enum value, not by its place in the row, so pane() finds it
        // whatever order kDentalPlanes has. The values must stay below the array's size of 3.
        m_panes[static_cast<std::size_t>(plane)] = pane;
        sections->addWidget(pane, 1);
    }
    column->addLayout(sections);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(12);
    tools->addWidget(m_ruler);
    m_rulerHint->setWordWrap(false);
    tools->addWidget(m_rulerHint);
    tools->addStretch(1);
    tools->addWidget(m_zoomOut);
    tools->addWidget(m_zoomIn);
    column->addLayout(tools);

    auto* depth = new QHBoxLayout;
    depth->setSpacing(12);
    depth->addWidget(toolbarLabel(QStringLiteral("Глубина от входа"), 12, ui::Palette::quorText(), this));
    m_depthSlider->setAccessibleName(QStringLiteral("Глубина поперечного среза"));
    depth->addWidget(m_depthSlider, 1);
    // A reserved width keeps the slider from changing its length when the text grows, as from 9.99
    // to 10.00.
    m_depthValue->setMinimumWidth(70);
    m_depthValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    depth->addWidget(m_depthValue);
    column->addLayout(depth);

    column->addWidget(m_handlesCaption);
    column->addWidget(m_axisCaption);
    column->addWidget(m_orientationWarning);
    auto* outside = new QHBoxLayout(m_outsideRow);
    outside->setContentsMargins(0, 0, 0, 0);
    outside->setSpacing(6);
    outside->addWidget(new WarningMark(m_outsideRow));
    outside->addWidget(m_outsideWarning, 1);
    column->addWidget(m_outsideRow);
    column->addStretch(1);

    // Return is "Готово": the kit's buttons press on Return while focused, so the sheet
    // opens with the focus there.
    m_done->setFocus();
    connect(m_cancel, &ui::QuorControl::clicked, this, [this] { reject(); });
    connect(m_done, &ui::QuorControl::clicked, this, [this] { finish(); });
    // The state object announces nothing, so each handler changes it first and then calls
    // refresh() itself; without that the panes and controls would show old values.
    connect(m_ruler, &CapsuleToggle::toggled, this, [this](bool on) {
        m_state.setRulerEnabled(on);
        refresh();
    });
    connect(m_zoomOut, &ui::QuorControl::clicked, this, [this] {
        m_state.zoomOut();
        refresh();
    });
    connect(m_zoomIn, &ui::QuorControl::clicked, this, [this] {
        m_state.zoomIn();
        refresh();
    });
    connect(m_depthSlider, &ui::QuorSlider::valueChanged, this, [this](double value) {
        // The state clamps the value, and refresh() then writes the accepted depth back to the
        // slider.
        m_state.setDepth(value);
        refresh();
    });
    refresh();
}

MiniscrewReviewPane* MiniscrewReview::pane(DentalPlane plane) const
{
    return m_panes[static_cast<std::size_t>(plane)];
}

void MiniscrewReview::setShowsAxis(bool on)
{
    // Changes only this sheet's copy of the switch. The sections pick it up in refresh(), and the
    // caption explaining the axis marks follows it.
    m_in.showsAxis = on;
    refresh();
}

void MiniscrewReview::finish()
{
    // Apply first: it may take the workspace's undo step while the sheet is still there.
    const auto apply = m_in.apply;
    // Calling an empty std::function throws, so without a receiver the sheet simply closes.
    if (apply)
        apply(m_state.screw());
    accept();
}

void MiniscrewReview::keyPressEvent(QKeyEvent* event)
{
    // Reached when the focused child has not taken the key itself. Handling both keys here makes
    // Return finish the sheet wherever the focus is, instead of leaving it to QDialog's default
    // button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        finish();
        event->accept();
        return;
    }
    // Escape rejects (QDialog's own handling).
    QDialog::keyPressEvent(event);
}

void MiniscrewReview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::Palette::quorPanel());
}

// Pushes the whole state into the three panes and the controls. The panes get new inputs and
// callbacks each time, so a change made in one section shows in the others at once.
void MiniscrewReview::refresh()
{
    const planning::OrthodonticMiniscrew& screw = m_state.screw();
    for (const DentalPlane plane : planning::kDentalPlanes) {
        const MiniscrewReviewState::Section s = m_state.section(plane, m_in.showsAxis);
        MiniscrewReviewPane::Inputs in;
        in.title = planeName(plane) + (s.transverse ? QStringLiteral(" · поперёк") : QStringLiteral(" · вдоль"));
        in.titleColor = planeColor(plane);
        // This is the live screw, while the section may still be cut from the pose at the press.
        // During a drag the screw thus moves against a picture that stands still.
        in.screw = screw.asImplant();
        in.volume = m_in.volume;
        in.texture = m_in.texture;
        in.window = m_in.window;
        in.center = s.center;
        in.u = s.u;
        in.v = s.v;
        in.fieldMM = s.fieldMM;
        in.axisSection = s.axis;
        in.handles = s.handles;
        in.rulerEnabled = m_state.rulerEnabled();
        // Which handle was pressed doesn't matter yet; the plane does, because section() freezes
        // just that pane's cut.
        in.onDragStart = [this, plane](planning::MiniscrewHandle) { m_state.beginDrag(plane); };
        // The delta has to be the total movement since the press, as the state applies it to the
        // screw saved then and not to the last position.
        in.onDrag = [this](planning::MiniscrewHandle handle, const core::Vec3& delta) {
            m_state.drag(handle, delta);
            refresh();
        };
        in.onDragEnd = [this] {
            m_state.endDrag();
            refresh();
        };
        // Only the cut across the screw moves with depth, so the two sections along it get no
        // scroll callback.
        if (s.transverse) {
            in.onScroll = [this](double amount) {
                m_state.scroll(amount);
                refresh();
            };
        }
        if (s.depthGuide) {
            // Copied out because the section is local to this loop pass, while the callback runs
            // later.
            const double length = s.lengthMM;
            in.depthGuide = MiniscrewReviewPane::DepthGuide{s.depthGuide->axis, s.depthGuide->offset,
                                                            [this, length](double offset) {
                                                                m_state.navigate(offset, length);
                                                                refresh();
                                                            }};
        }
        pane(plane)->setInputs(std::move(in));
    }
    m_rulerHint->setVisible(m_state.rulerEnabled());
    m_zoomOut->setEnabled(m_state.canZoomOut());
    m_zoomIn->setEnabled(m_state.canZoomIn());
    // Depth also changes by wheel and by a click along the axis, so the slider is brought into
    // step here.
    m_depthSlider->setValue(m_state.depth());
    QLocale locale;
    // Two decimals with the locale's own separator: a depth of 3.25 reads "3,25 мм" in a Russian
    // locale.
    m_depthValue->setText(locale.toString(m_state.depth(), 'f', 2) + QStringLiteral(" мм"));
    // section() removes the handles while the ruler is on, so the text about them goes too.
    m_handlesCaption->setVisible(!m_state.rulerEnabled());
    m_axisCaption->setVisible(m_in.showsAxis);
    // With no volume there is no orientation to doubt, and the warning stays hidden.
    m_orientationWarning->setVisible(m_in.volume && !m_in.volume->hasOrientation);
    m_outsideRow->setVisible(m_state.partlyOutside());
}

} // namespace quor::workspace
