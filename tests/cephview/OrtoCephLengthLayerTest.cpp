// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephLengthLabels.h"
#include "cephview/OrtoCephLengthLayer.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

namespace quor::cephview {
namespace {

using ceph::CephLengthSegment;

// Drives the length layer with mouse gestures given in widget pixels and checks what it reports
// through its callbacks, then checks the painting function and the label widget by themselves. The
// layer works in fractions of its size: at 1000 by 500, pixel (300, 200) is (0.3, 0.4). The
// fixture logs callbacks by name in order, so an expected list proves both which edits happened
// and that they sit between one begin and one closing name. Each block takes a new fixture,
// because a pending point or a logged call would carry over.
const std::vector<CephLengthSegment> kOne{{{0.1, 0.2}, {0.3, 0.2}}};

struct LengthLayerFixture {
    OrtoCephLengthLayer layer;
    // Holds one word per callback in the order received; the closing entry is the edit's name as
    // the layer passes it.
    std::vector<std::string> calls;
    std::vector<CephLengthSegment> reported;

    explicit LengthLayerFixture(std::vector<CephLengthSegment> segments = {})
    {
        layer.resize(1000, 500);
        OrtoCephLengthLayer::Inputs inputs;
        inputs.segments = std::move(segments);
        layer.setInputs(inputs);
        // The callbacks capture this, so the fixture has to stay at one address while the layer
        // can still call them.
        layer.setCallbacks({[this] { calls.push_back("begin"); },
                            [this](const CephLengthSegment& s) {
                                calls.push_back("add");
                                reported.push_back(s);
                            },
                            [this](std::size_t i, const CephLengthSegment& s) {
                                calls.push_back("move " + std::to_string(i));
                                reported.push_back(s);
                            },
                            [this](const QString& name) { calls.push_back(name.toStdString()); }});
    }

    void gesture(QPointF start, QPointF end)
    {
        // A press arrives as a change whose start and end are equal. A click is therefore this
        // same sequence with end equal to start.
        layer.gestureChanged(start, start);
        layer.gestureChanged(start, end);
        layer.gestureEnded(start, end);
    }
};

TEST(OrtoCephLengthLayerTest, TwoClicksMeasureAndEndsDrag)
{
    LengthLayerFixture f;
    f.gesture({100, 100}, {100, 100});
    // The first click only stores a point. Begin waits for the second, so an abandoned measurement
    // opens no edit.
    EXPECT_TRUE(f.calls.empty());
    ASSERT_TRUE(f.layer.editor().pending);
    f.gesture({300, 200}, {300, 200});
    EXPECT_EQ(f.calls, (std::vector<std::string>{"begin", "add", "Измерить длину"}));
    EXPECT_EQ(f.reported.front(), (CephLengthSegment{{0.1, 0.2}, {0.3, 0.4}}));
    EXPECT_FALSE(f.layer.editor().pending);

    // The same spot again cancels; a long drag off any end does nothing.
    LengthLayerFixture g;
    g.gesture({100, 100}, {100, 100});
    // A distance of 0.02 pixels counts as the same spot, so no segment of almost no length is
    // added.
    g.gesture({100.02, 100}, {100.02, 100});
    EXPECT_TRUE(g.calls.empty());
    EXPECT_FALSE(g.layer.editor().pending);
    g.gesture({500, 300}, {520, 300});
    EXPECT_TRUE(g.calls.empty());
    EXPECT_FALSE(g.layer.editor().pending);
}

TEST(OrtoCephLengthLayerTest, DraggingAnEndReportsTheWholeSegment)
{
    LengthLayerFixture f(kOne);
    f.gesture({300, 105}, {1200, 100}); // b, dragged past the right edge
    // The press itself is the drag's first change: it reports the end where it was taken.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"begin", "move 0", "move 0", "Изменить отрезок"}));
    EXPECT_EQ(f.reported.back(), (CephLengthSegment{{0.1, 0.2}, {1.0, 0.2}}));

    // With a point pending an end is not grabbed; a short press there ends the measurement.
    LengthLayerFixture g(kOne);
    g.gesture({500, 400}, {500, 400});
    // The press lies exactly on end a, yet the pending point wins. One pixel of travel is still a
    // click, and the release position is used: 101 / 1000 = 0.101.
    g.gesture({100, 100}, {101, 100});
    EXPECT_EQ(g.calls, (std::vector<std::string>{"begin", "add", "Измерить длину"}));
    EXPECT_EQ(g.reported.front().b, (core::Vec2{0.101, 0.2}));

    // A drag back to its start still commits once.
    LengthLayerFixture h(kOne);
    h.layer.gestureChanged({100, 100}, {100, 100});
    h.layer.gestureChanged({100, 100}, {150, 100});
    h.layer.gestureChanged({100, 100}, {100, 100});
    h.layer.gestureEnded({100, 100}, {100, 100});
    EXPECT_EQ(std::count(h.calls.begin(), h.calls.end(), "Изменить отрезок"), 1);
}

TEST(OrtoCephLengthLayerTest, DrawingAndLabels)
{
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The first segment runs from (20, 50) to (180, 50). The second has no length and no label,
    // and drawing has to cope with both.
    drawCephLengthSegments(painter, {{{0.1, 0.5}, {0.9, 0.5}}, {{0.5, 0.2}, {0.5, 0.2}}}, QStringList{QStringLiteral("8.0 мм")},
                           QSizeF(200, 100));
    painter.end();
    EXPECT_GT(qAlpha(image.pixel(100, 50)), 200); // on the line
    EXPECT_EQ(qAlpha(image.pixel(100, 80)), 0);   // away from it

    OrtoCephLengthLabels labels;
    labels.resize(1000, 500);
    std::vector<std::size_t> removed;
    labels.setOnRemove([&](std::size_t i) { removed.push_back(i); });
    // A shorter label list leaves the extra segment without a row.
    labels.setSegments({{{0.1, 0.2}, {0.3, 0.2}}, {{0.5, 0.5}, {0.6, 0.6}}}, {QStringLiteral("20.0 мм")});
    ASSERT_EQ(labels.rows().size(), 1u);
    // The middle of 0.1 and 0.3 is 0.2, or 200 pixels of 1000; the tolerance of 1 covers integer
    // geometry. The line is at y = 100, and the row's centre must be above it.
    EXPECT_NEAR(labels.rows().front()->geometry().center().x(), 200, 1);
    EXPECT_LT(labels.rows().front()->geometry().center().y(), 100);
    EXPECT_FALSE(labels.testAttribute(Qt::WA_TransparentForMouseEvents));
    labels.setSegments({}, {});
    EXPECT_TRUE(labels.rows().empty());
    // Without rows the widget lets the mouse through to what is beneath it.
    EXPECT_TRUE(labels.testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
} // namespace quor::cephview
