// SPDX-License-Identifier: LicenseRef-Quor
// The orthodontic analysis panel over a synthetic session with an upper and a lower jaw model,
// one screen per section in a state worth seeing.
#include "ScreenRegistry.h"

#include "ortho/OrthoFixtures.h"
#include "ortho/OrthodonticMarkupEditing.h"
#include "orthoview/OrthodonticAnalysisPanel.h"
#include "scanlibrary/ScanSession.h"
#include "ui/Palette.h"

#include <QtGui/QPainter>

namespace quor::screens {
namespace {

using namespace ortho::test;
using scans::OrthodonticArchLandmarkKind;
using scans::OrthodonticJaw;
namespace Edit = ortho::OrthodonticMarkupEditing;

void measure(scans::OrthodonticModelAnalysis& a, std::int64_t fdi, float widthMM)
{
    // The tens digit is the quadrant: 1 and 2 are upper, 3 and 4 lower. So 23 goes to model 1 and
    // 31 to model 2, the numbers PanelScreen gives its upper and lower models.
    const std::uint8_t model = fdi / 10 <= 2 ? 1 : 2;
    const float y = static_cast<float>(fdi);
    Edit::setToothPoint(a, point(model, 0, y), false, fdi, at(1));
    Edit::setToothPoint(a, point(model, widthMM, y), true, fdi, at(1));
}

/// The scan viewer's dark backdrop with the panel where the viewer puts it: 70 points down, 14 from the edge.
class PanelScreen : public QWidget {
public:
    PanelScreen(scans::OrthodonticModelAnalysis record, orthoview::OrthodonticPanelSection section,
                std::optional<ortho::OrthodonticAnnotationTarget> target)
        : m_session({}, {model(1, scans::ScanModelRole::upper), model(2, scans::ScanModelRole::lower)}, std::nullopt,
                    std::move(record)),
          m_panel(new orthoview::OrthodonticAnalysisPanel(m_session, {}, this))
    {
        // The section is chosen first and the target second, so the active target belongs to the
        // section on show.
        m_panel->setSection(section);
        m_panel->setActiveTarget(std::move(target));
    }

protected:
    // No layout is used, so the panel is placed again on each resize. In a 400 by 1060 window it
    // starts at x = 36, y = 70 and is 976 high, which leaves 14 at the right and at the bottom.
    void resizeEvent(QResizeEvent*) override { m_panel->setGeometry(width() - 350 - 14, 70, 350, height() - 70 - 14); }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ui::Palette::quorBackground()); }

private:
    // Declared before the panel because the panel is constructed from a reference to it.
    scanlibrary::ScanSession m_session;
    orthoview::OrthodonticAnalysisPanel* m_panel;
};

std::unique_ptr<QWidget> teethScreen()
{
    auto a = scans::OrthodonticModelAnalysis::fresh(at(0));
    const float upper[] = {8.6f, 6.8f, 7.9f, 7.9f, 6.7f, 8.5f}; // 13 ... 23
    const float lower[] = {6.9f, 5.9f, 5.4f, 5.3f, 5.9f, 6.8f}; // 43 ... 33
    // Parallel to the width arrays: index i names the tooth and gives its width. The upper six add
    // up to 46.4 mm and the lower six to 36.2 mm, a ratio of about 78.0 percent.
    const std::int64_t upperTeeth[] = {13, 12, 11, 21, 22, 23}, lowerTeeth[] = {43, 42, 41, 31, 32, 33};
    for (std::size_t i = 0; i < 6; ++i) {
        measure(a, upperTeeth[i], upper[i]);
        measure(a, lowerTeeth[i], lower[i]);
    }
    Edit::markToothMissing(a, 18, at(2));
    Edit::markToothMissing(a, 48, at(2));
    // Tooth 14 gets its first point only. It is also the active target, so the panel is caught
    // halfway through a measurement.
    Edit::setToothPoint(a, point(1, 0, 14), false, 14, at(3));
    return std::make_unique<PanelScreen>(a, orthoview::OrthodonticPanelSection::teeth, ortho::ToothTarget{14});
}

std::unique_ptr<QWidget> spaceScreen()
{
    auto a = scans::OrthodonticModelAnalysis::fresh(at(0));
    const std::int64_t teeth[] = {15, 14, 13, 12, 11, 21, 22, 23, 24, 25};
    const float widths[] = {6.9f, 7.1f, 8.0f, 6.8f, 8.7f, 8.6f, 6.9f, 7.9f, 7.0f, 6.8f}; // 74.6 mm
    // The widths add up to 37.5 mm for 15 to 11 and 37.2 mm for 21 to 25, 74.7 mm together.
    for (std::size_t i = 0; i < 10; ++i)
        measure(a, teeth[i], widths[i]);
    // The points run along the arch from one side to the other, and their order is the path. Its
    // straight pieces come to about 68.3 mm, less than the tooth widths, so the upper jaw is short
    // of space. The first pair spells out its type so that the bare braces after it can take the
    // same one.
    for (const auto& [x, y] : {std::pair{-20.f, 0.f}, {-14.f, 17.f}, {0.f, 25.f}, {14.f, 17.f}, {20.f, 0.f}})
        Edit::addSpacePoint(a, point(1, x, y), OrthodonticJaw::upper, at(4));
    Edit::finishSpacePath(a, OrthodonticJaw::upper, at(5));
    // The lower path gets two points and no finish call, and it is the active target, so the
    // section shows one finished path and one still being drawn.
    Edit::addSpacePoint(a, point(2, -22, 0), OrthodonticJaw::lower, at(6));
    Edit::addSpacePoint(a, point(2, -15, 18), OrthodonticJaw::lower, at(6));
    return std::make_unique<PanelScreen>(a, orthoview::OrthodonticPanelSection::space,
                                         ortho::SpacePathTarget{OrthodonticJaw::lower});
}

std::unique_ptr<QWidget> archScreen()
{
    auto a = scans::OrthodonticModelAnalysis::fresh(at(0));
    // The canines mirror each other about x = 0 and stand 34 mm apart. The target below is the
    // right first molar, which has no point yet.
    Edit::setArchLandmark(a, point(1, -17, 20), OrthodonticArchLandmarkKind::rightCanine, OrthodonticJaw::upper, at(1));
    Edit::setArchLandmark(a, point(1, 17, 20), OrthodonticArchLandmarkKind::leftCanine, OrthodonticJaw::upper, at(1));
    Edit::toggleReviewed(a, at(2));
    return std::make_unique<PanelScreen>(
        a, orthoview::OrthodonticPanelSection::arch,
        ortho::ArchLandmarkTarget{OrthodonticJaw::upper, OrthodonticArchLandmarkKind::rightFirstMolar});
}

} // namespace

QUOR_REGISTER_SCREEN("ortho-panel-teeth", QSize(400, 1060), teethScreen, {});
QUOR_REGISTER_SCREEN("ortho-panel-space", QSize(400, 960), spaceScreen, {});
QUOR_REGISTER_SCREEN("ortho-panel-arch", QSize(400, 1120), archScreen, {});

} // namespace quor::screens
