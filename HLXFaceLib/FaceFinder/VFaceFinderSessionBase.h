// VFaceFinderSessionBase: one photograph under the face finder. The face
// editor asks it for all faces, the face at a click, the features of a
// given detection, the big faces or a face from one or two clicks; every
// search that needs the face detector borrows a VMultiViewFaceDLib for that
// call from the detector pool (the engine's, shared by its sessions, or
// else the session's own, made on the data folder at the first search).
// The engine's landmark search on one detection (find_face_from_face_det
// with an accept flag) is the concrete session's.
//
// Callers work bottom-up (ZVector2, ZRect, ZIntRect: y grows upwards); the
// image, detections and landmarks are top-down; every crossing maps y to
// H - y, H the image's height.
//
// A failing search returns false and leaves the results as they were
// (find_big_face keeps what it appended). The state between calls is the
// detection remembered by find_face_from_click for the following
// find_features_for_face_from_click, and the detections of the whole
// photograph, which find_faces and find_big_face search for once per kind
// of search (the multi-view one, or the plain frontal one of the simple
// finder). One thread at a time; sessions on other threads may share the
// pool.
#pragma once

#include "HLXFaceLib/Detection/VFaceDetectorPool.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/FaceFinder/FaceFinderResults.h"
#include "HLXFaceLib/FaceFinder/VFeaturesResultBase.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <memory>
#include <vector>

namespace HLXFaceLib {

class VMultiViewFaceDLib;

class VFaceFinderSessionBase
{
public:
    VFaceFinderSessionBase(const ZUString& data_folder, std::shared_ptr<const HLXVisionLib::VImage> image);
    VFaceFinderSessionBase(const VFaceFinderSessionBase&) = delete;
    VFaceFinderSessionBase& operator=(const VFaceFinderSessionBase&) = delete;
    virtual ~VFaceFinderSessionBase();

    // Every face of the photograph.
    virtual bool find_faces(FaceFinderResults* results) = 0;
    // The face at the click (bottom-up): the results become that one face.
    virtual bool find_face(FaceFinderResults* results, const ZVector2& click);
    // The landmarks of a detection; false for an empty detection rectangle.
    virtual bool find_features(FaceFinderResults* results, const VFaceResult& detection, bool accept);
    // Every face the detector finds, appended to the results (not cleared).
    virtual bool find_big_face(FaceFinderResults* results);
    // The face at one click or spanned by two; its axis-aligned rectangle
    // (bottom-up) and angle (radians, bottom-up sense) on success. The
    // detection is remembered, found or not, for the next call below.
    virtual bool find_face_from_click(const ZVector2& click, ZRect& face_rect, double& angle, bool fallback,
                                      bool two_clicks, ZVector2 second_click);
    // The landmarks of the remembered detection, which is used up.
    virtual bool find_features_for_face_from_click(FaceFinderResults* results, bool accept);
    // As find_features without the emptiness test.
    virtual bool find_face_from_face_det(const VFaceResult& detection, FaceFinderResults* results, bool accept);
    // The engine's landmark search on one detection: a new face owned by the
    // caller, or null.
    virtual FaceFinderFace* find_face_from_face_det(const VFaceResult& detection, bool accept) = 0;

    // The axis-aligned box of the set points, bottom-up.
    ZIntRect get_face_bounds(const HLXVisionLib::VPoint2DVec& points) const;
    // The face record of a landmark result (lips refined first when a lip
    // finder is published): bounds, locations (bottom-up), attribute
    // probabilities, yaw from the points and the detector's yaw and model.
    FaceFinderFace* new_face(VFeaturesResultBase& result, const VFaceResult& detection) const;
    // The mouth points through the process-wide lip finder; unchanged
    // without one.
    void update_lip_positions(VFeaturesResultBase& result) const;
    // The process-wide mouth-closed classifier's answer; false without one.
    bool find_if_mouth_closed(const VFeaturesResultBase& result) const;

    const std::shared_ptr<const HLXVisionLib::VImage>& inq_image() const { return image; }
    // The pool the searches borrow detectors from; null until set or until
    // the first search makes the session's own.
    void set_detector_pool(std::shared_ptr<VFaceDetectorPool> pool);
    const std::shared_ptr<VFaceDetectorPool>& inq_detector_pool() const { return detectors; }
    const VFaceResult* inq_pending_click_result() const { return pending_click_result.get(); }

protected:
    // A detector on the data folder borrowed from the pool, or an empty
    // lease with a warning when its files cannot be read.
    VFaceDetectorPool::Lease new_detector(const char* caller) const;
    // The detections of the whole photograph (the simple finder's frontal
    // search when its flag is set, else the verified multi-view search),
    // searched at the first call of each kind; false, with a warning, when
    // no detector can be made.
    bool inq_picture_detections(const char* caller, std::vector<VFaceResult>* detections) const;
    // A bottom-up point to image pixels.
    HLXVisionLib::VPoint2D to_image(const ZVector2& p) const;
    int inq_height() const;
    // An image the searches can run on: not null, at least 2 x 2.
    bool inq_image_searchable(const char* caller) const;

    std::shared_ptr<const HLXVisionLib::VImage> image;
    std::unique_ptr<VFaceResult> pending_click_result;
    HLXVisionLib::VString data_folder;

private:
    mutable std::shared_ptr<VFaceDetectorPool> detectors;
    // The photograph's detections of the multi-view search [0] and of the
    // simple finder's [1], once searched.
    mutable std::unique_ptr<std::vector<VFaceResult>> picture_detections[2];
};

}  // namespace HLXFaceLib
