// SPDX-License-Identifier: LicenseRef-Quor
// Screens of the miniscrew size editor and the trajectory review sheet.
#include "ScreenRegistry.h"

#include "planning/DentalPlaneGeometry.h"
#include "ui/QuorPopover.h"
#include "ui/QuorTextField.h"
#include "volume/Volume.h"
#include "workspace/overlays/CapsuleToggle.h"
#include "workspace/screen/MiniscrewReview.h"
#include "workspace/panes/MiniscrewReviewPane.h"
#include "workspace/bars/MiniscrewSizeEditor.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace quor::screens {
namespace {

using planning::DentalPlane;

/// The size editor inside a popover plate drawn in the page (the real one is a window).
class EditorPage : public QWidget {
public:
    EditorPage()
    {
        auto* layout = new QVBoxLayout(this);
        // The extra top margin leaves room for the arrow: the editor starts at 40 + kPopoverArrow,
        // and the plate, painted from kPopoverArrow above it, starts at 40.
        layout->setContentsMargins(40, 40 + ui::kPopoverArrow, 40, 40);
        editor = new workspace::MiniscrewSizeEditor({1.6, 8}, [](workspace::MiniscrewSizeEditor::Size) {});
        layout->addWidget(editor, 0, Qt::AlignLeft | Qt::AlignTop);
    }

    workspace::MiniscrewSizeEditor* editor;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(13, 16, 23));
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect plate = editor->geometry().adjusted(0, -ui::kPopoverArrow, 0, 0);
        ui::paintPopoverChrome(painter, plate, ui::ArrowEdge::bottom, 60);
    }
};

void typeInto(ui::QuorTextField* field, const QString& text)
{
    // As typed: the editor listens to edits, not to programmatic text.
    auto* line = qobject_cast<QLineEdit*>(field->editor());
    line->setText(text);
    // QLineEdit reserves textEdited for user edits and setText emits only textChanged, so the
    // signal is sent by hand once the text is in place.
    emit line->textEdited(text);
}

QUOR_REGISTER_SCREEN("miniscrew-size-editor", QSize(420, 300), [] { return std::make_unique<EditorPage>(); }, {});
QUOR_REGISTER_SCREEN("miniscrew-size-editor-invalid", QSize(420, 300), [] { return std::make_unique<EditorPage>(); },
                     [](QWidget& widget) {
                         typeInto(static_cast<EditorPage&>(widget).editor->diameterField(), QStringLiteral("0,09"));
                     });

/// An alveolar block in a 64 mm cube of 0.4 mm voxels: air, gum, a cortical plate, then
/// cancellous bone with a root-like soft channel.
std::shared_ptr<const volume::Volume> reviewVolume(bool oriented)
{
    auto v = std::make_shared<volume::Volume>();
    v->cols = v->rows = v->slices = 160;
    v->voxelSpacing = {0.4, 0.4, 0.4};
    std::vector<std::uint16_t> voxels(160u * 160u * 160u);
    for (int z = 0; z < 160; ++z)
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x) {
                // The surface waves between voxel rows 28 and 42. At x = 0, z = 0 it is 38: rows
                // up to 38 are air, 39 to 44 gum, 45 to 50 plate, and cancellous bone follows. The
                // tests go from deepest to shallowest, because a deep row meets the shallower
                // conditions too.
                const double surface = 35 + 4 * std::sin(x / 14.0) + 3 * std::cos(z / 11.0);
                int value = 0;
                if (y > surface + 12)
                    value = 1350 + static_cast<int>(120 * std::sin(x * 0.9) * std::cos(y * 0.7 + z * 0.5));
                else if (y > surface + 6)
                    value = 2400;
                else if (y > surface)
                    value = 1050;
                // Comes last, as it overwrites plate and bone alike within 9 voxels, or 3.6 mm, of
                // a line running along y.
                if (std::hypot(x - 115.0, z - 80.0) < 9 && y > surface + 6)
                    value = 1250;
                voxels[static_cast<std::size_t>(x + 160 * (y + 160 * z))] = static_cast<std::uint16_t>(value);
            }
    v->data = volume::VoxelBuffer(std::move(voxels));
    // Turns stored values into HU: 0 becomes -1000, gum 50, plate 1400. The per-slice transforms
    // repeat this intercept for the 160 slices, so change both together.
    v->rescaleIntercept = -1000;
    v->sliceRescaleTransforms.assign(160, volume::RescaleTransform{1.0, -1000.0});
    v->hasReliablePixelSpacing = true;
    v->hasReliableSliceGeometry = true;
    v->hasOrientation = oriented;
    return v;
}

// The defaults describe the plain review screen, and a registration names only what differs. The
// default entry lies at voxel row 40; the surface there is near 34.5 and the plate starts past
// 40.5, so it sits in the gum just above the bone.
struct ReviewOptions {
    bool oriented = true;
    bool showsAxis = false;
    core::Vec3 entry{32, 16, 32};
};

std::unique_ptr<QWidget> review(ReviewOptions options)
{
    planning::OrthodonticMiniscrew screw;
    screw.id = core::Uuid::random();
    screw.entryMM = options.entry;
    screw.direction = core::Vec3{0.25, 1, 0.15}.normalized();
    workspace::MiniscrewReview::Inputs in;
    in.screw = screw;
    in.volume = reviewVolume(options.oriented);
    in.window = {500, 2400};
    in.showsAxis = options.showsAxis;
    in.alignedOrientation = planning::MiniscrewReviewOrientation::make(volume::Mat3::identity(), screw.direction);
    auto sheet = std::make_unique<workspace::MiniscrewReview>(std::move(in));
    // The unique_ptr owns the sheet. With delete-on-close set, closing it would destroy the widget
    // and leave the pointer to delete it again.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    return sheet;
}

QUOR_REGISTER_SCREEN("miniscrew-review", QSize(850, 560), [] { return review({}); }, {});
QUOR_REGISTER_SCREEN("miniscrew-review-axis", QSize(850, 560), [] { return review({.showsAxis = true}); }, {});
// An entry 0.5 mm down lies in air, as the surface starts at row 28, or 11.2 mm, at the earliest.
QUOR_REGISTER_SCREEN("miniscrew-review-unoriented-outside", QSize(850, 600),
                     [] { return review({.oriented = false, .entry = {32, 0.5, 32}}); }, {});
QUOR_REGISTER_SCREEN("miniscrew-review-ruler", QSize(850, 560), [] { return review({}); }, [](QWidget& widget) {
    auto& sheet = static_cast<workspace::MiniscrewReview&>(widget);
    // Stands in for a press on the toggle. It comes before the clicks in the pane, so that they
    // arrive with the ruler switched on.
    emit sheet.rulerToggle()->clicked();
    workspace::MiniscrewReviewPane* pane = sheet.pane(DentalPlane::sagittal);
    const QPointF origin = pane->sectionRect().topLeft();
    for (const QPointF p : {QPointF(60, 80), QPointF(170, 190)}) {
        const QPointF at = origin + p;
        // Each point gets a full click. On release the held buttons are NoButton, as Qt reports
        // it, while the button that changed is still the left one.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, pane->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
            QApplication::sendEvent(pane, &event);
        }
    }
});

} // namespace
} // namespace quor::screens
