// KYBodyDrawFaceFeatures: the 21 feature points of one face over the
// picture. The 15 named points are drawn as dots and can be dragged; around
// them the eyes and the mouth are filled translucently and the lower face
// outline from ear to ear is drawn as a curve, each a smooth curve of cubic
// segments through the points that define it. Under the pointer a point
// becomes a ring and a hint names it. The face markup mode fills the
// positions from the face editor, reads the selected point on press, move
// and release and records the move itself; Escape leaves the point where the
// last drag step put it. GUI thread only.
#pragma once

#include "Source/Canvas/FaceFeaturePoint.h"
#include "Source/Canvas/VQDraw.h"

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QColor>
#include <QObject>

#include <map>
#include <vector>

namespace HLXVisionLib {
class VBezierCurve2D;
}

class KYBodyDrawFaceFeatures : public QObject, public VQDraw
{
    Q_OBJECT

public:
    KYBodyDrawFaceFeatures();

    // A number without an entry gets a default entry first.
    void set_point_position(KYSimpleFaceEditor::point_t point, const HLXVisionLib::VPoint2D& position);
    HLXVisionLib::VPoint2D inq_point_position(KYSimpleFaceEditor::point_t point);
    int inq_selected_point() const { return selected_point; }
    bool inq_is_highlit() const { return highlit; }
    // The screen rectangle around every point, a tenth wider and higher.
    QRect inq_bounds(const QTransform& transform) const;

    void draw_face_outline(QPainter& painter, const QTransform& transform);
    void draw_point(QPainter& painter, const QTransform& transform, KYSimpleFaceEditor::point_t point,
                    const QColor& color);
    HLXVisionLib::VRect draw_label(const HLXVisionLib::VString& label, const HLXVisionLib::VPoint2D& position,
                                   QPainter& painter, const QTransform& transform, const QColor& background,
                                   double dx, double dy);
    void draw_filled_bezier(QPainter& painter, const QTransform& transform, const HLXVisionLib::VBezierCurve2D& first,
                            const HLXVisionLib::VBezierCurve2D& second, const QColor& color);
    void draw_bezier(QPainter& painter, const QTransform& transform, const HLXVisionLib::VBezierCurve2D& curve,
                     const QColor& color);
    // A dotted line.
    void draw_line(QPainter& painter, const QTransform& transform, const HLXVisionLib::VPoint2D& a,
                   const HLXVisionLib::VPoint2D& b, const QColor& color);

    void paint(QPainter& painter, const QTransform& transform) override;
    double inq_distance(const QPointF& point) override;
    void update(const QTransform& transform) override;
    void hit(const QTransform& transform) override;
    void unhit(const QTransform& transform) override;
    void start_drag(const QTransform& transform) override;
    void drag(const QTransform& transform, const QPointF& point, bool snap) override;
    void end_drag(const QTransform& transform) override;
    int inq_type() override { return 24; }

    std::map<int, FaceFeaturePoint> points;
    int selected_point = -1;
    bool highlit = false;
    bool selection_enabled = true;
    QColor feature_color{3, 63, 247, 255};
    QColor outline_color{255, 255, 255, 255};

private:
    // The curve through the listed points, open.
    HLXVisionLib::VBezierCurve2D curve_through(const std::vector<int>& numbers);
};
