// SPDX-License-Identifier: LicenseRef-Quor
#include "scanscene/ScanSceneController.h"

#include "scanlibrary/ScanSession.h"
#include "scans/ScanMesh.h"
#include "scanscene/ScanSceneGpuView.h"

#include <algorithm>

namespace quor::scanscene {

// Keeps the scan scene's interactive state and calls notify() when it changes. Simple setters
// notify only on a real change, while the registration commands alter several fields and notify
// once at the end. Registration runs from startRegistration through selectRegistrationRole to
// beginPointPlacement, after which points arrive in pairs, source on the jaw first and then target
// on the CT surface. Comparing the two list sizes tells which point is due, so both lists must be
// cleared together. Measurements are not held here but in the session reached through the attached
// view.
const char* qualityTitle(ScanDisplayQuality quality)
{
    switch (quality) {
    case ScanDisplayQuality::full: return "Полное";
    case ScanDisplayQuality::medium: return "Среднее";
    case ScanDisplayQuality::fast: return "Быстрое";
    }
    return "Полное";
}

std::string roleDisplayName(scans::ScanModelRole role)
{
    using scans::ScanModelRole;
    switch (role) {
    case ScanModelRole::upper: return "Верхняя челюсть";
    case ScanModelRole::lower: return "Нижняя челюсть";
    case ScanModelRole::buccalLeft: return "Bite слева";
    case ScanModelRole::buccalRight: return "Bite справа";
    case ScanModelRole::cbct: return "Поверхность КТ";
    case ScanModelRole::additional: return "Дополнительная модель";
    }
    return "Дополнительная модель";
}

// A value outside the enum gets the same count as full quality.
int qualitySamples(ScanDisplayQuality quality)
{
    switch (quality) {
    case ScanDisplayQuality::full: return 4;
    case ScanDisplayQuality::medium: return 2;
    case ScanDisplayQuality::fast: return 0;
    }
    return 4;
}

namespace {

// Stores the value and says whether it differed, which lets a setter stay silent on a repeat. A
// NaN float never equals itself, so it counts as a change each time.
template <typename T> bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

void ScanSceneController::setTool(ScanTool tool)
{
    if (assign(m_tool, tool))
        notify();
}

void ScanSceneController::setSelectedModelID(std::optional<core::Uuid> id)
{
    if (assign(m_selectedModelID, std::move(id)))
        notify();
}

void ScanSceneController::setPendingPoints(std::vector<scans::ScanMeasurementPoint> points)
{
    if (assign(m_pendingPoints, std::move(points)))
        notify();
}

void ScanSceneController::setClippingEnabled(bool enabled)
{
    if (assign(m_clippingEnabled, enabled))
        notify();
}

void ScanSceneController::setClippingAxis(ScanClipAxis axis)
{
    if (assign(m_clippingAxis, axis))
        notify();
}

// Kept as given; clipPlaneInWorld clamps it to 0 to 1 when it places the plane.
void ScanSceneController::setClippingFraction(float fraction)
{
    if (assign(m_clippingFraction, fraction))
        notify();
}

void ScanSceneController::setClippingFlipped(bool flipped)
{
    if (assign(m_clippingFlipped, flipped))
        notify();
}

void ScanSceneController::setOcclusionThreshold(float threshold)
{
    if (assign(m_occlusionThreshold, threshold))
        notify();
}

void ScanSceneController::setQuality(ScanDisplayQuality quality)
{
    const bool changedQuality = assign(m_quality, quality);
    // Passed on even when the quality is unchanged, because setSceneView does not send it: setting
    // the same quality again brings a newly attached view into line. It also happens before
    // listeners are told.
    if (auto* view = sceneView())
        view->setSamples(qualitySamples(m_quality));
    if (changedQuality)
        notify();
}

void ScanSceneController::setRegistrationMessage(std::optional<std::string> message)
{
    if (assign(m_registrationMessage, std::move(message)))
        notify();
}

// Leaves the source list one longer than the target list until the matching CT point arrives,
// which is how the prompts know what to ask for.
void ScanSceneController::appendRegistrationSource(scans::Float3 point)
{
    m_registrationSource.push_back(point);
    notify();
}

void ScanSceneController::appendRegistrationTarget(scans::Float3 point)
{
    m_registrationTarget.push_back(point);
    notify();
}

// Does not notify; the commands below that call it do so once their other fields are set, so
// listeners do not see a half-made change.
void ScanSceneController::clearPoints()
{
    m_registrationSource.clear();
    m_registrationTarget.clear();
}

void ScanSceneController::startRegistration()
{
    m_registrationActive = true;
    m_tool = ScanTool::navigate;
    clearPoints();
    // With no role, beginPointPlacement only asks for a jaw and leaves the tool alone.
    m_registrationRole.reset();
    m_registrationMessage = "Выберите верхнюю или нижнюю челюсть для сопоставления";
    notify();
}

void ScanSceneController::selectRegistrationRole(scans::ScanModelRole role)
{
    // Only the two jaws can be registered; other roles, or a call outside registration, change
    // nothing.
    if (!m_registrationActive || (role != scans::ScanModelRole::upper && role != scans::ScanModelRole::lower))
        return;
    m_registrationRole = role;
    if (m_tool != ScanTool::navigate)
        m_tool = ScanTool::navigate;
    // Points belong to the jaw they were picked on, so they go even when the same role is chosen
    // again.
    clearPoints();
    m_registrationMessage = std::string("Выбрана: ")
        + (role == scans::ScanModelRole::lower ? "Нижняя челюсть" : "Верхняя челюсть")
        + ". Настройте ракурс и нажмите «Поставить точку»";
    notify();
}

// The role and the active flag stay, so placement can resume without choosing the jaw again.
void ScanSceneController::resetRegistrationPoints()
{
    if (m_tool != ScanTool::navigate)
        m_tool = ScanTool::navigate;
    clearPoints();
    m_registrationMessage = "Точки сброшены. Выберите ракурс и нажмите «Поставить точку»";
    notify();
}

void ScanSceneController::beginPointPlacement()
{
    if (m_registrationActive && m_registrationRole) {
        m_tool = ScanTool::registration;
        // Unequal sizes mean a jaw point awaits its CT partner. With two sources and one target
        // the CT point is asked for; with two of each, the prompt is for point 3.
        if (m_registrationSource.size() != m_registrationTarget.size())
            m_registrationMessage = "Выберите соответствующую точку на поверхности КТ";
        else
            m_registrationMessage = "Точка " + std::to_string(m_registrationTarget.size() + 1)
                + ": выберите поверхность «" + roleDisplayName(*m_registrationRole) + "»";
    } else {
        m_registrationMessage = "Сначала выберите верхнюю или нижнюю челюсть";
    }
    notify();
}

void ScanSceneController::cancelRegistration()
{
    m_registrationActive = false;
    m_tool = ScanTool::navigate;
    m_registrationRole.reset();
    clearPoints();
    m_registrationMessage.reset();
    notify();
}

void ScanSceneController::clearMeasurements()
{
    auto* view = sceneView();
    // Without a view or its session there is nothing to clear.
    if (!view || !view->session())
        return;
    view->session()->setMeasurements({});
    view->update();
}

// Unlike cancelRegistration, this leaves the role, both point lists and the message in place.
void ScanSceneController::leaveRegistrationKeepingPoints()
{
    m_registrationActive = false;
    m_tool = ScanTool::navigate;
    notify();
}

void ScanSceneController::registrationPickMissed()
{
    // A miss matters only while a point is being placed; clicks made while navigating do not touch
    // the message.
    if (!m_registrationActive || !m_registrationRole || m_tool != ScanTool::registration)
        return;
    // Unsaid, a missed jaw point made the next CT click read as the wrong order.
    if (m_registrationSource.size() == m_registrationTarget.size())
        setRegistrationMessage("Щелчок мимо модели «" + roleDisplayName(*m_registrationRole)
                               + "». Выберите точку на её поверхности");
    else
        setRegistrationMessage("Щелчок мимо поверхности КТ. Выберите соответствующую точку на поверхности КТ");
}

// Only the source points move, for when the jaw they were picked on is moved by the same
// transform; the targets on the CT surface stay. With no points there is no notification.
void ScanSceneController::moveRegistrationSource(const scans::Float4x4& transform)
{
    if (m_registrationSource.empty())
        return;
    for (scans::Float3& point : m_registrationSource)
        point = scans::transformPoint(point, transform);
    notify();
}

void ScanSceneController::setOrthodonticActiveTarget(std::optional<ortho::OrthodonticAnnotationTarget> target)
{
    if (assign(m_orthodonticTarget, std::move(target)))
        notify();
}

void ScanSceneController::setCalculatingMeasurement(bool calculating)
{
    if (assign(m_calculatingMeasurement, calculating))
        notify();
}

ScanSceneGpuView* ScanSceneController::sceneView() const
{
    // The cast is unchecked and holds because setSceneView stores only this type. The result can
    // be null, so callers test it.
    return static_cast<ScanSceneGpuView*>(m_sceneView.data());
}

void ScanSceneController::setSceneView(ScanSceneGpuView* view)
{
    m_sceneView = view;
}

} // namespace quor::scanscene
