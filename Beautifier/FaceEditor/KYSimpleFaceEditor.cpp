#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"

#include "Beautifier/FaceEditor/KYSimpleFaceFinder.h"
#include "Beautifier/FaceEditor/ZBaseNode.h"
#include "Beautifier/FaceEditor/ZSliderNode.h"
#include "Beautifier/Makeup/FindPointName.h"
#include "Beautifier/MarkupData.h"
#include "Beautifier/ModelData/ZbDataCache.h"
#include "Beautifier/SkinHairFinderThirdParty.h"
#include "Beautifier/Presets/KYPresetsManager.h"
#include "Beautifier/FaceProject/KYSuperProject.h"
#include "Beautifier/FaceProject/KYSuperProjectReader.h"
#include "Beautifier/FaceProject/KYSuperProjectWriter.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <map>

#include <QDir>

namespace {

// Limits of a stored face, far above any real one.
constexpr int max_faces = 4096;
constexpr int max_mesh_points = 100000;
constexpr int max_sliders = 100000;

void put_double(ZWStream& out, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    out.put(static_cast<unsigned int>(bits >> 32));
    out.put(static_cast<unsigned int>(bits & 0xffffffffu));
}

void put_int(ZWStream& out, int v)
{
    out.put(v);
}

// Reads with every count checked against a limit and the bytes left.
class Reader
{
public:
    explicit Reader(const ZData& data) : in(data) {}
    bool ok = true;

    int get_int()
    {
        int v = 0;
        if (ok && (in.inq_nbytes_left() < 4 || !in.get(&v)))
            ok = false;
        return ok ? v : 0;
    }
    bool get_bool()
    {
        unsigned char v = 0;
        if (ok && (in.inq_nbytes_left() < 1 || !in.get(&v)))
            ok = false;
        return ok && v != 0;
    }
    double get_double()
    {
        const unsigned int hi = static_cast<unsigned int>(get_int()), lo = static_cast<unsigned int>(get_int());
        const std::uint64_t bits = (static_cast<std::uint64_t>(hi) << 32) | lo;
        double v;
        std::memcpy(&v, &bits, 8);
        return ok ? v : 0.0;
    }
    ZVector2 get_point()
    {
        const double x = get_double(), y = get_double();
        return ZVector2(x, y);
    }
    // A count of items of at least item_bytes each, within the limit.
    int get_count(int limit, int item_bytes)
    {
        const int n = get_int();
        if (ok && (n < 0 || n > limit || static_cast<long long>(n) * item_bytes > in.inq_nbytes_left()))
            ok = false;
        return ok ? n : 0;
    }
    bool at_end() const { return in.inq_nbytes_left() == 0; }

private:
    ZRMemory in;
};

// A fresh face project holding the face's slider values.
void give_project(KYSimpleFaceEditor::Face* f)
{
    f->project = std::make_shared<KYProject>();
    f->project->set_is_processed(true);
    for (const auto& [id, value] : f->slider_values)
        if (ZSliderNode* node = f->project->inq_controls()->find_slider_with_id(id))
            node->set_value(value);
}

bool face_is_consistent(const KYSimpleFaceEditor::Face& f)
{
    const int n = static_cast<int>(f.mesh_points.size());
    if (static_cast<int>(f.nonrigid.size()) != n)
        return false;
    for (const std::vector<int>* indices : {&f.inner_mouth, &f.outer_mouth})
        for (int i : *indices)
            if (i < 0 || i >= n)
                return false;
    return true;
}

// The face's record: rectangle, named points, mesh points with their
// flags, mouth indices, values by id and the person's flags.
void put_face(ZWStream& w, const KYSimpleFaceEditor::Face& f)
{
    put_int(w, f.rect.x0);
    put_int(w, f.rect.y0);
    put_int(w, f.rect.x1);
    put_int(w, f.rect.y1);
    w.put(f.rect.inq_is_empty());
    for (const ZVector2& p : f.points) {
        put_double(w, p.x);
        put_double(w, p.y);
    }
    put_int(w, static_cast<int>(f.mesh_points.size()));
    for (size_t i = 0; i < f.mesh_points.size(); ++i) {
        put_double(w, f.mesh_points[i].x);
        put_double(w, f.mesh_points[i].y);
        w.put(static_cast<bool>(f.nonrigid[i]));
    }
    for (const std::vector<int>* indices : {&f.inner_mouth, &f.outer_mouth}) {
        put_int(w, static_cast<int>(indices->size()));
        for (int i : *indices)
            put_int(w, i);
    }
    put_int(w, static_cast<int>(f.slider_values.size()));
    for (const auto& [id, value] : f.slider_values) {
        put_int(w, id);
        put_int(w, value);
    }
    w.put(f.is_female);
    w.put(f.is_child);
    w.put(f.mouth_shut);
}

// Each slider of the face's controls that stands over other sliders
// ("shape" over "jaw" and "forehead") back at the face's own value for it,
// or at its default where the face has none (the face keeps a value for
// every control its controls hold away from the default). The face
// project's reader brings such a slider to the mean of those below it,
// which would render an opened face reshaped, or store it otherwise.
void restore_sliders_over_sliders(KYSimpleFaceEditor::Face* f)
{
    if (!f->project || !f->project->inq_controls())
        return;
    std::function<void(ZBaseNode*)> visit = [&](ZBaseNode* n) {
        if (!n)
            return;
        bool over_sliders = false;
        for (int i = 0; i < n->inq_no_children(); ++i) {
            over_sliders = over_sliders || dynamic_cast<const ZSliderNode*>(n->inq_child(i)) != nullptr;
            visit(n->inq_child(i));
        }
        auto* s = dynamic_cast<ZSliderNode*>(n);
        if (!s || !over_sliders)
            return;
        const auto it = f->slider_values.find(s->inq_id());
        s->set_value(it != f->slider_values.end() ? it->second : s->inq_default_value(), s->inq_timestamp());
    };
    for (int tree = 0; tree < 2; ++tree)
        visit(f->project->inq_controls()->inq_root(tree));
}

// The smallest record put_face writes.
constexpr int min_face_bytes = 4 * 4 + 1 + KYSimpleFaceEditor::no_points * 16 + 4 * 4 + 3;

// Reads put_face's record; r.ok false when it is damaged.
void read_face(Reader& r, KYSimpleFaceEditor::Face* f)
{
    const int x0 = r.get_int(), y0 = r.get_int(), x1 = r.get_int(), y1 = r.get_int();
    const bool empty = r.get_bool();
    if (!empty) {
        f->rect = ZIntRect(ZIntVector2(x0, y0), ZIntVector2(x1, y1));
        // A rectangle stored as set has an area; one without is not a
        // record this editor wrote.
        if (f->rect.inq_is_empty())
            r.ok = false;
    }
    for (ZVector2& p : f->points)
        p = r.get_point();
    const int m = r.get_count(max_mesh_points, 17);
    for (int i = 0; i < m && r.ok; ++i) {
        f->mesh_points.push_back(r.get_point());
        f->nonrigid.push_back(r.get_bool());
    }
    for (std::vector<int>* indices : {&f->inner_mouth, &f->outer_mouth}) {
        const int k = r.get_count(max_mesh_points, 4);
        for (int i = 0; i < k && r.ok; ++i)
            indices->push_back(r.get_int());
    }
    const int s = r.get_count(max_sliders, 8);
    for (int i = 0; i < s && r.ok; ++i) {
        const int id = r.get_int();
        f->slider_values[id] = r.get_int();
    }
    f->is_female = r.get_bool();
    f->is_child = r.get_bool();
    f->mouth_shut = r.get_bool();
    if (r.ok && !face_is_consistent(*f))
        r.ok = false;
}

void put_iris(ZWStream& w, const Iris& iris)
{
    for (const ZVector2& p : {iris.inq_centre(), iris.inq_spare(), iris.inq_axis_a(), iris.inq_axis_b()}) {
        put_double(w, p.x);
        put_double(w, p.y);
    }
    put_double(w, iris.inq_pupil_ratio());
    put_double(w, iris.inq_pupil_ratio2());
    w.put(iris.inq_valid());
}

Iris read_iris(Reader& r)
{
    Iris iris;
    iris.set_centre(r.get_point());
    iris.set_spare(r.get_point());
    const ZVector2 a = r.get_point(), b = r.get_point();
    iris.set_axes(a, b);
    iris.update_iris_determinant();
    iris.set_pupil_ratio(r.get_double());
    iris.set_pupil_ratio2(r.get_double());
    iris.set_valid(r.get_bool());
    return iris;
}

// The faces' projects lent to a document for one write, taken back
// whatever happens (the document would delete them otherwise).
struct LentFaces
{
    KYSuperProject& doc;
    std::vector<KYProject*> lent;
    ~LentFaces()
    {
        for (KYProject* p : lent)
            doc.remove_face(p);
    }
};

// The feature ids' markup points, as the finder places them on the markup.
constexpr featurepointset_t markup_point_set = FEATURE_SET_LIPS | FEATURE_SET_EYES | FEATURE_SET_BROWS | FEATURE_SET_OUTLINE;

}  // namespace

KYSimpleFaceEditor::KYSimpleFaceEditor(beautyculture_t c) : culture(c), session(this) {}

KYSimpleFaceEditor::~KYSimpleFaceEditor() = default;

bool KYSimpleFaceEditor::init(ZUString* error)
{
    if (error)
        *error = ZUString("");
    presets = std::make_shared<KYPresetsManager>();
    presets->init(presets_folders_set ? presets_builtin_folder : KYPresetsManager::s_builtin_folder(),
                  presets_folders_set ? presets_user_folder : KYPresetsManager::s_user_folder(), culture);
    return true;
}

void KYSimpleFaceEditor::set_presets_folders(const ZFileLocation& builtin, const ZFileLocation& user)
{
    presets_folders_set = true;
    presets_builtin_folder = builtin;
    presets_user_folder = user;
}

void KYSimpleFaceEditor::load_image(std::shared_ptr<ZGeneralPixelMap> image)
{
    set_original_image_after_load(std::move(image));
}

void KYSimpleFaceEditor::set_original_image_after_load(std::shared_ptr<ZGeneralPixelMap> image)
{
    original = std::move(image);
    skin_mask.reset();
    for (Face& f : faces)
        f.skin_mask.reset();
    forget_engine_face();
    engine_mask_made_for = nullptr;
}

void KYSimpleFaceEditor::keep_engine_skin_mask()
{
    if (engine_face < 0 || engine_face >= inq_no_faces() || engine_image != original.get() || engine_mask_outdated)
        return;
    const ZGeneralPixelMap* mask = session.inq_beautifier()->inq_mask(Beautifier3::MASK_SKIN);
    faces[size_t(engine_face)].skin_mask = mask ? std::make_shared<ZGeneralPixelMap>(*mask) : nullptr;
}

void KYSimpleFaceEditor::forget_engine_face()
{
    engine_face = -1;
    engine_image = nullptr;
    engine_refused_face = -1;
    engine_warped.clear();
    engine_target.reset();
}

void KYSimpleFaceEditor::take_engine_mesh()
{
    Face* f = current_face();
    if (!f || !inq_engine_holds_current_face())
        return;
    B3ShapeModel& shape = session.inq_beautifier()->inq_shape_model();
    shape.calc_warp_points();
    const ZVector& source = shape.inq_source_warp_points();
    const ZVector& dest = shape.inq_dest_warp_points();
    const int n = source.inq_size() / 2;
    if (n <= B3ShapeModel::no_border_points)
        return;
    const ZShortVectorN& warp_index = shape.inq_point_warp_index();
    // The warp point of a markup point, or -1 where the model keeps none.
    auto warp_point = [&](int markup_index) {
        if (markup_index < 0 || markup_index >= warp_index.inq_size())
            return -1;
        const int w = warp_index[markup_index];
        return w >= 0 && w < n ? w : -1;
    };
    // Both lips' seven warp points, corner to corner, or nothing when one
    // lacks a point.
    auto lips = [&](auto point_of) {
        std::vector<int> out;
        for (int lip = 0; lip < 2; ++lip)
            for (int k = 0; k < 7; ++k) {
                const int w = warp_point(point_of(lip, k));
                if (w < 0)
                    return std::vector<int>();
                out.push_back(w);
            }
        return out;
    };
    f->mesh_points.resize(size_t(n));
    f->nonrigid.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        f->mesh_points[size_t(i)] = ZVector2(source[2 * i], source[2 * i + 1]);
        f->nonrigid[size_t(i)] = i >= B3ShapeModel::no_border_points;
    }
    f->inner_mouth = lips([&](int lip, int k) { return shape.inq_inner_lip(lip, k); });
    f->outer_mouth = lips([&](int lip, int k) { return shape.inq_lip(lip, lip, k); });
    engine_warped.clear();
    if (dest.inq_size() == source.inq_size())
        for (int i = 0; i < n; ++i)
            engine_warped.emplace_back(dest[2 * i], dest[2 * i + 1]);
}

const KYSimpleFaceEditor::Face* KYSimpleFaceEditor::inq_face(int i) const
{
    return i >= 0 && i < inq_no_faces() ? &faces[static_cast<size_t>(i)] : nullptr;
}

KYSimpleFaceEditor::Face* KYSimpleFaceEditor::current_face()
{
    return current >= 0 && current < inq_no_faces() ? &faces[static_cast<size_t>(current)] : nullptr;
}

const KYSimpleFaceEditor::Face* KYSimpleFaceEditor::current_face() const
{
    return inq_face(current);
}

void KYSimpleFaceEditor::select(int i)
{
    current = i >= 0 && i < inq_no_faces() ? i : -1;
    session.refresh();
}

bool KYSimpleFaceEditor::add_face(const Face& face)
{
    if (!face_is_consistent(face) || inq_no_faces() >= max_faces) {
        VWarn("KYSimpleFaceEditor::add_face -- the mesh flags or mouth indices do not fit the mesh points\n");
        return false;
    }
    faces.push_back(face);
    give_project(&faces.back());
    select(inq_no_faces() - 1);
    return true;
}

int KYSimpleFaceEditor::inq_slider_value(int id) const
{
    if (const Face* f = current_face()) {
        const auto it = f->slider_values.find(id);
        if (it != f->slider_values.end())
            return it->second;
    }
    const ZSliderNode* node = session.inq_beauty_sliders()->find_slider_with_id(id);
    return node ? node->inq_default_value() : 0;
}

bool KYSimpleFaceEditor::set_slider_value(int id, int value, unsigned flags)
{
    (void)flags;
    Face* f = current_face();
    if (!f)
        return false;
    if (ZSliderNode* node = session.inq_beauty_sliders()->find_slider_with_id(id)) {
        node->set_value(value);
        value = node->inq_value();
    }
    if (ZSliderNode* own = f->project ? f->project->inq_controls()->find_slider_with_id(id) : nullptr)
        own->set_value(value);
    f->slider_values[id] = value;
    session.update_engine_params();
    return true;
}

void KYSimpleFaceEditor::set_data_folder(const ZFileLocation& folder)
{
    data_folder = folder;
    data_folder_set = true;
}

bool KYSimpleFaceEditor::prepare_engine()
{
    Face* f = current_face();
    if (!f || !f->project || !original || f->project->inq_markup_shape().inq_size() < 2)
        return false;
    if (engine_face == current && engine_image == original.get())
        return true;
    if (engine_refused_face == current)
        return false;
    Beautifier3& engine = *session.inq_beautifier();
    const ZFileLocation folder = data_folder_set ? data_folder : ZDataPath::inq_app_folder_path();
    const QString base = ZStringQt(folder.inq_path());
    try {
        if (!engine_initialised) {
            SkinHairFinderThirdParty::install();
            model_cache = std::make_unique<ZbDataCache>(ZFileLocation(QDir(base).filePath("data"), true));
            engine.init(folder);
            engine.set_model_cache(model_cache.get());
            engine.set_makeup_dir(ZFileLocation(QDir(base).filePath("Makeup"), true), false);
            engine_initialised = true;
        }
        keep_engine_skin_mask();
        // The engine's mask is another face's once a face of this
        // photograph was set up.
        const bool mask_of_another = engine_mask_made_for == original.get();
        engine_face = -1;
        engine_target.reset();
        engine.load_models(f->project->inq_face_info(), nullptr);
        engine.set_image_to_process(original, nullptr);
        engine.reset(true);
        engine.set_markup_shape(f->project->inq_markup_shape(), false);
        engine.set_shape_from_markup();
        engine.set_data_from_server();
        engine.process_client_data();
        // The face's own mask again, when it had one here; otherwise a new
        // one made for it.
        ZGeneralPixelMap* mask = engine.inq_mask(Beautifier3::MASK_SKIN);
        const ZGeneralPixelMap* kept = f->skin_mask.get();
        if (mask && kept && kept->inq_width() == mask->inq_width() && kept->inq_height() == mask->inq_height() &&
            kept->inq_pixelformat() == mask->inq_pixelformat())
            mask->copy(kept);
        else if (mask && mask_of_another)
            engine.reset_mask(true, 1);
        engine.invalidate_masks();
        engine_mask_made_for = original.get();
        engine_mask_outdated = false;
        // Each of the engine's eyes takes the project's iris nearer to it.
        B3ShapeModel& shape = engine.inq_shape_model();
        for (int k = 0; k < 2; ++k) {
            const ZVector2 c = shape.inq_eye_center(k);
            int best = -1;
            double nearest = 0.0;
            for (int e = 0; e < 2; ++e) {
                const Iris& iris = f->project->inq_iris(e);
                if (!iris.inq_usable())
                    continue;
                const double d = std::hypot(iris.inq_centre().x - c.x, iris.inq_centre().y - c.y);
                if (best < 0 || d < nearest)
                    best = e, nearest = d;
            }
            if (best >= 0)
                engine.update_iris(k) = f->project->inq_iris(best);
        }
    } catch (const std::exception& e) {
        VWarn("KYSimpleFaceEditor::render -- the face cannot be retouched: %s\n", e.what());
        engine_refused_face = current;
        return false;
    } catch (const ZException&) {
        VWarn("KYSimpleFaceEditor::render -- the face cannot be retouched: its model data does not read\n");
        engine_refused_face = current;
        return false;
    }
    f->project->set_is_processed(true);
    engine_face = current;
    engine_image = original.get();
    engine_refused_face = -1;
    session.update_engine_params();
    take_engine_mesh();
    return true;
}

std::shared_ptr<ZGeneralPixelMap> KYSimpleFaceEditor::render(ZIntRect& rect, int level, bool effects, bool fast,
                                                             int face)
{
    (void)level;
    if (!original || rect.inq_is_empty())
        return nullptr;
    rect.set_intersection(ZIntRect(ZIntVector2(0, 0), original->inq_width(), original->inq_height()));
    if (rect.inq_is_empty() || rect.inq_width() < 1 || rect.inq_height() < 1)
        return nullptr;
    if (face >= 0 && face < inq_no_faces() && face != current)
        select(face);
    if (!prepare_engine())
        return std::make_shared<ZGeneralPixelMap>(*original, rect);
    Beautifier3& engine = *session.inq_beautifier();
    // The engine fills a map of the rectangle's size (its pixel (0, 0) at
    // the rectangle's corner), writing only what changed since its last
    // render: the map it rendered into last, or the photograph rendered in
    // full.
    if (!engine_target || !(engine_target_rect == rect)) {
        engine_target = std::make_unique<ZGeneralPixelMap>(*original, rect);
        engine_target_rect = rect;
        engine.force_rerender();
    }
    // A render without effects draws the face with the retouch it has: the
    // caller pastes the result over the face, so the shape alone would take
    // the retouch off the picture until an effect changed again (a shape
    // control moved or undone after "smooth skin", or the face drawn again
    // with nothing changed). The engine works out again only what changed.
    (void)effects;
    engine.update_area(engine_target.get(), rect, 0, false, fast ? RENDER_FULL_FAST : RENDER_FULL, true, 1.0);
    take_engine_mesh();
    return std::make_shared<ZGeneralPixelMap>(*engine_target);
}

namespace {

// The project's class after the person's gender or age changed: the gender
// confirmed, the model row of the class at the turn the model had.
void update_class(KYSimpleFaceEditor::Face* f)
{
    if (!f->project)
        return;
    const FaceInfo::orientation_t turn = f->project->inq_face_info().inq_orientation();
    f->project->set_gender(f->is_female ? gender_female : gender_male, true);
    f->project->set_is_child(f->is_child);
    f->project->set_model(KYSimpleFaceFinder::s_model(f->project->inq_gender(), f->is_child, turn));
}

}  // namespace

void KYSimpleFaceEditor::set_is_female(bool on)
{
    if (Face* f = current_face()) {
        f->is_female = on;
        update_class(f);
    }
}

void KYSimpleFaceEditor::set_is_child(bool on)
{
    if (Face* f = current_face()) {
        f->is_child = on;
        update_class(f);
    }
}

bool KYSimpleFaceEditor::inq_mouth_is_shut(bool) const
{
    const Face* f = current_face();
    return f ? f->mouth_shut : true;
}

ZVector2 KYSimpleFaceEditor::inq_point_position(point_t p) const
{
    const Face* f = current_face();
    if (!f || p < 0 || p >= no_points)
        return ZVector2(0, 0);
    return f->points[p];
}

void KYSimpleFaceEditor::set_point_position(point_t p, const ZVector2& position, bool final)
{
    Face* f = current_face();
    if (!f || p < 0 || p >= no_points)
        return;
    const ZVector2 old = f->points[p];
    f->points[p] = position;
    if (prepare_engine()) {
        Beautifier3& engine = *session.inq_beautifier();
        B3ShapeModel& shape = engine.inq_shape_model();
        ZVector markup = shape.inq_markup_shape();
        const std::shared_ptr<MarkupData>& points = shape.inq_markup();
        const double dx = position.x - old.x, dy = position.y - old.y;
        for (int id : KYSimpleFaceFinder::s_named_point_landmarks()[size_t(p)]) {
            const char* name = find_point_name(featureid_t(id), markup_point_set);
            const int i = name && points ? points->get_point_index(ZString(name)) : -1;
            if (i < 0 || 2 * i + 1 >= markup.inq_size())
                continue;
            markup[2 * i] += dx;
            markup[2 * i + 1] += dy;
        }
        engine.set_markup_shape(markup, false);
        // A found or opened face's markup is placed in full (the engine's
        // set-up clears the flags): the shape model keeps every placed
        // point and completes only the others, so the other points stay
        // where they are. With only the moved points marked, a second
        // point moved made the model rebuild the whole face from those two.
        if (points && f->project->inq_markup_set())
            points->set_all_points_set(2);
        for (int id : KYSimpleFaceFinder::s_named_point_landmarks()[size_t(p)])
            if (const char* name = find_point_name(featureid_t(id), markup_point_set))
                if (MarkupPoint* m = points ? points->find_point(ZString(name)) : nullptr)
                    m->set_is_set(1);
        shape.regularise(original->inq_width(), original->inq_height());
        engine.set_shape_from_markup();
        engine.markup_changed(!final);
        f->project->set_markup_shape(shape.inq_markup_shape());
        // Each mesh point's move under the last render's reshaping.
        const std::vector<ZVector2> was_source = f->mesh_points, was_warped = engine_warped;
        take_engine_mesh();
        // The shape model reshapes the new markup only when the engine next
        // renders: until then its destination points are the old markup's
        // reshaped, which paired with the new source points would drag the
        // moved part of the face back to where it was. The warped points
        // are the new mesh moved as the last render moved each point (at
        // unchanged shape controls, the new mesh itself) until that render.
        const bool same_mesh = was_source.size() == f->mesh_points.size() && was_warped.size() == was_source.size();
        engine_warped = f->mesh_points;
        if (same_mesh)
            for (size_t i = 0; i < engine_warped.size(); ++i)
                engine_warped[i] += was_warped[i] - was_source[i];
    }
    // The next set-up on the face makes its mask for the moved markup, as
    // a project opened with it does.
    f->skin_mask.reset();
    if (inq_engine_holds_current_face())
        engine_mask_outdated = true;
    session.markup_changed(final);
    session.refresh();
}

std::vector<ZVector2> KYSimpleFaceEditor::inq_warped_points(bool) const
{
    const Face* f = current_face();
    if (f && inq_engine_holds_current_face() && engine_warped.size() == f->mesh_points.size())
        return engine_warped;
    return inq_original_points();
}

std::vector<ZVector2> KYSimpleFaceEditor::inq_original_points() const
{
    const Face* f = current_face();
    return f ? f->mesh_points : std::vector<ZVector2>();
}

std::vector<int> KYSimpleFaceEditor::inq_inner_mouth_indices() const
{
    const Face* f = current_face();
    return f ? f->inner_mouth : std::vector<int>();
}

std::vector<int> KYSimpleFaceEditor::inq_outer_mouth_indices() const
{
    const Face* f = current_face();
    return f ? f->outer_mouth : std::vector<int>();
}

std::vector<bool> KYSimpleFaceEditor::inq_nonrigid_points() const
{
    const Face* f = current_face();
    return f ? f->nonrigid : std::vector<bool>();
}

std::shared_ptr<ZGeneralPixelMap> KYSimpleFaceEditor::inq_skin_mask()
{
    if (!original || original->inq_width() < 1 || original->inq_height() < 1)
        return nullptr;
    if (prepare_engine()) {
        Beautifier3& engine = *session.inq_beautifier();
        if (ZGeneralPixelMap* mask = engine.inq_mask(Beautifier3::MASK_SKIN)) {
            // The caller may change it: the next render warps it again.
            engine.invalidate_masks();
            // Not owned: the engine keeps it.
            return std::shared_ptr<ZGeneralPixelMap>(std::shared_ptr<ZGeneralPixelMap>(), mask);
        }
    }
    if (!skin_mask || skin_mask->inq_width() != original->inq_width() ||
        skin_mask->inq_height() != original->inq_height()) {
        skin_mask = std::make_shared<ZGeneralPixelMap>(original->inq_width(), original->inq_height(), zpf_y8);
        skin_mask->fill(static_cast<unsigned char>(255));
    }
    return skin_mask;
}

std::vector<std::shared_ptr<KYPreset>> KYSimpleFaceEditor::inq_face_section_presets() const
{
    std::vector<std::shared_ptr<KYPreset>> out;
    const Face* f = current_face();
    if (!presets || !f)
        return out;
    const gender_t gender = f->is_female ? gender_female : gender_male;
    KYPresetsManager::presets_list_t global;
    presets->get_presets_list(KYPreset::section_global, &global);
    for (const auto& p : global)
        if (p && p->inq_type() != KYPreset::type_builtin_deleted && p->inq_show_preset(gender, f->is_child))
            out.push_back(p);
    return out;
}

bool KYSimpleFaceEditor::apply_face_section_preset(const QString& name)
{
    std::shared_ptr<KYPreset> chosen;
    for (const auto& p : inq_face_section_presets())
        if (p->inq_name() == name) {
            chosen = p;
            break;
        }
    if (!chosen) {
        VWarn("KYSimpleFaceEditor::apply_face_section_preset -- \"%s\" is not among the face's presets\n",
              name.toUtf8().constData());
        return false;
    }
    const ControlsSnapshot before = inq_controls_snapshot();
    if (!presets->load_preset(&session, chosen, nullptr)) {
        // The face editor puts the face back itself; the session too.
        restore_controls(before);
        VWarn("KYSimpleFaceEditor::apply_face_section_preset -- the preset \"%s\" could not be applied\n",
              name.toUtf8().constData());
        return false;
    }
    return true;
}

KYSimpleFaceEditor::ControlsSnapshot KYSimpleFaceEditor::inq_controls_snapshot() const
{
    ControlsSnapshot s;
    const Face* f = current_face();
    if (!f || !f->project)
        return s;
    s.slider_values = f->slider_values;
    s.controls = std::make_shared<BeautySliders>();
    s.controls->init();
    s.controls->assign_values(*f->project->inq_controls());
    s.mask_height_extension = f->project->inq_mask_height_extension();
    s.skin_mask_user_touched = f->project->inq_skin_mask_user_touched();
    return s;
}

bool KYSimpleFaceEditor::restore_controls(const ControlsSnapshot& snapshot)
{
    Face* f = current_face();
    if (!f || !f->project || !snapshot.controls)
        return false;
    f->slider_values = snapshot.slider_values;
    f->project->inq_controls()->assign_values(*snapshot.controls);
    f->project->set_mask_height_extension(snapshot.mask_height_extension);
    f->project->set_skin_mask_user_touched(snapshot.skin_mask_user_touched);
    session.refresh();
    return true;
}

void KYSimpleFaceEditor::store(ZData* out) const
{
    if (!out)
        return;
    KYSuperProject doc;
    doc.set_current_face_index(current);
    LentFaces lend{doc, {}};
    for (const Face& f : faces) {
        auto block = std::make_shared<ZData>();
        {
            ZWMemory w(block.get());
            put_int(w, settings_version);
            put_int(w, static_cast<int>(culture));
            w.put(session.inq_fix_glasses());
            put_face(w, f);
            const ZVector& shape = f.project->inq_markup_shape();
            put_int(w, shape.inq_size());
            for (int i = 0; i < shape.inq_size(); ++i)
                put_double(w, shape[i]);
            put_iris(w, f.project->inq_iris(0));
            put_iris(w, f.project->inq_iris(1));
        }
        f.project->set_settings(settings_name, block);
        doc.add_face(f.project.get());
        lend.lent.push_back(f.project.get());
    }
    KYSuperProjectWriter::s_write_without_images(&doc, out);
}

bool KYSimpleFaceEditor::load(const ZData& data)
{
    const ZData magic = KYSuperProjectWriter::s_magic();
    if (data.inq_nbytes() >= magic.inq_nbytes() &&
        std::memcmp(data.inq_data(), magic.inq_data(), size_t(magic.inq_nbytes())) == 0)
        return load_project(data);
    return load_old_block(data);
}

bool KYSimpleFaceEditor::load_project(const ZData& data)
{
    KYSuperProject doc;
    const int rc = KYSuperProjectReader::s_read_without_images(data, &doc);
    if (rc != 0) {
        VWarn("KYSimpleFaceEditor::load -- the face project does not read (%d); nothing loaded\n", rc);
        return false;
    }
    const int n = doc.inq_no_faces();
    std::vector<Face> stored(static_cast<size_t>(n));
    int stored_culture = static_cast<int>(culture);
    bool stored_glasses = session.inq_fix_glasses();
    std::vector<ZVector> shapes(static_cast<size_t>(n));
    std::vector<std::array<Iris, 2>> irides(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const std::shared_ptr<ZData> block = doc.inq_face(k)->get_settings(settings_name);
        if (!block) {
            VWarn("KYSimpleFaceEditor::load -- face %d holds no face editor settings; nothing loaded\n", k);
            return false;
        }
        Reader r(*block);
        const int version = r.get_int();
        const int face_culture = r.get_int();
        const bool face_glasses = r.get_bool();
        read_face(r, &stored[size_t(k)]);
        const int m = r.get_count(2 * max_mesh_points, 8);
        ZVector& shape = shapes[size_t(k)];
        shape.set_size(m, true);
        for (int i = 0; i < m && r.ok; ++i)
            shape[i] = r.get_double();
        for (Iris& iris : irides[size_t(k)])
            iris = read_iris(r);
        if (!r.ok || !r.at_end() || version != settings_version || face_culture < 0 || face_culture > 2) {
            VWarn("KYSimpleFaceEditor::load -- the face editor settings of face %d are damaged; nothing loaded\n", k);
            return false;
        }
        if (k == 0) {
            stored_culture = face_culture;
            stored_glasses = face_glasses;
        }
    }
    // The faces' projects leave the document for the faces.
    std::vector<KYProject*> projects;
    for (int k = 0; k < n; ++k)
        projects.push_back(doc.inq_face(k));
    for (int k = 0; k < n; ++k) {
        doc.remove_face(projects[size_t(k)]);
        Face& f = stored[size_t(k)];
        f.project.reset(projects[size_t(k)]);
        f.project->set_markup_shape(shapes[size_t(k)]);
        f.project->set_irides(irides[size_t(k)].data());
        // The sliders shown follow: the reader hid those of an unprocessed
        // face (the teeth), and only shown sliders are stored, so a face
        // stored unprocessed would lose their values at the next store.
        f.project->set_is_processed(true);
        f.project->update_sliders_shown();
        restore_sliders_over_sliders(&f);
    }
    culture = static_cast<beautyculture_t>(stored_culture);
    forget_engine_face();
    faces = std::move(stored);
    session.set_fix_glasses(stored_glasses);
    select(doc.inq_current_face_index());
    return true;
}

bool KYSimpleFaceEditor::load_old_block(const ZData& data)
{
    Reader r(data);
    const unsigned int magic = static_cast<unsigned int>(r.get_int());
    const int version = r.get_int();
    if (!r.ok || magic != store_magic || version != store_version) {
        VWarn("KYSimpleFaceEditor::load -- neither a face project nor a face editor block of version %d\n",
              store_version);
        return false;
    }
    const int stored_culture = r.get_int();
    const int stored_current = r.get_int();
    const bool stored_glasses = r.get_bool();
    const int n = r.get_count(max_faces, min_face_bytes);
    std::vector<Face> stored(static_cast<size_t>(n));
    for (Face& f : stored) {
        if (!r.ok)
            break;
        read_face(r, &f);
    }
    if (!r.ok || !r.at_end() || stored_culture < 0 || stored_culture > 2 || stored_current < -1 ||
        stored_current >= n) {
        VWarn("KYSimpleFaceEditor::load -- the face editor block is damaged; nothing loaded\n");
        return false;
    }
    culture = static_cast<beautyculture_t>(stored_culture);
    for (Face& f : stored)
        give_project(&f);
    forget_engine_face();
    faces = std::move(stored);
    session.set_fix_glasses(stored_glasses);
    select(stored_current);
    return true;
}
