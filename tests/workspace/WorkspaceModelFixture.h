// SPDX-License-Identifier: LicenseRef-Quor
// A workspace model over an annotation store in a private folder, with its own notices.
#pragma once

#include "planning/MeasurementsStore.h"
#include "planning/PersistenceNotices.h"
#include "planning/SessionSnapshot.h"
#include "support/TempDir.h"
#include "workspace/model/DentalViewModel.h"

#include <QCoreApplication>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quor::workspace::test {

inline planning::Measurement ruler(double x0, double x1)
{
    planning::Measurement m;
    m.id = core::Uuid::random();
    m.tool = planning::MeasurementTool::distance;
    m.points = {{x0, 0}, {x1, 0}};
    m.worldPoints = std::vector<core::Vec3>{{x0, 0, 0}, {x1, 0, 0}};
    return m;
}

inline planning::DentalImplant implantAt(double x)
{
    planning::DentalImplant implant;
    implant.id = core::Uuid::random();
    implant.centerMM = {x, 10, 10};
    return implant;
}

/// A model bound to series "S1" whose stored markup counts as restored, writing into a
/// temporary folder; undo goes to `stack`.
class ModelFixture : public ::testing::Test {
protected:
    ModelFixture()
        : snapshot([this](const std::string& uid) { return store.fileURL(uid); }),
          store(folder.path() / "measurements", snapshot, notices)
    {
        model = std::make_unique<DentalViewModel>(store);
        model->setUndoStack(&stack);
        bindSeries("S1");
    }

    /// Binds the model to `seriesId` and reads its stored markup, as the screen does on open.
    void bindSeries(const std::string& seriesId)
    {
        model->setSeriesId(seriesId);
        store.load(seriesId);
        model->markMarkupRestored();
    }

    planning::StoredSeriesMeasurements stored(const std::string& seriesId = "S1")
    {
        return store.load(seriesId);
    }

    static void processEvents() { QCoreApplication::processEvents(); }

    quor::test::TempDir folder;
    planning::PersistenceNotices notices;
    planning::SessionSnapshot snapshot;
    planning::MeasurementsStore store;
    QUndoStack stack;
    std::unique_ptr<DentalViewModel> model;
};

} // namespace quor::workspace::test
