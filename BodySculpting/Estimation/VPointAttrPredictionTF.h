// VPointAttrPredictionTF: the face point and attribute network. On a square
// face patch ("ip_image", 48 x 48 for the tracking model, 80 x 80 for the
// landmark model) it answers 49 face points ("pred_pts", coordinates
// relative to the patch side), their log variances ("pred_var"), occlusion
// values ("pred_occs") and six attribute score outputs. As an initial-point
// provider of the face library it cuts the patch around a face rectangle
// and answers points and variances in image pixels.
//
//   VPointAttrPredictionTF net(model_folder, false);  // ".../cr/ff.zsd"
//   net.init();                                       // throws if missing
//   VFeaturesResultBase face = net.init_points(image, face_rect);
//
// One caller at a time; the network parallelises inside each run.
#pragma once

#include "BodySculpting/Estimation/VTensorflowModelBase.h"
#include "HLXFaceLib/FaceFinder/VFFInitBase.h"
#include "HLXFaceLib/FaceFinder/VFeaturesResultBase.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <string>
#include <vector>

namespace BodySculpting {

class VPointAttrPredictionTF : public VTensorflowModelBase, public HLXFaceLib::VFFInitBase
{
public:
    static constexpr unsigned no_points = 49;
    static constexpr unsigned tracking_input_size = 48;
    static constexpr unsigned landmark_input_size = 80;
    static constexpr double installed_rect_scale = 1.4;
    // The anti-aliasing blur of the patch: the sampling step over this.
    static constexpr double patch_sigma_div = 2.355;

    // The graph file used as given; no session yet.
    VPointAttrPredictionTF(const HLXVisionLib::VString& graph_path, double rect_scale, unsigned input_size);
    // The model of the folder (inq_model_filename), rectangle scale 1.4,
    // input 48 with the tracking flag, else 80.
    VPointAttrPredictionTF(const HLXVisionLib::VString& model_folder, bool tracking);
    ~VPointAttrPredictionTF() override;

    // The folder joined with "track/tf_track.zsd" (tracking) or
    // "cr/ff.zsd"; an empty folder gives the absolute "/track/..." and
    // "/cr/..." forms.
    static HLXVisionLib::VString inq_model_filename(const HLXVisionLib::VString& model_folder, bool tracking);
    // The six attribute output names, in output order.
    static const std::vector<std::string>& inq_attribute_names();

    // "ip_image" in; "pred_pts", "pred_var", "pred_occs", then the
    // attributes out.
    void set_layernames();
    const std::string& inq_input_layer() const { return input_layer; }
    const std::vector<std::string>& inq_output_layers() const { return output_layers; }
    double inq_rect_scale() const { return rect_scale; }
    unsigned inq_input_size() const { return input_size; }

    // Allocates the session; the runtime's errors for a missing or
    // unreadable graph propagate.
    void init() override;

    // The network on a patch of input size x input size pixels (one grey
    // or three colour layers): points in patch pixels, the variances,
    // occlusions and attributes as the network gives them. Without a
    // session, on a failed run, or when "pred_pts" holds fewer than 98
    // values, std::runtime_error ("Not okay!" printed first for the runs).
    // An empty patch or one of another layer count warns and gives the
    // zero result, without a run.
    HLXFaceLib::VFeaturesResultBase inference(const HLXVisionLib::VImage& patch) const;

    // The patch over the rectangle scaled by the rectangle scale, the
    // network on it, points mapped back to the image and variances in
    // squared image pixels. A rectangle that misses the image, or one or an
    // input size that rounds to no pixels, warns and gives the zero result
    // without a run.
    HLXFaceLib::VFeaturesResultBase init_points(const HLXVisionLib::VImage& image,
                                                const HLXVisionLib::VRect& rect) const override;

    // 49 unset points at (0, 0), nothing else.
    static HLXFaceLib::VFeaturesResultBase zero_result();

private:
    std::string input_layer;
    std::vector<std::string> output_layers;
    double rect_scale;
    unsigned input_size;
};

}  // namespace BodySculpting
