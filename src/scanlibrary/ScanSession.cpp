// SPDX-License-Identifier: LicenseRef-Quor
#include "scanlibrary/ScanSession.h"

namespace quor::scanlibrary {

namespace {

// Keeps the state of one open scan and tells observers when it changes. Single values go through
// assign, which compares, stores and then emits, so setting an equal value is silent. The two list
// setters skip the comparison and emit on each call. The three articulator setters share one
// signal.
template <typename T, typename Signal>
void assign(ScanSession* session, T& field, T value, Signal signal)
{
    // This early return also ends feedback loops: a slot that writes back the value it was just
    // told about emits nothing more.
    if (field == value)
        return;
    // The store comes before the emit so that a directly connected slot reads the new value
    // through the getter.
    field = std::move(value);
    emit(session->*signal)();
}

} // namespace

ScanSession::ScanSession(scans::ScanRecord record, std::vector<scans::LoadedScanModel> models,
                         std::optional<std::filesystem::path> htmlURL, scans::OrthodonticModelAnalysis analysis,
                         QObject* parent)
    : QObject(parent), m_record(std::move(record)), m_models(std::move(models)), m_htmlURL(std::move(htmlURL)),
      m_analysis(std::move(analysis))
{
    // The first model starts out selected; with no models the selection stays empty.
    if (!m_models.empty())
        m_selectedModelID = m_models.front().id;
}

void ScanSession::setRecord(const scans::ScanRecord& record) { assign(this, m_record, record, &ScanSession::recordChanged); }

void ScanSession::setModels(std::vector<scans::LoadedScanModel> models)
{
    // The selection is left untouched, and references into the old list stop being valid here.
    m_models = std::move(models);
    emit modelsChanged();
}

void ScanSession::setSelectedModelID(std::optional<core::Uuid> id)
{
    assign(this, m_selectedModelID, id, &ScanSession::selectedModelIDChanged);
}

void ScanSession::setStatusMessage(std::optional<std::string> message)
{
    assign(this, m_statusMessage, std::move(message), &ScanSession::statusMessageChanged);
}

void ScanSession::setMeasurements(std::vector<scans::ScanMeasurement> measurements)
{
    m_measurements = std::move(measurements);
    emit measurementsChanged();
}

void ScanSession::setOrthodonticAnalysis(const scans::OrthodonticModelAnalysis& analysis)
{
    assign(this, m_analysis, analysis, &ScanSession::orthodonticAnalysisChanged);
}

void ScanSession::setShowOcclusionMap(bool show)
{
    assign(this, m_showOcclusionMap, show, &ScanSession::showOcclusionMapChanged);
}

void ScanSession::setArticulatorActive(bool active)
{
    assign(this, m_articulatorActive, active, &ScanSession::articulatorChanged);
}

void ScanSession::setArticulatorOpening(float opening)
{
    assign(this, m_articulatorOpening, opening, &ScanSession::articulatorChanged);
}

void ScanSession::setArticulatorSetup(std::optional<scans::ScanArticulatorEngine::Setup> setup)
{
    assign(this, m_articulatorSetup, std::move(setup), &ScanSession::articulatorChanged);
}

} // namespace quor::scanlibrary
