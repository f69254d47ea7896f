// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D volume pane on a synthetic head: each display preset, the clip plane, the x-ray
// lens, an isolated tooth and the orientation letters.
#include "ScreenRegistry.h"

#include "desktop/UserDefaults.h"
#include "render/ByteVolumeTexture.h"
#include "render/VolumeTexture.h"
#include "view3d/View3dPhantom.h" // tests/view3d
#include "view3d/Volume3DPresetStore.h"
#include "view3d/Volume3DView.h"

#include <QtCore/QTemporaryDir>

namespace {

using namespace quor;
using namespace quor::view3d;

constexpr int kSide = 128;

const volume::Volume& head()
{
    // Built on the first call and kept until the program exits, so the reference stays valid for
    // the sampler lambda, which calls head() again instead of holding a copy.
    static const volume::Volume v = test::headPhantom(kSide);
    return v;
}

std::shared_ptr<const render::VolumeTexture> headTexture()
{
    static const auto texture = render::VolumeTexture::make(head(), [] { return false; });
    return texture;
}

std::shared_ptr<const AnatomyTeethAssets> teethAssets()
{
    // The lambda runs once, on the first call, and lets a const static be filled in several steps.
    // The mask is made from the stored map, so the map has to be assigned first.
    static const auto assets = [] {
        auto made = std::make_shared<AnatomyTeethAssets>();
        made->map = test::phantomTeethMap(kSide);
        made->mask = render::ByteVolumeTexture::makeLabels(made->map);
        return made;
    }();
    return assets;
}

/// A pane with its own presets in a temporary file.
class PaneScreen : public QWidget {
public:
    // Members are built in declaration order: the folder exists before the defaults name a file in
    // it, and the defaults exist before the store takes them. Reordering the declarations would
    // break this chain, whatever the initialiser list says.
    PaneScreen() : m_defaults(m_folder.filePath(QStringLiteral("q.conf"))), m_store(m_defaults)
    {
        m_view = new Volume3DView(&m_store, this);
    }
    Volume3DView& view() { return *m_view; }
    Volume3DPresetStore& store() { return m_store; }

protected:
    void resizeEvent(QResizeEvent*) override { m_view->setGeometry(rect()); }

private:
    QTemporaryDir m_folder;
    desktop::UserDefaults m_defaults;
    Volume3DPresetStore m_store;
    Volume3DView* m_view;
};

// Fills the inputs from the shared phantom. The flag switches three things together: the extras
// setting, the tooth assets and the HU sampler. With false, the last two keep their default
// values.
Volume3DInputs headInputs(bool anatomy)
{
    Volume3DInputs in;
    in.volume = headTexture();
    in.window = {400, 2000};
    in.anatomyExtras = anatomy;
    in.orientation = {Float3x3::identity(), true};
    in.content = VolumeContent::detect(head(), {});
    if (anatomy) {
        in.teethAssets = teethAssets();
        in.sampleHU = [](Float3 p) { return test::sampleHU(head(), p.x, p.y, p.z); };
    }
    return in;
}

/// Ends the turn to the first view at once, so the grab shows the settled camera.
void settle(Volume3DView& view)
{
    view.model().presetAnimation().finishNow();
    view.model().framingAnimation().finishNow();
}

// The cast is unchecked. It holds because the screens registered below build a PaneScreen, through
// makePane or directly.
PaneScreen& pane(QWidget& widget)
{
    return static_cast<PaneScreen&>(widget);
}

// The setup step runs last, once the view has its inputs. An empty function tests as false and is
// skipped; calling it would throw std::bad_function_call.
std::unique_ptr<QWidget> makePane(bool anatomy, std::function<void(PaneScreen&)> setup = {})
{
    auto screen = std::make_unique<PaneScreen>();
    screen->view().setInputs(headInputs(anatomy));
    if (setup)
        setup(*screen);
    return screen;
}

void registerPresetScreens()
{
    // The raw value both names the screen and goes into the store, so a raw value of 3 gives
    // view3d-preset-3. The lambdas run after the loop has ended, so they capture the preset by
    // value.
    for (render::VolumeTFPreset preset : render::VolumeTFPresets::offeredPresets(true)) {
        const std::string name = "view3d-preset-" + std::to_string(render::VolumeTFPresets::rawValue(preset));
        screens::registerScreen({name, QSize(800, 600), [preset] {
                                     return makePane(true, [preset](PaneScreen& s) {
                                         s.store().setValue(true, render::VolumeTFPresets::rawValue(preset));
                                     });
                                 },
                                 [](QWidget& w) { settle(pane(w).view()); }});
    }
}

// Runs the loop during static initialisation. The comma operator drops the void result and yields
// true for the bool.
const bool presetsRegistered = (registerPresetScreens(), true);

QUOR_REGISTER_SCREEN("view3d-clipped", QSize(800, 600), [] { return makePane(false); },
                     [](QWidget& w) {
                         Volume3DModel& m = pane(w).view().model();
                         settle(pane(w).view());
                         m.choosePreset(render::VolumeTFPreset::bone);
                         m.toggleClip();
                         m.setClipFraction(0.55f);
                         m.turnCamera(AnatomicalView::leftProfile);
                         // Ends the turn to the left profile first, so that the rotation below
                         // starts from the settled camera and not from one still on its way.
                         settle(pane(w).view());
                         m.rotate(-60, 25);
                     });

QUOR_REGISTER_SCREEN("view3d-lens", QSize(800, 600), [] { return makePane(true); },
                     [](QWidget& w) {
                         Volume3DModel& m = pane(w).view().model();
                         settle(pane(w).view());
                         m.choosePreset(render::VolumeTFPreset::skin);
                         m.toggleLens();
                         m.hover(Float2{0.0f, -0.05f}, true, false);
                         m.lensResize(80);
                     });

QUOR_REGISTER_SCREEN("view3d-effects", QSize(900, 600), [] { return makePane(true); },
                     [](QWidget& w) {
                         Volume3DModel& m = pane(w).view().model();
                         settle(pane(w).view());
                         m.toggleEffects();
                         m.clickCutaway(false);
                         m.toggleDepthHue();
                     });

QUOR_REGISTER_SCREEN("view3d-tooth-isolated", QSize(800, 600), [] { return makePane(true); },
                     [](QWidget& w) {
                         Volume3DModel& m = pane(w).view().model();
                         settle(pane(w).view());
                         m.toggleTeeth();
                         const auto& teeth = teethAssets()->map.teeth;
                         // Searches the same map the pane was given. If the phantom has no tooth
                         // 36, nothing is isolated and the screen still settles with the teeth
                         // toggled.
                         const auto tooth = std::ranges::find(teeth, 36, &anatomy::AnatomyTooth::fdi);
                         if (tooth != teeth.end())
                             m.isolateTooth(*tooth);
                         settle(pane(w).view());
                     });

QUOR_REGISTER_SCREEN("view3d-orientation", QSize(800, 600), [] { return makePane(false); },
                     [](QWidget& w) {
                         Volume3DModel& m = pane(w).view().model();
                         settle(pane(w).view());
                         m.rotate(-65, -30); // an oblique camera: paired letters
                     });

QUOR_REGISTER_SCREEN("view3d-no-orientation", QSize(800, 600),
                     [] {
                         // Does by hand what makePane(false) does, because the flag has to change
                         // between building the inputs and handing them to the view. The axes stay
                         // the identity.
                         auto screen = std::make_unique<PaneScreen>();
                         Volume3DInputs in = headInputs(false);
                         in.orientation.hasOrientation = false;
                         screen->view().setInputs(in);
                         return screen;
                     },
                     [](QWidget& w) { settle(pane(w).view()); });

} // namespace
