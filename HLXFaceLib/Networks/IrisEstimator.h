// IrisEstimator: the iris network (MediaPipe's iris landmark model) on a
// close crop of one eye: 71 points of the eye's contours and brow, and 5
// iris points (its centre, then four points of its edge), in picture
// pixels.
//
// The crop is the square the network's own pipelines cut around a level
// eye: 2.3 times the distance of the eye's two corners, centred between
// them, its x axis along the line from the outer corner to the inner one
// (so the outer corner lies on the crop's left), seen as the subject's
// right eye: the subject's left eye (the picture's right in an upright
// photograph) is mirrored into that view and the points are mirrored back.
// For a level eye that is the long side of the corners' box enlarged 2.3
// times, as MediaPipe's iris graph and the TF.js Human library (in its
// upright face crop) size it. MediaPipe's graph takes that box in the
// picture's axes even for a turned eye, which shrinks the crop to 0.71 of
// this on a face turned by 45 degrees, and the iris found in it by 11 to
// 36 % on sample portraits; here the side follows the eye, so the answer
// follows the face's turn. Outside the picture the crop repeats the
// picture's edge pixels. The crop is 64 x 64 RGB with values x / 255.
//
// The graph is read from the data folder's face networks; it may start
// loading on a thread of its own (preload), the first estimate waits for it.
// A missing or damaged graph leaves the estimator "not installed" with one
// warning, and every estimate then gives the empty Eye. One caller at a time
// (calls are serialised by a mutex). The graph runs on the caller's thread
// alone: its layer loops are too short for a team.
#pragma once

#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/SingleGraphEstimator.h"
#include "HLXFaceLib/Networks/SquareNetworkCrop.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <vector>

namespace HLXVisionLib {
class VImage;
}

namespace HLXFaceLib {

class IrisEstimator : public SingleGraphEstimator
{
public:
    static constexpr int input_size = 64;
    static constexpr int no_contour_points = 71;
    static constexpr int no_iris_points = 5;
    // The crop's side over the distance of the eye's corners.
    static constexpr double crop_scale = 2.3;

    // One eye's answer; empty (no points, radius 0) when there is none.
    struct Eye {
        std::vector<HLXVisionLib::VPoint2D> contour;  // 71 points, picture pixels
        std::vector<HLXVisionLib::VPoint2D> iris;     // centre, then four edge points
        HLXVisionLib::VPoint2D centre;                // the iris's centre (its first point)
        double radius = 0.0;                          // mean distance of the edge points from the centre
        SquareNetworkCrop crop;                       // the crop the network saw
        bool inq_is_empty() const { return iris.empty(); }
    };

    explicit IrisEstimator(const HLXVisionLib::VString& data_folder);

    // Whether the data folder holds the iris graph, as its manifest says.
    static bool inq_installed(const HLXVisionLib::VString& data_folder);
    // Whether this estimator's graph loaded (loading it now if need be);
    // preload() starts the loading on a thread of its own.
    using SingleGraphEstimator::inq_installed;

    // The crop of an eye from its outer and inner corner (picture pixels);
    // side is the subject's side of the face the eye is on. Invalid when the
    // corners are unset, not finite or less than a pixel apart.
    static SquareNetworkCrop s_eye_crop(const HLXVisionLib::VPoint2D& outer_corner,
                                        const HLXVisionLib::VPoint2D& inner_corner, FaceMesh::Side side);

    // The eye between the two corners; the empty Eye when the network is not
    // installed, or with a warning when the picture is empty or neither grey
    // nor RGB or the corners give no crop.
    Eye estimate(const HLXVisionLib::VImage& picture, const HLXVisionLib::VPoint2D& outer_corner,
                 const HLXVisionLib::VPoint2D& inner_corner, FaceMesh::Side side);
    // The eye of a face mesh, from its eye-corner points; the empty Eye, with
    // a warning, for an invalid mesh.
    Eye estimate(const HLXVisionLib::VImage& picture, const FaceMesh& mesh, FaceMesh::Side side);

    // The face mesh's outer and inner corner points of each eye.
    static constexpr int right_outer_corner = 33;
    static constexpr int right_inner_corner = 133;
    static constexpr int left_outer_corner = 263;
    static constexpr int left_inner_corner = 362;
};

}  // namespace HLXFaceLib
