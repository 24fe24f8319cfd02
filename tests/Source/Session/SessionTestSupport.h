// Fixtures of the session tests: a controller with its canvas items on a
// scratch settings store, a data folder whose exemplar files let the
// retexturer be made, a temporary folder for pictures and project files,
// documents of two persons with data in every project object, and a
// walker of saved files that runs outside the program (Python's struct
// and zlib); HOME in a scratch folder, and a file-size limit that stands
// for a full disk.
#pragma once

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/Session/KYBodySessionWrite.h"
#include "Source/Sliders/KYBodySliderControl.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/BodySculpting/Manipulation/RetexturerTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/BodySculpting/Model/BulgesTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Modes/ModeTestSupport.h"
#include "tests/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <sys/resource.h>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sessiontest {

// The data folder of the application while it lives.
class DataFolder
{
public:
    explicit DataFolder(const HLXVisionLib::VString& folder) : saved(ZDataPath::inq_app_folder_path())
    {
        ZDataPath::set_app_folder_path(ZFileLocation(folder.to_q_string(), true));
    }
    ~DataFolder() { ZDataPath::set_app_folder_path(saved); }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

private:
    ZFileLocation saved;
};

inline std::vector<unsigned char> bytes_of(const ZData& d)
{
    return std::vector<unsigned char>(d.inq_data(), d.inq_data() + d.inq_nbytes());
}

inline ZData zdata_of(const std::vector<unsigned char>& v)
{
    ZData d(static_cast<int>(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        d.inq_data()[i] = v[i];
    return d;
}

inline std::vector<unsigned char> file_bytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::vector<unsigned char>(b.begin(), b.end());
}

// A picture of smooth colour ramps with blocks, 8-bit PNG or 16-bit TIFF.
inline std::string write_picture(const QTemporaryDir& dir, const char* name, int w, int h, bool deep)
{
    cv::Mat m(h, w, deep ? CV_16UC3 : CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = ((x / 16) * 37 + (y / 16) * 11 + c * 80 + x + y) % 256;
                if (deep)
                    m.at<cv::Vec3w>(y, x)[c] = static_cast<unsigned short>(v * 257 + (x % 7));
                else
                    m.at<cv::Vec3b>(y, x)[c] = static_cast<unsigned char>(v);
            }
    const std::string path = dir.filePath(name).toStdString();
    cv::imwrite(path, m);
    return path;
}

// The stream's objects: (type, payload) in order.
inline std::vector<std::pair<int, std::vector<unsigned char>>> objects_of(const std::vector<unsigned char>& s)
{
    std::vector<std::pair<int, std::vector<unsigned char>>> out;
    size_t pos = 10;
    while (pos + 3 <= s.size()) {
        const int type = (s[pos] << 8) | s[pos + 1];
        pos += 2;
        size_t n = 0;
        const unsigned char b = s[pos];
        if (b < 0x80) {
            n = b;
            pos += 1;
        } else if (b < 0xC0) {
            n = (static_cast<size_t>(b & 0x3F) << 8) | s[pos + 1];
            pos += 2;
        } else {
            n = (static_cast<size_t>(b & 0x3F) << 24) | (static_cast<size_t>(s[pos + 1]) << 16) |
                (static_cast<size_t>(s[pos + 2]) << 8) | s[pos + 3];
            pos += 4;
        }
        if (type == 0 || pos + n > s.size())
            break;
        out.emplace_back(type, std::vector<unsigned char>(s.begin() + pos, s.begin() + pos + n));
        pos += n;
    }
    return out;
}

// A stream with the container's head and the objects given.
inline std::vector<unsigned char> stream_of(const std::vector<std::pair<int, std::vector<unsigned char>>>& objects)
{
    std::vector<unsigned char> s = {'!', '#', 'K', 'Y', 'B', ' ', '\n', 0, 0, 0};
    for (const auto& o : objects) {
        s.push_back(static_cast<unsigned char>(o.first >> 8));
        s.push_back(static_cast<unsigned char>(o.first));
        const size_t n = o.second.size();
        s.push_back(static_cast<unsigned char>(0xC0 | (n >> 24)));
        s.push_back(static_cast<unsigned char>(n >> 16));
        s.push_back(static_cast<unsigned char>(n >> 8));
        s.push_back(static_cast<unsigned char>(n));
        s.insert(s.end(), o.second.begin(), o.second.end());
    }
    s.insert(s.end(), {0, 0, 0});
    return s;
}

inline void write_file(const QString& path, const std::vector<unsigned char>& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

inline std::vector<int> types_of(const std::vector<unsigned char>& s)
{
    std::vector<int> t;
    for (const auto& o : objects_of(s))
        t.push_back(o.first);
    return t;
}


// The payload of the first object of that type; empty when there is none.
inline std::vector<unsigned char> payload_of(const std::vector<unsigned char>& s, int type)
{
    for (const auto& o : objects_of(s))
        if (o.first == type)
            return o.second;
    return {};
}

// s with the payload of every object of that type replaced.
inline std::vector<unsigned char> replaced(const std::vector<unsigned char>& s, int type,
                                          const std::vector<unsigned char>& payload)
{
    auto objects = objects_of(s);
    for (auto& o : objects)
        if (o.first == type)
            o.second = payload;
    return stream_of(objects);
}

// A controller with its canvases, a data folder the retexturer can be made
// from, and a scratch folder.
struct SessionFixture
{
    retexturetest::ExemplarFolder exemplars;
    DataFolder data{exemplars.path()};
    modetest::MainFixture f;
    std::unique_ptr<modetest::CanvasItems> items = f.connect_items();
    QTemporaryDir dir;

    KYBodyMain* main() const { return f.main.get(); }
    KYBodySession* session() const { return f.main->inq_session(); }
    QString path(const char* name) const { return dir.filePath(name); }
    QString url(const char* name) const { return QUrl::fromLocalFile(dir.filePath(name)).toString(); }

    // The document's stream in memory.
    std::vector<unsigned char> stream(bool include_image = true) const
    {
        ZData d;
        KYBodySessionWrite::write_to_memory(session(), include_image, &d);
        return bytes_of(d);
    }

    // A document of two persons on the picture, with data in every project
    // object but the sliders (see build_sliders): faces with points, a skin
    // map, bulges, photometric settings, a brush edit of the retexturer, an
    // adjustment, brush offsets, and a session state pointing at the second
    // person.
    void make_document(const std::string& picture)
    {
        using namespace BodySculpting;
        auto project = std::make_unique<BodyModelProject>(HLXVisionLib::VString(picture.c_str()));
        ASSERT_EQ(project->inq_image_status(), 0u);
        for (double dx : {0.0, 300.0}) {
            auto person = bodytest::standing_model_at(dx, 0.6);
            for (BodyCurve* c : person->inq_curves())
                c->reset_visibility_partition();
            for (unsigned int e = 0; e < person->inq_skeleton()->inq_no_edges(); ++e)
                person->inq_skeleton()->inq_edge(e)->valid = true;
            ASSERT_TRUE(project->add_new_body(person.get()));
        }
        project->initialise_warped_body_models(false);
        const int w = project->inq_image_data()->inq_original_image_width();
        const int h = project->inq_image_data()->inq_original_image_height();
        HLXVisionLib::VImage probability(static_cast<unsigned int>(h), static_cast<unsigned int>(w), 1);
        for (int i = 0; i < w * h; ++i)
            probability.inq_data_ptr()[i] = static_cast<unsigned char>((i / w) % 256);
        SkinMap skin;
        skin.set_skin_probability(probability);
        project->inq_body_model(0)->set_skin_map(&skin);
        project->inq_body_model(0)->set_face_feature_points(HLXVisionLib::VPoint2DVec(
            std::vector<HLXVisionLib::VPoint2D>{HLXVisionLib::VPoint2D(95, 55), HLXVisionLib::VPoint2D(105, 58)}));
        *project->inq_warped_body_model(1)->inq_bulges() = bodytest::two_bulges();
        project->inq_body_model(1)->inq_photometric_parameters()->skin_smooth_weight = 0.25;
        project->inq_body_model(1)->inq_photometric_parameters()->belly_button_choice = 2;
        session()->set_project(std::move(project));
        session()->set_current_body_index(1);
        session()->set_session_value(7);

        ImageManipulator* m = session()->inq_image_manipulator();
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->init_image_retexturer(1, true));
        ImageRetexturer* r = m->inq_image_retexturer();
        r->initialise_brushed_image();
        const ZGeneralPixelMap* brushed = r->inq_p_brushed_image();
        ZGeneralPixelMap patch(24, 16, brushed->inq_pixelformat());
        for (int y = 0; y < patch.inq_height(); ++y)
            for (int b = 0; b < patch.inq_row_bytes(); ++b)
                patch.inq_row(y)[b] = static_cast<unsigned char>((y * 31 + b * 7) % 251);
        r->set_brushed_rect(&patch, ZIntRect(ZIntVector2(40, 50), 24, 16));
        m->inq_image_global_effects()->set_parameter_slider(adjustment_exposure, 0.7);
        ImageWarper* warper = m->inq_image_warper();
        ASSERT_NE(warper, nullptr);
        warper->apply_curve_transformation();
        HLXVisionLib::VPoint2DVec offsets = warper->inq_image_meshes().inq_brush_offsets();
        ASSERT_GT(offsets.inq_no_points(), 10u);
        HLXVisionLib::VPoint2DVec moved;
        for (unsigned int i = 0; i < offsets.inq_no_points(); ++i)
            moved.push_back(HLXVisionLib::VPoint2D(i % 5 == 0 ? 3.0 : 0.0, i % 7 == 0 ? -2.0 : 0.0, true));
        warper->inq_image_meshes().set_brush_offsets(moved, false);
    }

    // The shape section entered for the current person (its slider tree
    // built) and its slider "slim" moved to the value; the section's
    // control, or null when the section could not be entered.
    KYBodySliderControl* build_sliders(double slim)
    {
        main()->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
        main()->new_canvas_image(items->right, HLXVisionLib::VRect());
        auto* shape = qobject_cast<KYBodyModeEditShape*>(main()->inq_right_mode());
        if (!shape || !shape->inq_slider_control()->inq_initialised())
            return nullptr;
        shape->slider_changed(QStringLiteral("slim"), slim);
        return shape->inq_slider_control();
    }
};

// The objects of a project file as a Python reader sees them, one line
// each "type length", then "size <file size> <sum of magic, version and
// objects>"; with check_planes the retexturer's planes of object 0x1701
// (after persons x 27 bytes) are inflated and "planes <w> <h> <a> <b>"
// gives the layer size and the inflated byte counts.
inline std::string walk_with_python(const QString& file, int persons)
{
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty())
        return std::string();
    const char* script = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
persons = int(sys.argv[2])
assert data[:8] == b'!#KYB \n\0', data[:8]
pos = 10
out = []
while True:
    t, = struct.unpack('>H', data[pos:pos + 2]); pos += 2
    b = data[pos]
    if b < 0x80:
        n = b; pos += 1
    elif b < 0xC0:
        n = ((b & 0x3F) << 8) | data[pos + 1]; pos += 2
    else:
        n = ((b & 0x3F) << 24) | (data[pos + 1] << 16) | (data[pos + 2] << 8) | data[pos + 3]; pos += 4
    payload = data[pos:pos + n]; pos += n
    if t == 0:
        break
    out.append('%04x %d' % (t, n))
    if t == 0x1701:
        q = persons * 27
        w, h = struct.unpack('>ii', payload[q:q + 8]); q += 8
        sizes = []
        for _ in range(2):
            c, = struct.unpack('>i', payload[q:q + 4]); q += 4
            sizes.append(len(zlib.decompress(payload[q:q + c]))); q += c
        out.append('planes %d %d %d %d' % (w, h, sizes[0], sizes[1]))
out.append('size %d %d' % (len(data), pos))
print('\n'.join(out))
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script, file, QString::number(persons)});
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out;
}

// HOME in a scratch folder, where the test-mode data locations lie.
struct ScratchHome
{
    kytest::EnvRestorer home{"HOME"};
    kytest::EnvRestorer data{"XDG_DATA_HOME"};
    QTemporaryDir dir;
    ScratchHome()
    {
        home.set(dir.path().toStdString());
        data.set((dir.path() + "/data").toStdString());
    }
};

// No file of this process may grow beyond limit bytes while it lives: a
// write past it fails with EFBIG, as on a full disk (SIGXFSZ ignored).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit rl = {limit, saved.rlim_max};
        ok = setrlimit(RLIMIT_FSIZE, &rl) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok = false;

private:
    struct rlimit saved = {};
    void (*previous)(int) = nullptr;
};

}  // namespace sessiontest
