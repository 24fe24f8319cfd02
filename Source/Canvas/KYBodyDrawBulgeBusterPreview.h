// KYBodyDrawBulgeBusterPreview: the bulge buster's preview on the right
// canvas. While the pointer hovers the picture it finds the nearest bulge of
// the body outline, shows the picture around the pointer magnified twice in
// a square frame and draws into it the outline as the picture shows it
// (blue), its warp target (red) and a thicker curve that runs from the blue
// curve's place to the red one's once a second. Pressing on a shown bulge
// warps the magnified picture towards the target over two seconds; after
// the release the tools mode reads the proportions reached (inq_warp_prop)
// and where the bulge was found (preview_centre) for its undo command.
//
// The tools mode owns the preview and hands it what it reads of the mode:
//
//   preview = new KYBodyDrawBulgeBusterPreview(this);
//   preview->set_bulges_estimator(&bulges_estimator);
//   preview->set_search_radius_source([this] { return inq_bulge_search_radius(); });
//
// The search radius r is read afresh wherever it is used (picture pixels; 0
// without a body model, when the frame, the search square and the magnified
// square all have size 0). Without a radius source r is 0, without an
// estimator no bulge is ever found.
//
// Coordinates: the canvas shows the warped picture. A bulge is found in the
// original picture (the pointer mapped back through the warp meshes) and
// its outlines are brought into the warped picture, cut to the stretch near
// the pointer, then magnified twice about the frame's centre c: the square
// c +- 1.2 r of the picture is rendered into an n x n pixel map that the
// canvas shows over c +- 2.4 r. n is the frame's size on screen in device
// pixels, at least 1 and at most the canvas's larger device-pixel side;
// the shown image's device pixel ratio is n over the frame's side in widget
// pixels, so the picture covers the frame exactly at any ratio and zoom.
//
// The warp preview (press and hold) triangulates the n x n map over the
// two cut outlines, a third outline 2 x zoom_level pixels beyond the
// present one, a 10 x 10 lattice thinned near the outlines and the map's
// corners, and moves the present outline's points towards their targets
// with a constrained moving-least-squares warp that holds the map's border.
// Mesh, constraints and transform are built once per press; each 20 ms tick
// moves only the output control points and re-warps the n x n map.
//
// Bulges that cannot be shown (outlines of different lengths, proportions
// of another length, outside 0..1 or not finite, points that are not
// finite, fewer than 3 points near the pointer) are treated as no bulge:
// nothing shows and a press does nothing.
//
// The five drawables belong to the canvas once added; the preview keeps
// plain pointers to them, which the mode drops with clear_display_objects
// when the canvas deletes them. Drawables no longer on the mode's canvas
// (the mode ended, or cleared its canvas without telling the preview) are
// forgotten before any use, so a late call or time-line tick touches none. GUI thread only: the three time lines tick there,
// and `warping` keeps pointer moves out while the warp preview runs.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QObject>

#include <functional>
#include <memory>

class QImage;
class QMouseEvent;
class QTimeLine;
class VQCubicSplineCurveDraw;
class VQImageRegionDraw;
class VQSquareCornerCursor;
class KYBodyModeEditTools;
class ZGeneralPixelMap;

namespace HLXVisionLib {
class VCubicSplineCurve2D;
class VLineSegment2DVec;
class VMesh;
class VPartition;
class VTransform2DConstrainedMLSAff;
class VWarpConstraintManager;
}  // namespace HLXVisionLib

namespace BodySculpting {
class BulgesEstimator;
}

class KYBodyDrawBulgeBusterPreview : public QObject
{
    Q_OBJECT

public:
    explicit KYBodyDrawBulgeBusterPreview(KYBodyModeEditTools* mode);
    ~KYBodyDrawBulgeBusterPreview() override;

    KYBodyDrawBulgeBusterPreview(const KYBodyDrawBulgeBusterPreview&) = delete;
    KYBodyDrawBulgeBusterPreview& operator=(const KYBodyDrawBulgeBusterPreview&) = delete;

    // --- What the tools mode hands over ------------------------------------------
    // The mode's bulge estimator (not owned; null finds no bulge).
    void set_bulges_estimator(BodySculpting::BulgesEstimator* estimator) { bulges_estimator = estimator; }
    BodySculpting::BulgesEstimator* inq_bulges_estimator() const { return bulges_estimator; }
    // The mode's bulge search radius, asked whenever the radius is used.
    void set_search_radius_source(std::function<double()> source) { search_radius_source = std::move(source); }
    // The radius now: 0 without a source, or when the source gives a value
    // that is not finite or below 0.
    double inq_search_radius() const;

    // --- Operations of the tools mode ---------------------------------------------
    // Creates the drawables (and the splines they show) and adds them to the
    // mode's canvas: frame, animated curve, current curve, target curve,
    // region; then hides the preview. Nothing without a canvas.
    void add_display_objects();
    // Forgets the drawables (the canvas deletes them).
    void clear_display_objects();
    // Shows or hides everything; contours and splines stay.
    void set_visible(bool visible);
    void mouse_move(QMouseEvent* event);
    // Starts the warp preview when a bulge is shown.
    void mouse_press(QMouseEvent* event);
    // Ends the warp preview and hides the preview.
    void mouse_release(QMouseEvent* event);
    void enter_event();
    void leave_event();
    // Shows the frame alone at full alpha with half side 1.2 size; when it
    // was hidden it appears at the canvas centre and fades out.
    void set_cursor_size(double size);
    // The frame's position; (0, 0) not valid without a frame.
    HLXVisionLib::VPoint2D inq_cursor_position() const;
    double inq_zoom_level() const { return zoom_level; }
    // The square around the frame's position with side 2.4 cursor_size,
    // zoom_level times that while a bulge is held.
    HLXVisionLib::VRect inq_preview_rect() const;
    // The warp proportions the last warp preview reached, one per point of
    // the bulge's whole outline, none above 1 (empty without a bulge).
    HLXVisionLib::VArray inq_warp_prop() const;
    // Stops the curve animation and the fade (not the warp time line).
    void stop_animation();

    const QTimeLine* inq_contour_timeline() const { return contour_timeline.get(); }
    const QTimeLine* inq_warp_timeline() const { return warp_timeline.get(); }
    const QTimeLine* inq_fade_timeline() const { return fade_timeline; }
    // A bulge with at least 3 kept points and a target of as many.
    bool inq_has_bulge() const;
    // The device pixel ratio given to the magnified picture.
    double inq_zoomed_image_ratio() const { return zoomed_image_ratio; }

public slots:
    // t from 0 to 1 every second: the animated curve between the blue and
    // the red curve's places, red turning blue.
    void draw_animated_contour(double t);
    // The frame's alpha falls from 255 to 0; the frame stays visible.
    void fade_cursor_update(qreal value);
    // t from 0 to 1 over two seconds of holding: the magnified picture
    // warped with every kept outline point moved towards its target by
    // min(1, new proportion x t).
    void update_warped_preview(double t);

public:
    // --- Steps, public for the tools mode's tests and this class's own -----------
    // Keeps the stretch of both contours from three points before the first
    // point of either inside the square of the side around p0 to two points
    // after the last (never the last point); kept_points marks it. No point
    // inside empties both contours.
    void remove_irrelevant_contour_points(const HLXVisionLib::VPoint2D& p0, double size);
    // The magnified square at the frame's position into zoomed_pixmap and
    // zoomed_image, region_draw placed over it, both contours magnified.
    void render_zoomed_region();
    // Mesh, constraints, transform and warped_pixmap for the bulge shown;
    // false, building nothing, without a magnified picture or a bulge.
    bool initialise_warp_preview();
    // The 10 x 10 lattice of the n x n map, corners first, without the
    // points lying close to the middle part of a segment (corners and
    // border points always kept).
    HLXVisionLib::VPoint2DVec create_grid_points_for_warp(HLXVisionLib::VLineSegment2DVec& segments);
    // Every entry divided by the smallest positive one, or by 1 when that is
    // above 1 or none is positive: every positive entry becomes 1 or more.
    static void normalise_proportions(HLXVisionLib::VArray* proportions);
    // Canvas points to pixel-map points of the magnified square:
    // (q - (c - (H, H))) x n / 2H with c and H = 2.4 r the centre and half
    // side the map was rendered for.
    HLXVisionLib::VContour to_pixmap_coordinates(const HLXVisionLib::VContour& contour) const;

    // --- State --------------------------------------------------------------------
    KYBodyModeEditTools* mode;
    VQSquareCornerCursor* frame_draw = nullptr;
    VQImageRegionDraw* region_draw = nullptr;
    std::unique_ptr<QImage> zoomed_image;
    bool visible = false;
    double cursor_size = 1.0;
    HLXVisionLib::VContour target_contour;
    HLXVisionLib::VContour current_contour;
    HLXVisionLib::VContour offset_contour;
    std::unique_ptr<HLXVisionLib::VArray> old_proportions;
    std::unique_ptr<HLXVisionLib::VArray> new_proportions;
    std::unique_ptr<HLXVisionLib::VArray> kept_points;
    VQCubicSplineCurveDraw* animated_curve_draw = nullptr;
    VQCubicSplineCurveDraw* target_curve_draw = nullptr;
    VQCubicSplineCurveDraw* current_curve_draw = nullptr;
    std::unique_ptr<HLXVisionLib::VCubicSplineCurve2D> animated_spline;
    std::unique_ptr<HLXVisionLib::VCubicSplineCurve2D> target_spline;
    std::unique_ptr<HLXVisionLib::VCubicSplineCurve2D> current_spline;
    std::unique_ptr<QTimeLine> contour_timeline;
    std::unique_ptr<QTimeLine> warp_timeline;
    QTimeLine* fade_timeline;
    // Where the shown bulge was found; valid while a bulge is shown.
    HLXVisionLib::VPoint2D preview_centre;
    double zoom_level = 2.0;
    std::unique_ptr<HLXVisionLib::VMesh> mesh;
    std::unique_ptr<HLXVisionLib::VTransform2DConstrainedMLSAff> warp_transform;
    std::shared_ptr<HLXVisionLib::VWarpConstraintManager> constraints;
    std::unique_ptr<ZGeneralPixelMap> zoomed_pixmap;
    std::unique_ptr<ZGeneralPixelMap> warped_pixmap;
    double warp_amount = 0.0;
    bool warping = false;

private:
    // All five drawables are on the mode's canvas (which deletes them when
    // the mode's overlays are cleared).
    bool drawables_on_canvas() const;
    // Forgets drawables the canvas no longer holds, without touching them.
    void forget_removed_drawables();
    void show_preview(bool show);
    // No bulge shown: curves off, region hidden, contours emptied,
    // preview_centre not valid (its coordinates stay).
    void forget_bulge();
    // The square of the side around the point, axis-parallel.
    static HLXVisionLib::VRect square(const HLXVisionLib::VPoint2D& centre, double side);
    // The parts of the spline inside the square the curves are clipped to:
    // side 2.4 r zoom_level around preview_centre.
    HLXVisionLib::VPartition clip_partition(const HLXVisionLib::VCubicSplineCurve2D& spline) const;
    // Looks for the bulge at the pointer's canvas position.
    void search_bulge(const HLXVisionLib::VPoint2D& p, double r);
    HLXVisionLib::VPoint2DVec warp_control_points(const HLXVisionLib::VContour& moved,
                                                 const HLXVisionLib::VContour& target) const;
    void set_zoomed_image(const ZGeneralPixelMap& map);

    BodySculpting::BulgesEstimator* bulges_estimator = nullptr;
    std::function<double()> search_radius_source;
    double zoomed_image_ratio = 1.0;
    // n of the pixel maps of the last render, and the frame's centre and
    // half side in canvas units it was rendered for.
    int zoomed_side = 0;
    HLXVisionLib::VPoint2D zoomed_centre;
    double zoomed_half_side = 0.0;
    // The bulge changed by the release's command: the next move searches.
    bool search_after_release = false;
};
