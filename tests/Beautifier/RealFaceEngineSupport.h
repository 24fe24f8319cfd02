// A retouch engine set up on a real face, the way the face editor sets one
// up: the photograph's face found by the face detector and the face finder
// (its 51 feature points), of the class seen on the picture and turned as
// its eye and mouth corners say, completed to the whole
// markup by the shape model's regularisation and set as the shape; the two
// irises from the iris network through update_iris (pupil 0.4 of the
// radius); the skin and hair masks from the application's finder hook.
//
// Also the neutral parameter vector: the settings under which a render
// gives the photograph back through the HSV converter.
//
// Free of the test framework so that the benchmarks can use it; the tests
// guard it with KYTEST_REQUIRE on the error it gives.
#pragma once

#include "Beautifier/B3Config.h"
#include "Beautifier/Beautifier3.h"
#include "Beautifier/Engine/B3Matte.h"
#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"
#include "Beautifier/ModelData/FaceInfo.h"
#include "Beautifier/ModelData/ZbDataCache.h"
#include "Beautifier/SkinHairFinderThirdParty.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/FaceFinder/FaceFinderFace.h"
#include "HLXFaceLib/FaceFinder/FaceFinderResults.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/IrisEstimator.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace realface {

// The retouch parameters under which a render keeps the photograph: index
// by index, what each non-zero entry does in the render's passes.
inline std::array<double, Beautifier3::no_params> neutral_params()
{
    std::array<double, Beautifier3::no_params> p{};
    // P[0] .. P[24], the face shape parameters: 0, the face as found (the
    // warp's destination points are its source points).
    // P[25]: the skin value pass's smoothing where the smoothed skin is
    // brighter (c <= v): -1 gives the pass's weight of the unmodified value
    // a = 256, all of it.
    p[25] = -1.0;
    // P[26], P[27]: the pass's pull towards the smoothed skin where it is
    // darker and where it is brighter than the blurred value: -1 gives the
    // smoothed skin's share s = 0.
    p[26] = -1.0;
    p[27] = -1.0;
    // P[32]: the smoothing where the smoothed skin is darker (c > v): -1,
    // a = 256 as for P[25].
    p[32] = -1.0;
    // Every other entry 0: no levels, grain, target pull, grease, tan,
    // picture controls, eye, mouth, hair or makeup effect.
    return p;
}

// A face found on a photograph (picture pixels, rows down).
struct FoundFace
{
    HLXVisionLib::VPoint2DVec features;  // the 51 feature points, in feature id order
    std::array<HLXVisionLib::VPoint2D, 2> iris_centre;  // the picture's left eye first
    std::array<double, 2> iris_radius{};
    FaceInfo info;
    std::string error;  // empty when found
};

// The picture as the engine's 8-bit map (rows bottom-up); null when it
// cannot be read.
inline std::shared_ptr<ZGeneralPixelMap> read_picture(const std::string& path)
{
    if (path.empty())
        return nullptr;
    const QImage picture(QString::fromStdString(path));
    if (picture.isNull())
        return nullptr;
    return std::make_shared<ZGeneralPixelMap>(picture.convertToFormat(QImage::Format_RGB888));
}

// What of the data folder the set-up needs and is missing; empty when all
// is there.
inline std::string missing_data(const std::string& data_folder)
{
    for (const char* f : {"face_networks/facemesh-192.pb", "face_networks/iris-64.pb", "cr/cr_refine_mp_jr_mr_er.bin.bin",
                          "cr/sm51.bin", "data/female.zb", "data/male.zb", "shf/cfg_fast.xml"})
        if (!QFile::exists(QString::fromStdString(data_folder + "/" + f)))
            return std::string(f) + " is not installed in " + data_folder +
                   " (the build makes it from the face networks it fetches)";
    return std::string();
}

// The face finder's engine on the data folder, started once for the
// process; null, with *error saying why, when the data is missing or the
// engine does not initialise.
inline std::shared_ptr<HLXFaceLib::VFaceFinderBase> started_finder(const std::string& data_folder, std::string* error)
{
    *error = missing_data(data_folder);
    if (!error->empty())
        return nullptr;
    if (KYFaceFinderEngine::inq_data_folder().to_std_string() != data_folder)
        KYFaceFinderEngine::start(HLXVisionLib::VString(data_folder));
    std::shared_ptr<HLXFaceLib::VFaceFinderBase> finder = KYFaceFinderEngine::inq_engine();
    if (!finder || finder->inq_init_status() != 0) {
        *error = "the face finder did not initialise on " + data_folder;
        return nullptr;
    }
    return finder;
}

// A found face's feature points in feature id order, in picture pixels
// with rows down (the finder's locations count rows upwards from a picture
// of that height); a point the finder has not placed is the origin.
inline HLXVisionLib::VPoint2DVec features_rows_down(const HLXFaceLib::FaceFinderFace& found, int height)
{
    HLXVisionLib::VPoint2DVec out;
    for (int id = 0; id < HLXFaceLib::FaceFinderFace::no_feature_ids; ++id) {
        if (!found.inq_has_location(id)) {
            out.push_back(HLXVisionLib::VPoint2D());
            continue;
        }
        const ZVector2 v = found.inq_location(id);
        out.push_back(HLXVisionLib::VPoint2D(v.x, height - v.y));
    }
    return out;
}

// The largest face of the picture: its feature points, irises and class
// (an adult of the gender given, as seen on the picture, turned as its
// points say).
inline FoundFace find_face(const ZGeneralPixelMap& picture, const std::string& data_folder, FaceInfo::gender_t gender)
{
    FoundFace out;
    const std::shared_ptr<HLXFaceLib::VFaceFinderBase> finder = started_finder(data_folder, &out.error);
    if (!finder)
        return out;
    const HLXVisionLib::VString folder(data_folder);
    auto image = std::make_shared<const HLXVisionLib::VImage>(picture);
    HLXFaceLib::VMultiViewFaceDLib detector(folder);
    const std::vector<HLXFaceLib::VFaceResult> faces = detector.find_faces_mview_verify(*image, -0.25, 0.0, true);
    if (faces.empty()) {
        out.error = "no face detected";
        return out;
    }
    std::size_t largest = 0;
    for (std::size_t i = 1; i < faces.size(); ++i)
        if (faces[i].rect.width > faces[largest].rect.width)
            largest = i;
    const std::shared_ptr<HLXFaceLib::VFaceFinderSessionBase> session = finder->new_session(image);
    HLXFaceLib::FaceFinderResults results;
    if (!session || !session->find_features(&results, faces[largest], false) || results.inq_n_faces() != 1 ||
        !results.inq_face(0)) {
        out.error = "the face finder found no features";
        return out;
    }
    const int height = picture.inq_height();
    out.features = features_rows_down(*results.inq_face(0), height);
    // The head turn: the class of the nose between the lines from each
    // outer eye corner to the mouth corner below it (points rows up), + 2.
    auto up = [&](int id) {
        const HLXVisionLib::VPoint2D& p = out.features[unsigned(id)];
        return ZVector2(p.x, height - p.y);
    };
    Beautifier3 turn;
    const int orientation = turn.calc_model_orientation(up(6), up(0), up(22), up(24), up(23), false) + 2;
    out.info = FaceInfo(gender, FaceInfo::AGE_ADULT, FaceInfo::orientation_t(orientation));
    // The irises: feature ids 0 and 1 are the outer and inner corner of the
    // eye on the picture's left (the subject's right), 6 and 7 the other.
    HLXFaceLib::IrisEstimator irises(folder);
    const int corners[2][2] = {{0, 1}, {6, 7}};
    for (int e = 0; e < 2; ++e) {
        const HLXFaceLib::IrisEstimator::Eye eye =
            irises.estimate(*image, out.features[unsigned(corners[e][0])], out.features[unsigned(corners[e][1])],
                            e == 0 ? HLXFaceLib::FaceMesh::right_side : HLXFaceLib::FaceMesh::left_side);
        if (eye.inq_is_empty() || !(eye.radius > 0.0)) {
            out.error = "the iris network found no iris";
            return out;
        }
        out.iris_centre[std::size_t(e)] = eye.centre;
        out.iris_radius[std::size_t(e)] = eye.radius;
    }
    return out;
}

// The whole picture (w x h) rendered at level 0 with the parameters given
// and only the first two sections on.
inline ZGeneralPixelMap render_first_sections(Beautifier3& e, const std::array<double, Beautifier3::no_params>& params,
                                              int w, int h)
{
    e.set_params(params.data());
    for (int k = 0; k < Beautifier3::no_section_flags; ++k)
        e.set_section_enabled(k, k == 0 || k == 1, false);
    e.invalidate_update_image();
    ZGeneralPixelMap dst(w, h, zpf_bgra8);
    e.update_area(&dst, ZIntRect(ZIntVector2(0, 0), ZIntVector2(w, h)), 0, false, RENDER_FULL, true, 1.0);
    return dst;
}

// The application folder (where the skin and hair finder reads its
// configuration) set to a folder while this lives, then put back.
class AppFolder
{
public:
    explicit AppFolder(const std::string& folder) : saved(ZDataPath::inq_app_folder_path())
    {
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(folder), true));
    }
    ~AppFolder() { ZDataPath::set_app_folder_path(saved); }
    AppFolder(const AppFolder&) = delete;
    AppFolder& operator=(const AppFolder&) = delete;

private:
    ZFileLocation saved;
};

// Hair processing off, as the application switches it off at start-up,
// while this lives (then put back), and so no skin or hair finder: one
// that an earlier test of the process made with hair processing on lives
// until exit and would answer the skin request.
class HairOff
{
public:
    HairOff() : was(B3Config::inq_hair_processing_enabled())
    {
        B3Config::set_hair_processing_enabled(false);
        B3Matte::s_free_finders();
    }
    ~HairOff() { B3Config::set_hair_processing_enabled(was); }
    HairOff(const HairOff&) = delete;
    HairOff& operator=(const HairOff&) = delete;

private:
    bool was;
};

// An engine over one photograph's face, with the model cache it reads.
struct FaceEngine
{
    std::unique_ptr<AppFolder> app_folder;
    std::unique_ptr<ZbDataCache> cache;
    std::unique_ptr<Beautifier3> engine;
    std::shared_ptr<const ZGeneralPixelMap> picture;
    FoundFace face;
    std::string error;  // empty when set up
    int order = 0;      // for callers keeping several: the order they were made
};

// Sets the engine up on the face: model data of its class, the picture,
// the feature points completed by the shape model as the markup and the
// shape, the masks through the finder hook, the irises (the one nearer
// each of the shape's eye centres), and the neutral parameters with the
// shape and skin sections on. The face's points are in the picture's
// pixels (rows down).
inline void set_up(FaceEngine* out, const std::string& data_folder)
{
    FaceEngine& f = *out;
    const int width = f.picture->inq_width(), height = f.picture->inq_height();
    SkinHairFinderThirdParty::install();
    f.app_folder = std::make_unique<AppFolder>(data_folder);
    f.cache = std::make_unique<ZbDataCache>(ZFileLocation(QDir(QString::fromStdString(data_folder)).filePath("data"), true));
    f.engine->init(ZFileLocation(QString::fromStdString(data_folder), true));
    f.engine->set_model_cache(f.cache.get());
    f.engine->load_models(f.face.info, nullptr);
    f.engine->set_makeup_dir(ZFileLocation(QDir(QString::fromStdString(data_folder)).filePath("Makeup"), true), false);
    f.engine->set_image_to_process(f.picture, nullptr);
    f.engine->reset(true);
    B3ShapeModel& shape = f.engine->inq_shape_model();
    shape.set_shape_from_vpoints(f.face.features, width, height);
    f.engine->set_shape_from_markup();
    f.engine->set_data_from_server();
    f.engine->process_client_data();
    for (int k = 0; k < 2; ++k) {
        const ZVector2 c = shape.inq_eye_center(k);
        int best = 0;
        double nearest = 0.0;
        for (int e = 0; e < 2; ++e) {
            const HLXVisionLib::VPoint2D& p = f.face.iris_centre[std::size_t(e)];
            const double d = std::hypot(p.x - c.x, height - p.y - c.y);
            if (e == 0 || d < nearest)
                best = e, nearest = d;
        }
        const HLXVisionLib::VPoint2D& p = f.face.iris_centre[std::size_t(best)];
        const double r = f.face.iris_radius[std::size_t(best)];
        f.engine->update_iris(k).set(ZVector2(p.x, height - p.y), r, 0.4 * r, false);
    }
    const std::array<double, Beautifier3::no_params> n = neutral_params();
    f.engine->set_params(n.data());
    for (int s = 0; s < Beautifier3::no_section_flags; ++s)
        f.engine->set_section_enabled(s, s == 0 || s == 1, true);
}

// The engine (one thread, or one per core) on the face of the picture at
// path, of the gender seen on it; error says why not.
inline FaceEngine face_engine(const std::string& path, const std::string& data_folder, FaceInfo::gender_t gender,
                              bool all_cores)
{
    FaceEngine f;
    std::shared_ptr<ZGeneralPixelMap> picture = read_picture(path);
    if (!picture) {
        f.error = "the picture " + path + " is not installed";
        return f;
    }
    f.face = find_face(*picture, data_folder, gender);
    if (!f.face.error.empty()) {
        f.error = f.face.error;
        return f;
    }
    f.picture = picture;
    f.engine = std::make_unique<Beautifier3>(all_cores);
    set_up(&f, data_folder);
    return f;
}

}  // namespace realface
