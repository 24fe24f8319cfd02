// face_model_data: writes the face model data files of the data folder's
// "data/" (one ".zb" per face class; the one model made here serves all
// fifteen classes: one file and hard links to it) and the table of the
// faces it was made from (face_model_faces.txt beside them).
//
//   face_model_data <data folder> <harvested faces> <scikit-image data>
//                   <OpenCV HTML pictures> <OpenCV examples/data> [<seed>]
//
// With a sixth argument it also writes a small copy of the model there (the
// file harness's seed fuzz/corpus/fuzz_face_model_data/generated_model.zb
// was made so, by hand).
//
// The faces are those of the landmark harvest (the face tests' data,
// face_points_turned.txt: the faces the face networks and dlib's predictor
// agreed on, each picture also mirrored). Each picture goes through the face
// box network (upright pass) and the face mesh; the mesh whose 49 external
// points lie nearest a harvested face (within 5 % of its eye corner
// distance) gives that face's template points and irises, and the selfie
// network its picture's person mask. Without the face networks the tool
// writes nothing and says so.
#include "Beautifier/ModelData/FaceInfo.h"
#include "Beautifier/ModelData/ZbData.h"
#include "HLXFaceLib/FaceFinder/VFFInitFaceMesh.h"
#include "HLXFaceLib/Landmarks/VFaceLandmarkHarvest.h"
#include "HLXFaceLib/Networks/FaceBoxDetector.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXFaceLib/Networks/PersonMaskEstimator.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tools/face_model_data/FaceModelBuilder.h"
#include "tools/face_model_data/FaceModelTemplate.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <string>
#include <vector>

using FaceModelData::FaceModelBuilder;
using FaceModelData::FaceModelTemplate;
using HLXVisionLib::VPoint2DVec;

namespace {

// Written beside the final name, then renamed over it.
bool write_file(const std::string& path, const ZData& bytes)
{
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.inq_data()), bytes.inq_nbytes());
        if (!out)
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// A hard link to source under path's name (made beside it, then renamed
// over it); false when the file system refuses.
bool link_file(const std::string& source, const std::string& path)
{
    const std::string tmp = path + ".tmp";
    std::error_code error;
    std::filesystem::remove(tmp, error);
    std::filesystem::create_hard_link(source, tmp, error);
    if (error)
        return false;
    std::filesystem::rename(tmp, path, error);
    if (error) {
        std::filesystem::remove(tmp, error);
        return false;
    }
    return true;
}

std::string narrow(const ZUString& w)
{
    std::string out;
    for (int i = 0; i < w.inq_nchars(); ++i)
        out += static_cast<char>(w.inq_char_at(i));
    return out;
}

double mean_gap(const VPoint2DVec& a, const VPoint2DVec& b)
{
    double sum = 0.0;
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        sum += a[i].inq_dist(b[i]);
    return sum / a.inq_no_points();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: face_model_data <data folder> <harvested faces> <skimage data> <opencv html> "
                             "<opencv examples data> [<seed>]\n");
        return 2;
    }
    const HLXVisionLib::VString data_folder(argv[1]);
    if (!HLXFaceLib::FaceBoxDetector::s_inq_installed(data_folder) ||
        !HLXFaceLib::FaceMeshEstimator::s_inq_installed(data_folder) ||
        !HLXFaceLib::PersonMaskEstimator::inq_installed(data_folder)) {
        VWarn("face_model_data -- the face networks are not installed: no face model data written\n");
        return 0;
    }
    HLXFaceLib::FaceBoxDetector boxes(data_folder);
    boxes.set_any_roll(false);
    HLXFaceLib::FaceMeshEstimator meshes(data_folder);
    HLXFaceLib::PersonMaskEstimator persons(data_folder);
    const HLXFaceLib::VFaceLandmarkHarvest::Folders folders{argv[3], argv[4], argv[5]};

    std::vector<FaceModelBuilder::Face> faces;
    int missed = 0;
    for (const auto& picture : HLXFaceLib::VFaceLandmarkHarvest::s_read_targets(argv[2])) {
        const cv::Mat bgr = HLXFaceLib::VFaceLandmarkHarvest::s_picture(picture.first, folders);
        if (bgr.empty()) {
            VWarn("face_model_data -- cannot read the picture %s\n", picture.first.c_str());
            missed += static_cast<int>(picture.second.size());
            continue;
        }
        const HLXVisionLib::VImage image(bgr, true);
        std::vector<HLXFaceLib::FaceMesh> found;
        if (std::getenv("KY_FACE_MODEL_VERBOSE") != nullptr)
            std::fprintf(stderr, "%s\n", picture.first.c_str());
        for (const HLXFaceLib::FaceBox& box : boxes.detect(image)) {
            HLXFaceLib::FaceMesh mesh;
            if (meshes.estimate(image, box, mesh))
                found.push_back(mesh);
        }
        cv::Mat mask;
        for (const VPoint2DVec& target : picture.second) {
            const HLXFaceLib::FaceMesh* best = nullptr;
            double best_gap = 1e300;
            for (const HLXFaceLib::FaceMesh& mesh : found) {
                const VPoint2DVec ext = HLXFaceLib::VFFInitFaceMesh::s_external_points(mesh);
                if (ext.inq_no_points() != target.inq_no_points())
                    continue;
                const double gap = mean_gap(ext, target);
                if (gap < best_gap) {
                    best_gap = gap;
                    best = &mesh;
                }
            }
            if (best == nullptr || !(best_gap < 0.05 * target[0].inq_dist(target[6]))) {
                ++missed;
                continue;
            }
            if (mask.empty()) {
                const cv::Mat matte = persons.estimate(image);
                if (!matte.empty())
                    matte.convertTo(mask, CV_8U, 255.0);
            }
            FaceModelBuilder::Face f;
            f.name = picture.first;
            f.points = FaceModelTemplate::s_mesh_points(*best);
            f.iris_right = best->inq_iris_centre(HLXFaceLib::FaceMesh::right_side);
            f.iris_left = best->inq_iris_centre(HLXFaceLib::FaceMesh::left_side);
            f.person_mask = mask;
            faces.push_back(f);
        }
    }
    if (missed > 0)
        VWarn("face_model_data -- %d harvested faces found no mesh again and are left out\n", missed);

    FaceModelBuilder builder;
    if (!builder.build(faces)) {
        VWarn("face_model_data -- the model could not be built: no face model data written\n");
        return 1;
    }
    const std::string folder = std::string(argv[1]) + "/data/";
    ZData bytes;
    {
        ZWMemory out(&bytes);
        if (!builder.inq_model()->store(out, true)) {
            VWarn("face_model_data -- the model could not be written\n");
            return 1;
        }
    }
    // The classes share one file's bytes: the first is written, the others
    // are hard links to it where the file system allows (else copies).
    std::string first;
    int written = 0;
    for (FaceInfo::gender_t g : {FaceInfo::GENDER_FEMALE, FaceInfo::GENDER_MALE})
        for (FaceInfo::age_t a : {FaceInfo::AGE_ADULT, FaceInfo::AGE_CHILD})
            for (int o = 0; o < 5; ++o) {
                // A child's class has one name whatever the gender.
                if (a == FaceInfo::AGE_CHILD && g == FaceInfo::GENDER_MALE)
                    continue;
                const FaceInfo info(g, a, static_cast<FaceInfo::orientation_t>(o));
                const std::string path = folder + narrow(info.inq_model_name()) + ".zb";
                if (!first.empty() && link_file(first, path)) {
                    ++written;
                    continue;
                }
                if (first.empty())
                    first = path;
                if (!write_file(path, bytes)) {
                    VWarn("face_model_data -- cannot write into %s\n", folder.c_str());
                    return 1;
                }
                ++written;
            }
    if (!FaceModelBuilder::s_write_faces(folder + "face_model_faces.txt", faces)) {
        VWarn("face_model_data -- cannot write the faces' table\n");
        return 1;
    }
    if (argc == 7) {
        ZData seed;
        {
            ZWMemory out(&seed);
            if (!FaceModelBuilder::s_store_seed(*builder.inq_model(), out) || !write_file(argv[6], seed)) {
                VWarn("face_model_data -- cannot write the seed %s\n", argv[6]);
                return 1;
            }
        }
    }
    std::printf("face_model_data: %d faces, %d template points, %d files\n", static_cast<int>(faces.size()),
                FaceModelTemplate::s_no_points(), written);
    return 0;
}
