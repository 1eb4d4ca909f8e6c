/*
 * Checks that PaneSurfaceShape builds a rounded rectangle whose four corners are quadratic curves,
 * with the radius clamped so it fits the rectangle. expected builds the move, line and quad steps
 * the path should contain. expectPath walks the QPainterPath elements against those steps, turning
 * each quad into the cubic Qt stores and skipping steps of zero length. A last test checks that a
 * rectangle of zero size collapses to a single point.
 */
#include "ui/window/PaneSurfaceShape.h"

#include <gtest/gtest.h>

#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// control is read only for quad steps; for moves and lines it stays default.
struct Segment {
    enum Kind { move, line, quad } kind;
    QPointF control;
    QPointF to;
};

// The path a rectangle with quadratic corners of radius r must give, from the algorithm.
std::vector<Segment> expected(QRectF rect, double r) {
    // QRectF's right() and bottom() are left + width and top + height, so the path ends exactly on
    // the rectangle's edges.
    const double minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
    // The path starts just after the top-left corner, runs along the top, right, bottom and left
    // edges in turn, and closes back at its start with the ninth step.
    return {
        {Segment::move, {}, {minX + r, minY}},           {Segment::line, {}, {maxX - r, minY}},
        {Segment::quad, {maxX, minY}, {maxX, minY + r}}, {Segment::line, {}, {maxX, maxY - r}},
        {Segment::quad, {maxX, maxY}, {maxX - r, maxY}}, {Segment::line, {}, {minX + r, maxY}},
        {Segment::quad, {minX, maxY}, {minX, maxY - r}}, {Segment::line, {}, {minX, minY + r}},
        {Segment::quad, {minX, minY}, {minX + r, minY}},
    };
}

void expectPath(const QPainterPath& path, const std::vector<Segment>& segments) {
    // Qt keeps a quadratic curve as the equivalent cubic: controls at 2/3 towards the quad's control.
    int index = 0;
    // The first step is always a move, which sets current before any line or curve reads it.
    QPointF current;
    for (const Segment& segment : segments) {
        // An ASSERT_* failure returns only from this function. The caller's loop still continues,
        // so later cases are still checked.
        ASSERT_LT(index, path.elementCount());
        const auto element = path.elementAt(index);
        switch (segment.kind) {
        case Segment::move:
            EXPECT_TRUE(element.isMoveTo());
            EXPECT_EQ(QPointF(element), segment.to);
            ++index;
            break;
        case Segment::line:
            if (segment.to == current) {
                break; // Qt drops zero-length lines
            }
            EXPECT_TRUE(element.isLineTo()) << index;
            EXPECT_EQ(QPointF(element), segment.to);
            ++index;
            break;
        case Segment::quad: {
            if (segment.to == current) {
                break; // a zero-length corner adds nothing
            }
            ASSERT_TRUE(element.isCurveTo()) << index;
            // Example: in the 100 x 60 case with r = 14, the top-right corner goes from (86, 0)
            // with control (100, 0) to (100, 14), giving c1 = (95.33, 0) and c2 = (100, 4.67).
            const QPointF c1 = current + 2.0 / 3.0 * (segment.control - current);
            const QPointF c2 = segment.to + 2.0 / 3.0 * (segment.control - segment.to);
            EXPECT_NEAR(element.x, c1.x(), 1e-9);
            EXPECT_NEAR(element.y, c1.y(), 1e-9);
            EXPECT_NEAR(path.elementAt(index + 1).x, c2.x(), 1e-9);
            EXPECT_NEAR(path.elementAt(index + 1).y, c2.y(), 1e-9);
            EXPECT_EQ(QPointF(path.elementAt(index + 2)), segment.to);
            index += 3;
            break;
        }
        }
        current = segment.to;
    }
}

TEST(PaneSurfaceShape, CornersAreQuadraticCurvesOfTheClampedRadius) {
    const struct {
        QRectF rect;
        double radius;
        double used;
    } cases[] = {
        {{0, 0, 100, 60}, 14, 14},
        {{0, 0, 20, 60}, 14, 10},
        {{5, 7, 100, 10}, 14, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rect.width());
        const QPainterPath path = PaneSurfaceShape{c.radius}.path(c.rect);
        expectPath(path, expected(c.rect, c.used));
        // Because the curves stay inside their control points, the bounds are the rectangle
        // itself.
        EXPECT_EQ(path.boundingRect(), c.rect);
    }
    // A corner's midpoint sits a quarter radius in from each side.
    const QPainterPath path = PaneSurfaceShape{14}.path({0, 0, 100, 60});
    // A quadratic corner at t = 0.5 is 0.25 start + 0.5 control + 0.25 end. From (0, 14) through
    // (0, 0) to (14, 0) that gives (3.5, 3.5), and the test probes 0.1 on either side of it.
    EXPECT_TRUE(path.contains(QPointF(14 * 0.25 + 0.1, 14 * 0.25 + 0.1)));
    EXPECT_FALSE(path.contains(QPointF(14 * 0.25 - 0.1, 14 * 0.25 - 0.1)));
}

TEST(PaneSurfaceShape, ZeroRectangleGivesAClosedDegeneratePath) {
    // With a side of 0 the radius clamps to 0, so every step lands on (3, 4).
    const QPainterPath path = PaneSurfaceShape{14}.path(QRectF(3, 4, 0, 0));
    ASSERT_GT(path.elementCount(), 0);
    for (int i = 0; i < path.elementCount(); ++i) {
        EXPECT_EQ(QPointF(path.elementAt(i)), QPointF(3, 4));
    }
    EXPECT_TRUE(path.boundingRect().isEmpty());
    EXPECT_EQ(path.currentPosition(), QPointF(3, 4));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
