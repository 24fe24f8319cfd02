// FaceFinderFace: one face found by the face finder, in the face editor's
// bottom-up coordinates (y grows upwards from the bottom of the image): its
// bounds, up to 51 feature locations (the external landmark ids 0..48 and
// the two completed points 49, 50), the yaw estimated from the points, the
// detector's yaw and yaw model, the class probabilities of named attributes
// and the person's gender and age as the face classifier decided them, and
// the face mesh the landmarks started from when the finder made one.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace HLXFaceLib {

class FaceMesh;

class FaceFinderFace
{
public:
    static constexpr int no_feature_ids = 51;
    // The yaw model of a face whose detector gave none.
    static constexpr int no_yaw_id = 9999;

    // Bounds set, no locations, yaws 0, yaw model no_yaw_id, gender and age 0
    // (not classified).
    explicit FaceFinderFace(const ZIntRect& bounds);
    FaceFinderFace(const FaceFinderFace&) = default;
    FaceFinderFace& operator=(const FaceFinderFace&) = default;
    virtual ~FaceFinderFace();

    // Stores the location of a feature id (0..50) and marks it present; an
    // id outside that range warns and changes nothing.
    void set_location(int feature_id, const ZVector2& location);
    // Radians.
    void set_yaw(float yaw) { yaw_ = yaw; }
    void set_AvYaw(float yaw) { av_yaw_ = yaw; }
    void set_yawID(int yaw_model) { yaw_id_ = yaw_model; }
    // 1 or 2 (male, female) and 1 or 2 (child, adult), as the face classifier
    // turns its scores into them.
    void set_gender(int gender) { gender_ = gender; }
    void set_age(int age) { age_ = age; }

    const ZIntRect& inq_bounds() const { return bounds_; }
    // False for an id out of range or never set.
    bool inq_has_location(int feature_id) const;
    // (0, 0) for an id without a location.
    ZVector2 inq_location(int feature_id) const;
    int inq_no_locations() const;
    float inq_yaw() const { return yaw_; }
    float inq_AvYaw() const { return av_yaw_; }
    int inq_yawID() const { return yaw_id_; }
    int inq_gender() const { return gender_; }
    int inq_age() const { return age_; }
    // Attribute name to its class probabilities.
    std::map<std::string, std::vector<double>>& inq_attributes() { return attributes_; }
    const std::map<std::string, std::vector<double>>& inq_attributes() const { return attributes_; }

    // The face mesh the landmarks started from, in the picture's top-down
    // pixels (not the face's bottom-up coordinates); null when none was made.
    void set_face_mesh(std::shared_ptr<const FaceMesh> mesh) { face_mesh_ = std::move(mesh); }
    const std::shared_ptr<const FaceMesh>& inq_face_mesh() const { return face_mesh_; }

private:
    ZIntRect bounds_;
    ZVector2 locations_[no_feature_ids];
    bool present_[no_feature_ids] = {};
    float yaw_ = 0.0f;
    float av_yaw_ = 0.0f;
    int yaw_id_ = no_yaw_id;
    int gender_ = 0;
    int age_ = 0;
    std::map<std::string, std::vector<double>> attributes_;
    std::shared_ptr<const FaceMesh> face_mesh_;
};

}  // namespace HLXFaceLib
