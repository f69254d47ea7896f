// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephUndoHistory.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QUndoStack>

#include <gtest/gtest.h>

namespace quor::cephview {
namespace {

using ceph::CephLandmark;
using Snapshot = OrtoCephUndoHistory::Snapshot;

/// The screen's side of the protocol: live state, an open key and the apply operation.
struct Screen {
    Snapshot state;
    std::string key = "study-1";
    int applied = 0;
    QUndoStack stack;
    OrtoCephUndoHistory history;

    Screen()
    {
        history.setUndoStack(&stack);
        history.setApply([this] { return key; },
                         [this](const Snapshot& snapshot) {
                             state = snapshot;
                             ++applied;
                         });
    }

    bool edit(const std::function<void(Snapshot&)>& change, const char* name = "Изменить точку")
    {
        history.begin(state);
        change(state);
        return history.commit(state, QString::fromUtf8(name), key);
    }

    bool onlyOwnSteps() const
    {
        for (int i = 0; i < stack.count(); ++i)
            if (!history.owns(stack.command(i)))
                return false;
        return true;
    }
};

TEST(OrtoCephUndoHistoryTest, StepsUndoAndRedoWithoutEnd)
{
    Screen screen;
    const Snapshot empty = screen.state;
    // A drag back to its start, or a change of order, context or active only: no step.
    EXPECT_FALSE(screen.edit([](Snapshot&) {}));
    EXPECT_FALSE(screen.edit([](Snapshot& s) {
        s.order = {CephLandmark::S};
        s.active = CephLandmark::N;
        s.context = ceph::CephProjectionContext{};
    }));
    EXPECT_EQ(screen.stack.count(), 0);
    EXPECT_FALSE(screen.history.commit(screen.state, QStringLiteral("x"), screen.key)); // no begin

    screen.state = empty;
    ASSERT_TRUE(screen.edit([](Snapshot& s) { s.points[CephLandmark::S] = {0.25, 0.5}; }));
    const Snapshot placed = screen.state;
    EXPECT_EQ(screen.applied, 0); // the push applies nothing
    EXPECT_EQ(screen.stack.undoText(), QStringLiteral("Изменить точку"));
    for (int round = 0; round < 2; ++round) {
        screen.stack.undo();
        EXPECT_EQ(screen.state, empty);
        EXPECT_TRUE(screen.stack.canRedo());
        screen.stack.redo();
        EXPECT_EQ(screen.state, placed);
    }
    screen.stack.undo();
    EXPECT_EQ(screen.state, empty);
    EXPECT_TRUE(screen.onlyOwnSteps());
}

TEST(OrtoCephUndoHistoryTest, StepsOfAnotherImageAreDroppedOrInert)
{
    Screen screen;
    ASSERT_TRUE(screen.edit([](Snapshot& s) { s.lengths.push_back({{0.1, 0.1}, {0.2, 0.2}}); }, "Измерить длину"));
    // Another image is open: the step is consumed and changes nothing.
    screen.key = "library-entry";
    const Snapshot other = screen.state;
    screen.stack.undo();
    EXPECT_EQ(screen.state, other);
    EXPECT_EQ(screen.applied, 0);

    // Opening another image drops every step and the edit start.
    screen.key = "study-1";
    screen.history.begin(screen.state);
    screen.history.removeAllSteps();
    EXPECT_EQ(screen.stack.count(), 0);
    EXPECT_FALSE(screen.history.editStart());
    EXPECT_FALSE(screen.stack.canUndo());
}

TEST(OrtoCephUndoHistoryTest, DroppingWhileAStepRunsWaitsForIt)
{
    Screen screen;
    ASSERT_TRUE(screen.edit([](Snapshot& s) { s.teeth[ceph::OrtoCephToothContours::Tooth::upperMolar] = {1.2, 0.5}; },
                            "Размер силуэта"));
    // The apply operation resets the tracing, as opening another image would.
    screen.history.setApply([&] { return screen.key; },
                            [&](const Snapshot& snapshot) {
                                screen.state = snapshot;
                                screen.history.removeAllSteps();
                            });
    screen.stack.undo();
    EXPECT_TRUE(screen.state.teeth.empty());
    EXPECT_EQ(screen.stack.count(), 1); // still there while the undo finished
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.stack.count(), 0);
}

TEST(OrtoCephUndoHistoryTest, WithoutAStackEditsMakeNoSteps)
{
    Screen screen;
    screen.history.setUndoStack(nullptr);
    EXPECT_FALSE(screen.edit([](Snapshot& s) { s.proposals[CephLandmark::A] = {0.5, 0.5}; }));
    EXPECT_FALSE(screen.history.editStart());
}

} // namespace
} // namespace quor::cephview
