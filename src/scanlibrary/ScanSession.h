// SPDX-License-Identifier: LicenseRef-Quor
// The open scan: its record, loaded models, measurements and analysis, observed by its views.
#pragma once

#include "scans/LoadedScanModel.h"
#include "scans/OrthodonticModelAnalysis.h"
#include "scans/ScanArticulatorSetup.h"
#include "scans/ScanRecord.h"

#include <QtCore/QObject>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::scanlibrary {

/// One opened scan. Setters notify only on a real change, except `models` and
/// `measurements`, whose lists always notify. Main thread; never written to disk as such.
class ScanSession : public QObject {
    Q_OBJECT
public:
    // The arguments are taken by value and moved into the members. Nothing is emitted during
    // construction, so an observer reads the getters once after connecting to learn the starting
    // state.
    ScanSession(scans::ScanRecord record, std::vector<scans::LoadedScanModel> models,
                std::optional<std::filesystem::path> htmlURL, scans::OrthodonticModelAnalysis analysis,
                QObject* parent = nullptr);

    // Like the other getters that return references, this shows the live member: a later setter
    // call changes what the caller sees, so copy the value to keep an earlier one.
    const scans::ScanRecord& record() const { return m_record; }
    void setRecord(const scans::ScanRecord& record);
    const std::vector<scans::LoadedScanModel>& models() const { return m_models; }
    // Edits through this reference emit nothing by themselves, so a batch of changes can end in
    // one `modelsEdited` call.
    std::vector<scans::LoadedScanModel>& mutableModels() { return m_models; }
    void setModels(std::vector<scans::LoadedScanModel> models);
    /// Tells observers that models were changed in place through `mutableModels`.
    void modelsEdited() { emit modelsChanged(); }
    // Set by the constructor alone; with no setter there is no change signal either.
    const std::optional<std::filesystem::path>& htmlURL() const { return m_htmlURL; }
    const std::optional<core::Uuid>& selectedModelID() const { return m_selectedModelID; }
    void setSelectedModelID(std::optional<core::Uuid> id);
    const std::optional<std::string>& statusMessage() const { return m_statusMessage; }
    void setStatusMessage(std::optional<std::string> message);
    const std::vector<scans::ScanMeasurement>& measurements() const { return m_measurements; }
    void setMeasurements(std::vector<scans::ScanMeasurement> measurements);
    const scans::OrthodonticModelAnalysis& orthodonticAnalysis() const { return m_analysis; }
    void setOrthodonticAnalysis(const scans::OrthodonticModelAnalysis& analysis);
    bool showOcclusionMap() const { return m_showOcclusionMap; }
    void setShowOcclusionMap(bool show);
    bool articulatorActive() const { return m_articulatorActive; }
    void setArticulatorActive(bool active);
    float articulatorOpening() const { return m_articulatorOpening; }
    void setArticulatorOpening(float opening);
    const std::optional<scans::ScanArticulatorEngine::Setup>& articulatorSetup() const { return m_articulatorSetup; }
    void setArticulatorSetup(std::optional<scans::ScanArticulatorEngine::Setup> setup);

signals:
    void recordChanged();
    // Sent both for a replaced list and for edits in place, so a slot must not rely on pointers to
    // elements it kept from before.
    void modelsChanged();
    void selectedModelIDChanged();
    void statusMessageChanged();
    void measurementsChanged();
    void orthodonticAnalysisChanged();
    void showOcclusionMapChanged();
    // Covers the active flag, the opening and the setup. It carries no argument, so a slot reads
    // all three again; changing all three emits it three times.
    void articulatorChanged();

private:
    scans::ScanRecord m_record;
    std::vector<scans::LoadedScanModel> m_models;
    std::optional<std::filesystem::path> m_htmlURL;
    // An id rather than an index, so reordering the models does not move the selection.
    std::optional<core::Uuid> m_selectedModelID;
    std::optional<std::string> m_statusMessage;
    std::vector<scans::ScanMeasurement> m_measurements;
    scans::OrthodonticModelAnalysis m_analysis;
    bool m_showOcclusionMap = false;
    bool m_articulatorActive = false;
    float m_articulatorOpening = 0.0f;
    std::optional<scans::ScanArticulatorEngine::Setup> m_articulatorSetup;
};

} // namespace quor::scanlibrary
