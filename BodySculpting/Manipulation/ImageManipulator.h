// ImageManipulator: turns the edit state of one body project into pixels.
// It owns, and creates when first asked for them, the mesh warper, the face
// manipulator and the whole-picture adjustments; it renders the warped and
// unwarped photograph for the canvases, the face effects, the frames of the
// before/after animation and the full-resolution result, and keeps the face
// part of the warp mesh in step with the face editor.
//
//   ImageManipulator manipulator(project);
//   manipulator.inq_image_global_effects()->set_parameter_slider(adjustment_exposure, 0.7);
//   std::unique_ptr<ZGeneralPixelMap> result(manipulator.render_full_resolution_image());
//
// The pictures themselves are the project's image data; the manipulator
// only reads and fills them. Used from the GUI thread.
#pragma once

#include "HLXVisionLib/Geometry/VRect.h"

#include <QObject>

#include <memory>

class ZGeneralPixelMap;

namespace BodySculpting {

class BodyModelProject;
class FaceManipulator;
class ImageGlobalEffects;
class ImageRetexturer;
class ImageWarper;

class ImageManipulator : public QObject
{
    Q_OBJECT

public:
    explicit ImageManipulator(BodyModelProject* project);
    ~ImageManipulator() override;
    ImageManipulator(const ImageManipulator&) = delete;
    ImageManipulator& operator=(const ImageManipulator&) = delete;

    BodyModelProject* inq_project() const { return project; }

    // --- The parts, made on first use ---------------------------------------
    // Null, with a warning when making failed. The warper is only tried
    // once the project holds a person (null without a warning before).
    ImageWarper* inq_image_warper();
    FaceManipulator* inq_face_manipulator();
    // The exemplar files missing or damaged leave no retexturer (a warning,
    // and null again at the next request).
    ImageRetexturer* inq_image_retexturer();
    ImageGlobalEffects* inq_image_global_effects();

    // Each makes its part when missing and the project allows it, and
    // answers whether the part exists.
    bool init_warper();
    bool init_face_manipulator();
    // For the person's scale and gender; the flag is not used.
    bool init_image_retexturer(int person, bool unused);
    bool init_image_global_effects();
    // A new warper, initialised.
    void reinitialise_image_warper();
    // Drops the face manipulator; the next use makes a new one.
    void reset_face_manipulator();

    // Whether a part exists, without making it.
    bool inq_has_image_warper() const { return warper != nullptr; }
    bool inq_has_face_manipulator() const { return face_manipulator != nullptr; }
    bool inq_has_image_global_effects() const { return global_effects != nullptr; }
    bool inq_has_image_retexturer() const { return retexturer != nullptr; }

    // --- Renders ----------------------------------------------------------------
    // The part of the photograph seen through view (image coordinates) into
    // the project's warped display image, sized to display and scale; from
    // the retextured picture when it exists and use_retextured is set. The
    // warped renders need a warper: without one they warn and leave their
    // targets as they are.
    void render_warped_image_for_display(const HLXVisionLib::VRect& display, double scale,
                                         const HLXVisionLib::VRect& view, bool use_retextured);
    // The same, unwarped, into the unwarped display image, grey 45 around
    // the photograph.
    void render_unwarped_image_for_display(const HLXVisionLib::VRect& display, double scale,
                                           const HLXVisionLib::VRect& view, bool use_retextured);
    // The adjustments over the part of map where the photograph is drawn
    // for view; nothing when they cannot be made.
    void apply_image_global_effects_for_display(ZGeneralPixelMap* map, const HLXVisionLib::VRect& view);
    // The retextured image from the original: the skin retexturing, the face
    // rendering and the adjustments of the parts that exist, as the flags say, then its
    // mip-map. Makes no part.
    void apply_photometric_pipeline_to_original_image(bool retexture, bool face, bool adjustments, int person);
    // The person's face into the retextured picture, the adjustments over
    // it, then the warped display image.
    void apply_ky_effects_for_display(const HLXVisionLib::VRect& view, int person);
    // One frame of the before/after animation, t from 0 (before) to 1.
    void render_image_for_animation(const HLXVisionLib::VRect& display, double scale,
                                    const HLXVisionLib::VRect& view, double t);
    // The full pipeline, warped: a new map the caller owns. Without a
    // warper it is the pipeline's unwarped picture. Null without a
    // photograph.
    ZGeneralPixelMap* render_full_resolution_image();

    // Blue, green and red of every pixel times factor, truncated; 8- and
    // 16-bit colour maps only.
    static void dim_image(ZGeneralPixelMap* map, double factor);

    const ZGeneralPixelMap* inq_animation_frame() const { return animation_frame.get(); }

public slots:
    // The face manipulator's warped face points to the face warper.
    void warped_ky_points_changed();
    // Changed original face points and mouth indices to the face warper;
    // the mesh is rebuilt at the next render. The persons' face regions
    // follow their face points at once.
    void original_ky_points_changed();

private:
    bool has_original() const;
    // The source of a display render: the retextured mip-map when asked for
    // and present, else the original's.
    class ZMipMap* display_source(bool use_retextured) const;

    BodyModelProject* project;
    std::unique_ptr<FaceManipulator> face_manipulator;
    std::unique_ptr<ImageGlobalEffects> global_effects;
    std::unique_ptr<ImageRetexturer> retexturer;
    std::unique_ptr<ImageWarper> warper;
    std::unique_ptr<ZGeneralPixelMap> animation_frame;
};

}  // namespace BodySculpting
