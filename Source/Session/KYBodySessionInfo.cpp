#include "Source/Session/KYBodySessionInfo.h"

#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VTimer.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Features/VColorModelSparseHist.h"
#include "HLXVisionLib/Features/VRegionDescriptorHOG.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VMipMap.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Image/VImageRunLengthCompressor.h"
#include "HLXVisionLib/Processing/VLaplacianFilter.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySystemInfo.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Session/KYBodySessionInfoSender.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Core/ZWStream.h"

#include <QDate>
#include <QRandomGenerator>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

namespace {

int index_in(VStringVector* table, const VString& name)
{
    const int found = table->inq_index(name);
    if (found >= 0)
        return found;
    table->push_back(name);
    return static_cast<int>(table->inq_no_strings()) - 1;
}

}  // namespace

KYBodySessionInfo::KYBodySessionInfo(KYBodyMain* main)
    : main(main), sender(std::make_unique<KYBodySessionInfoSender>(main))
{
}

KYBodySessionInfo::~KYBodySessionInfo() = default;

void KYBodySessionInfo::reset()
{
    command_names = VStringVector();
    param_names = VStringVector();
    commands.clear();
}

int KYBodySessionInfo::inq_command_index(const VString& name)
{
    return index_in(&command_names, name);
}

int KYBodySessionInfo::inq_param_index(const VString& name)
{
    return index_in(&param_names, name);
}

void KYBodySessionInfo::add_pairs(const VString& command, std::initializer_list<Pair> pairs)
{
    KYBodySessionInfoCommand record;
    record.command_index = inq_command_index(command);
    for (const Pair& pair : pairs)
    {
        record.parameter_indices.push_back(inq_param_index(*pair.name));
        record.values.push_back(pair.value);
    }
    add_or_merge_command(std::move(record));
}

void KYBodySessionInfo::add_command(const VString& command, const VString& p1, double v1)
{
    add_pairs(command, {{&p1, v1}});
}

void KYBodySessionInfo::add_command(const VString& command, const VString& p1, double v1, const VString& p2,
                                    double v2)
{
    add_pairs(command, {{&p1, v1}, {&p2, v2}});
}

void KYBodySessionInfo::add_command(const VString& command, const VString& p1, double v1, const VString& p2,
                                    double v2, const VString& p3, double v3)
{
    add_pairs(command, {{&p1, v1}, {&p2, v2}, {&p3, v3}});
}

void KYBodySessionInfo::add_command(const VString& command, const VString& p1, double v1, const VString& p2,
                                    double v2, const VString& p3, double v3, const VString& p4, double v4)
{
    add_pairs(command, {{&p1, v1}, {&p2, v2}, {&p3, v3}, {&p4, v4}});
}

void KYBodySessionInfo::add_command(const VString& command, const VString& p1, double v1, const VString& p2,
                                    double v2, const VString& p3, double v3, const VString& p4, double v4,
                                    const VString& p5, double v5)
{
    add_pairs(command, {{&p1, v1}, {&p2, v2}, {&p3, v3}, {&p4, v4}, {&p5, v5}});
}

void KYBodySessionInfo::add_command(const VString& command, const VString& p1, double v1, const VString& p2,
                                    double v2, const VString& p3, double v3, const VString& p4, double v4,
                                    const VString& p5, double v5, const VString& p6, double v6)
{
    add_pairs(command, {{&p1, v1}, {&p2, v2}, {&p3, v3}, {&p4, v4}, {&p5, v5}, {&p6, v6}});
}

void KYBodySessionInfo::add_command(const VString& command, VStringVector parameters, std::vector<double> values)
{
    const size_t names = parameters.inq_no_strings();
    if (values.size() < names)
        VWarn(VString("KYBodySessionInfo::add_command -- fewer values than parameters for ") + command +
              ", only the pairs both lists have are recorded\n");
    const size_t n = std::min(names, values.size());
    KYBodySessionInfoCommand record;
    record.command_index = inq_command_index(command);
    for (size_t i = 0; i < n; ++i)
    {
        record.parameter_indices.push_back(inq_param_index(parameters[static_cast<unsigned int>(i)]));
        record.values.push_back(values[i]);
    }
    add_or_merge_command(std::move(record));
}

void KYBodySessionInfo::add_or_merge_command(KYBodySessionInfoCommand command)
{
    if (!commands.empty() && commands.back().command_index == command.command_index)
    {
        command.repeat_count += commands.back().repeat_count;
        commands.back() = std::move(command);
        return;
    }
    commands.push_back(std::move(command));
}

double KYBodySessionInfo::get_param(KYBodySessionInfoCommand command, VString name) const
{
    const int wanted = param_names.inq_index(name);
    if (wanted < 0)
        return -1.0;
    const size_t n = std::min(command.parameter_indices.size(), command.values.size());
    for (size_t i = 0; i < n; ++i)
        if (command.parameter_indices[i] == wanted)
            return command.values[i];
    return -1.0;
}

void KYBodySessionInfo::write_command_data(ZWStream& stream) const
{
    // The string-vector writer does not change the list; it is not const.
    VStringVector commands_table = command_names;
    VStringVector params_table = param_names;
    commands_table.write_to_stream(stream);
    params_table.write_to_stream(stream);
    stream.put(static_cast<int>(commands.size()));
    for (const KYBodySessionInfoCommand& command : commands)
        command.write_to_stream(stream);
}

bool KYBodySessionInfo::read_command_data(ZRStream& stream)
{
    VStringVector read_command_names;
    VStringVector read_param_names;
    if (!read_command_names.read_from_stream(stream) || !read_param_names.read_from_stream(stream) ||
        !stream.is_good())
    {
        VWarn("KYBodySessionInfo::read_command_data -- the name tables cannot be read\n");
        return false;
    }
    int count = 0;
    if (!stream.get(&count))
    {
        VWarn("KYBodySessionInfo::read_command_data -- the record count cannot be read\n");
        return false;
    }
    // A record takes at least 12 bytes: its index, its value count and its
    // repeat count.
    const long long known = stream.inq_known_nbytes_left();
    if (count < 0 || count > s_max_stream_commands || (known >= 0 && 12LL * count > known))
    {
        VWarn("KYBodySessionInfo::read_command_data -- invalid record count %d\n", count);
        return false;
    }
    const int no_commands = static_cast<int>(read_command_names.inq_no_strings());
    const int no_params = static_cast<int>(read_param_names.inq_no_strings());
    std::vector<KYBodySessionInfoCommand> read_commands(static_cast<size_t>(count));
    for (KYBodySessionInfoCommand& command : read_commands)
    {
        if (!command.read_from_stream(stream))
            return false;
        bool valid = command.command_index >= 0 && command.command_index < no_commands;
        for (int index : command.parameter_indices)
            valid = valid && index >= 0 && index < no_params;
        if (!valid)
        {
            VWarn("KYBodySessionInfo::read_command_data -- a record names an entry beyond the tables\n");
            return false;
        }
    }
    command_names = read_command_names;
    param_names = read_param_names;
    commands = std::move(read_commands);
    return true;
}

// --- The usage packet ------------------------------------------------------------------

namespace {

BodySculpting::BodyModelProject* open_project(KYBodyMain* main)
{
    KYBodySession* session = main ? main->inq_session() : nullptr;
    return session ? session->inq_project() : nullptr;
}

}  // namespace

ZData KYBodySessionInfo::inq_magic() const
{
    static const unsigned char magic[8] = {'!', '#', 'K', 'Y', 'B', 'S', '\n', 0};
    return ZData(magic, 8);
}

void KYBodySessionInfo::write_objects()
{
    // Restricted whatever the write type says: the photograph is not sent.
    const bool edit_stage = (write_type & KYBodySessionInfoWriteAllMarkup) == 0;
    BodySculpting::BodyModelProject* project = open_project(main);

    add_user_info();
    add_image_info();
    if (project && project->inq_body_models())
    {
        project->inq_body_models()->write_to_stream(begin_object(object_original_body_models));
        end_object(false, false);
    }
    add_face_info();
    if (edit_stage)
        write_edit_objects(project);
    // Restricted packets carry each kind of patch only by its own draw,
    // drawn in the order of the objects.
    if (HLXVisionLib::VRandUniform() > 0.5)
        add_skeleton_est_data();
    if (HLXVisionLib::VRandUniform() > 0.5)
        add_curve_est_data();
    if (HLXVisionLib::VRandUniform() > 0.5)
        add_occlusion_est_data();
}

void KYBodySessionInfo::write_edit_objects(BodySculpting::BodyModelProject* project)
{
    if (project && project->inq_warped_body_models())
    {
        project->inq_warped_body_models()->write_to_stream(begin_object(object_warped_body_models));
        end_object(false, false);
    }
    add_shape_offset_info();
    add_skin_map();
    add_skin_est_data();
    add_bulges_data();
    add_command_data();
}

void KYBodySessionInfo::add_skeleton_est_data()
{
    BodySculpting::BodyModelProject* project = open_project(main);
    ZMipMap* photo8 = project && project->inq_image_data() ? project->inq_image_data()->inq_p_8bit_mipmap() : nullptr;
    if (!photo8)
        return;
    ZWMemory& out = begin_object(object_skeleton_patches);
    for (unsigned int i = 0; i < project->inq_no_body_models(); ++i)
    {
        const BodySculpting::Skeleton* skeleton = project->inq_body_model(i)->inq_skeleton();
        const double s = skeleton->inq_face_rect().width;
        const unsigned int joints = skeleton->inq_no_vertices();
        const unsigned int bones = skeleton->inq_no_edges();
        // The forehead, the chin and the face bone are left out.
        if (!(s > 0.0) || !std::isfinite(s) || joints < 2 || bones < 1)
        {
            VWarn("KYBodySessionInfo::add_skeleton_est_data -- a person without a face box or skeleton gets no "
                  "patches\n");
            out.put(0u);
            continue;
        }
        out.put(joints + bones - 3);
        for (unsigned int j = 2; j < joints; ++j)
            write_patch_set(out, photo8, HLXVisionLib::VRect(skeleton->inq_vertex_position(static_cast<int>(j)), s, s, 0.0));
        for (unsigned int e = 1; e < bones; ++e)
        {
            const BodySculpting::SkeletonEdge* bone = skeleton->inq_edge(e);
            const HLXVisionLib::VPoint2D a = bone->inq_vertex1_position();
            const HLXVisionLib::VPoint2D b = bone->inq_vertex2_position();
            write_patch_set(out, photo8, HLXVisionLib::VRect(HLXVisionLib::VPoint2D((a.x + b.x) / 2, (a.y + b.y) / 2), s, s, 0.0));
        }
    }
    end_object(false, false);
}

void KYBodySessionInfo::write_patch_set(ZWStream& stream, ZMipMap* map, const HLXVisionLib::VRect& rect, bool flip)
{
    rect.write_to_stream(stream);
    HLXVisionLib::VMipMap pyramid(map);
    const HLXVisionLib::VImage patch = pyramid.inq_cut_out_rect(rect, 64);
    write_patch_features(stream, flip ? patch.inq_flip_y() : patch);
}

void KYBodySessionInfo::write_patch_features(ZWStream& stream, const HLXVisionLib::VImage& patch)
{
    if (patch.inq_is_empty())
    {
        HLXVisionLib::VArray().write_to_stream(stream);
        write_laplacian_patch_to_stream(stream, patch);
        return;
    }
    HLXVisionLib::VRegionDescriptorHOG descriptor(8);
    descriptor.set_height_width(static_cast<int>(patch.inq_no_rows()), static_cast<int>(patch.inq_no_cols()), true);
    descriptor.compute(HLXVisionLib::VArray(patch)).write_to_stream(stream);
    write_laplacian_patch_to_stream(stream, patch.inq_resize(patch.inq_no_cols() / 2.0, patch.inq_no_rows() / 2.0));
}

HLXVisionLib::VRect KYBodySessionInfo::inq_overlap_rect(const HLXVisionLib::VPoint2D& joint,
                                                        const HLXVisionLib::VPoint2D& end, double s,
                                                        const HLXVisionLib::VPoint2D& p)
{
    using HLXVisionLib::VPoint2D;
    const double dx = end.x - joint.x, dy = end.y - joint.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0) || !std::isfinite(length))
        return HLXVisionLib::VRect();
    const VPoint2D u(dx / length, dy / length);
    // The left normal in the image's y-down frame.
    const VPoint2D m(u.y, -u.x);
    HLXVisionLib::VRect rect;
    rect.set_from_corners_tl_tr_bl(VPoint2D(joint.x + m.x, joint.y + m.y),
                                   VPoint2D(joint.x + u.x + m.x, joint.y + u.y + m.y), joint);
    rect.set_width(s);
    rect.set_height(s);
    return rect.inq_translate(VPoint2D(p.x - rect.center.x, p.y - rect.center.y));
}

void KYBodySessionInfo::add_curve_est_data()
{
    BodySculpting::BodyModelProject* project = open_project(main);
    ZMipMap* photo8 = project && project->inq_image_data() ? project->inq_image_data()->inq_p_8bit_mipmap() : nullptr;
    if (!photo8)
        return;
    HLXVisionLib::VMipMap pyramid(photo8);
    bool warned = false;
    ZWMemory& out = begin_object(object_curve_patches);
    for (unsigned int i = 0; i < project->inq_no_body_models(); ++i)
        for (BodySculpting::BodyCurve* curve : project->inq_body_model(i)->inq_curves())
        {
            const int n = curve->inq_no_splines();
            const double last = n + 1.5;
            const HLXVisionLib::VQuad quad(curve->inq_image_coords(HLXVisionLib::VPoint2D(-0.5, 2.0)),
                                           curve->inq_image_coords(HLXVisionLib::VPoint2D(last, 2.0)),
                                           curve->inq_image_coords(HLXVisionLib::VPoint2D(last, 0.0)),
                                           curve->inq_image_coords(HLXVisionLib::VPoint2D(-0.5, 0.0)));
            quad.write_to_stream(out);
            // A curve without a frame (no bone, no segments) maps everything
            // onto one point: its patch is left empty.
            HLXVisionLib::VImage patch;
            const double extent = std::min(quad.inq_rightmost() - quad.inq_leftmost(),
                                           quad.inq_bottommost() - quad.inq_topmost());
            if (n >= 1 && curve->inq_bone() != nullptr && extent > 0.0 && std::isfinite(extent))
                patch = pyramid.inq_cut_out_quad(quad, 8 * n + 8, 64);
            else if (!warned)
            {
                VWarn("KYBodySessionInfo::add_curve_est_data -- a curve without a frame gets an empty patch\n");
                warned = true;
            }
            write_patch_features(out, patch);
        }
    end_object(false, false);
}

void KYBodySessionInfo::add_occlusion_est_data()
{
    BodySculpting::BodyModelProject* project = open_project(main);
    ZMipMap* photo8 = project && project->inq_image_data() ? project->inq_image_data()->inq_p_8bit_mipmap() : nullptr;
    if (!photo8)
        return;
    struct Record
    {
        int first, second;
        HLXVisionLib::VPoint2D p;
    };
    ZWMemory& out = begin_object(object_overlap_patches);
    for (unsigned int i = 0; i < project->inq_no_body_models(); ++i)
    {
        const BodySculpting::BodyModel* person = project->inq_body_model(i);
        const std::vector<BodySculpting::BodyCurve*> curves = person->inq_curves();
        std::vector<Record> records;
        for (size_t a = 0; a < curves.size(); ++a)
            for (size_t b = a + 1; b < curves.size(); ++b)
            {
                if (curves[a]->inq_bone() == nullptr || curves[b]->inq_bone() == nullptr ||
                    curves[a]->inq_bone() == curves[b]->inq_bone())
                    continue;
                const HLXVisionLib::VPoint2DVec crossings = curves[a]->spline.inq_intersections(curves[b]->spline);
                std::vector<HLXVisionLib::VPoint2D> kept;
                for (unsigned int k = 0; k < crossings.inq_no_points(); ++k)
                {
                    // The subdivision finds a crossing to within 0.1 and can
                    // find one beside a segment joint twice: points closer
                    // than twice that are one crossing.
                    const HLXVisionLib::VPoint2D q = crossings[k];
                    if (std::any_of(kept.begin(), kept.end(), [&](const HLXVisionLib::VPoint2D& o) {
                            return std::hypot(o.x - q.x, o.y - q.y) < 0.2;
                        }))
                        continue;
                    kept.push_back(q);
                    records.push_back({static_cast<int>(a), static_cast<int>(b), q});
                    records.push_back({static_cast<int>(b), static_cast<int>(a), q});
                }
            }
        const double s = std::trunc(person->inq_skeleton()->inq_face_rect().width);
        out.put(static_cast<int>(records.size()));
        for (const Record& r : records)
        {
            out.put(r.first);
            out.put(r.second);
            const BodySculpting::BodyCurve* curve = curves[static_cast<size_t>(r.first)];
            const BodySculpting::SkeletonEdge* bone = curve->inq_bone();
            const HLXVisionLib::VRect rect =
                inq_overlap_rect(bone->inq_vertex1_position(), bone->inq_vertex2_position(), s, r.p);
            write_patch_set(out, photo8, rect, !curve->params.left_of_bone);
        }
    }
    end_object(false, false);
}

ZData KYBodySessionInfo::write_packet()
{
    ZData packet;
    ZWMemory out(&packet);
    write_stream(&out);
    return packet;
}

void KYBodySessionInfo::add_user_info()
{
    QSettings settings;
    const QString system = main ? main->inq_system_info().inq_system_info() : QString();
    const int runs = settings.value("no_times_run", 0).toInt();
    bool known = false;
    int user = settings.value("random_user_id").toInt(&known);
    if (!settings.contains("random_user_id") || !known || user < 0)
    {
        // Drawn from the system's generator, which is not seeded by the
        // program: the vision generator is reproducible on purpose.
        user = static_cast<int>(QRandomGenerator::system()->bounded(2147483647u));
        settings.setValue("random_user_id", user);
    }
    ZWMemory& out = begin_object(object_user_info);
    out.put(ZString(inq_anonymous_system_info(system).toUtf8().constData()));
    out.put(runs);
    out.put(user);
    end_object(false, false);
}

void KYBodySessionInfo::add_image_info()
{
    BodySculpting::BodyModelProject* project = open_project(main);
    const BodySculpting::ImageData* data = project ? project->inq_image_data() : nullptr;
    const ZGeneralPixelMap* image = data ? data->inq_p_original_image_z() : nullptr;
    ZWMemory& out = begin_object(object_image_info);
    out.put(image ? image->inq_width() : 0);
    out.put(image ? image->inq_height() : 0);
    out.put(image ? ZGeneralPixelMap::inq_bytes_per_pixel(image->inq_pixelformat()) : 0);
    end_object(false, false);
}

void KYBodySessionInfo::add_face_info()
{
    BodySculpting::BodyModelProject* project = open_project(main);
    if (!project)
        return;
    ZWMemory& out = begin_object(object_face_info);
    for (bool warped : {false, true})
    {
        const unsigned int n = warped ? project->inq_no_warped_body_models() : project->inq_no_body_models();
        for (unsigned int i = 0; i < n; ++i)
        {
            BodySculpting::BodyModel* model =
                warped ? project->inq_warped_body_model(i) : project->inq_body_model(i);
            if (model && model->inq_face())
                model->inq_face()->write_to_stream(out);
        }
    }
    end_object(false, false);
}

void KYBodySessionInfo::add_shape_offset_info()
{
    KYBodySession* session = main ? main->inq_session() : nullptr;
    BodySculpting::ImageManipulator* manipulator = session ? session->inq_image_manipulator() : nullptr;
    BodySculpting::ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    if (!warper)
        return;
    const BodySculpting::ImageMeshes& meshes = warper->inq_image_meshes();
    ZWMemory& out = begin_object(object_shape_offsets);
    meshes.inq_mesh_points_before().write_to_stream(out);
    meshes.inq_mesh_points_final().write_to_stream(out);
    meshes.inq_brush_offsets().write_to_stream(out);
    end_object(false, false);
}

void KYBodySessionInfo::add_skin_map()
{
    BodySculpting::BodyModelProject* project = open_project(main);
    if (!project)
        return;
    ZWMemory& out = begin_object(object_skin_map);
    for (unsigned int i = 0; i < project->inq_no_body_models(); ++i)
    {
        BodySculpting::SkinMap* skin = project->inq_body_model(i)->inq_skin_map();
        ZMipMap* probability = skin ? skin->inq_p_skin_probability_mip_map() : nullptr;
        ZMipMap* brushed = skin ? skin->inq_p_skin_brushed_mip_map() : nullptr;
        const ZGeneralPixelMap* full = probability ? probability->inq_pixmap(0) : nullptr;
        const int level = full ? inq_skin_map_level(full->inq_width(), full->inq_height()) : 0;
        write_run_length_compressed_to_stream(out, probability, level);
        write_run_length_compressed_to_stream(out, brushed, level);
        out.put(skin ? skin->threshold : 0);
    }
    end_object(false, false);
}

void KYBodySessionInfo::add_skin_est_data()
{
    BodySculpting::BodyModelProject* project = open_project(main);
    const ZGeneralPixelMap* photo8 =
        project && project->inq_image_data() ? project->inq_image_data()->inq_p_8bits_image() : nullptr;
    if (!photo8 || project->inq_no_body_models() == 0)
        return;
    const HLXVisionLib::VImage photo(*photo8);
    ZWMemory& out = begin_object(object_skin_estimation);
    for (unsigned int i = 0; i < project->inq_no_body_models(); ++i)
    {
        BodySculpting::SkinMap* skin = project->inq_body_model(i)->inq_skin_map();
        ZMipMap* probability_map = skin ? skin->inq_p_skin_probability_mip_map() : nullptr;
        ZMipMap* brushed_map = skin ? skin->inq_p_skin_brushed_mip_map() : nullptr;
        const ZGeneralPixelMap* probability = probability_map ? probability_map->inq_pixmap(0) : nullptr;
        const ZGeneralPixelMap* brushed = brushed_map ? brushed_map->inq_pixmap(0) : nullptr;
        const HLXVisionLib::VImage p = probability ? HLXVisionLib::VImage(*probability) : HLXVisionLib::VImage();
        const HLXVisionLib::VImage b = brushed ? HLXVisionLib::VImage(*brushed) : HLXVisionLib::VImage();
        // Likely skin; brushed skin added or smoothed; brushed skin removed.
        HLXVisionLib::VArray likely(p.inq_no_rows(), p.inq_no_cols());
        HLXVisionLib::VArray added(b.inq_no_rows(), b.inq_no_cols());
        HLXVisionLib::VArray removed(b.inq_no_rows(), b.inq_no_cols());
        for (unsigned int k = 0; k < likely.inq_no_elements(); ++k)
            likely.inq_data_ptr()[k] = p.inq_data_ptr()[k] > 200 ? 1.0 : 0.0;
        for (unsigned int k = 0; k < added.inq_no_elements(); ++k)
        {
            added.inq_data_ptr()[k] = b.inq_data_ptr()[k] > 64 ? 1.0 : 0.0;
            removed.inq_data_ptr()[k] = b.inq_data_ptr()[k] < 64 ? 1.0 : 0.0;
        }
        write_histogram_to_stream(out, photo, likely);
        write_histogram_to_stream(out, photo, added);
        write_histogram_to_stream(out, photo, removed);
    }
    end_object(false, false);
}

void KYBodySessionInfo::write_histogram_to_stream(ZWStream& stream, const HLXVisionLib::VImage& image,
                                                  const HLXVisionLib::VArray& mask)
{
    HLXVisionLib::VColorModelSparseHist histogram(5);
    histogram.train(image, mask);
    histogram.write_to_stream_8bit(stream);
}

void KYBodySessionInfo::add_bulges_data()
{
    BodySculpting::BodyModelProject* project = open_project(main);
    if (!project)
        return;
    ZWMemory& out = begin_object(object_bulges);
    for (unsigned int i = 0; i < project->inq_no_warped_body_models(); ++i)
        project->inq_warped_body_model(i)->inq_bulges()->write_to_stream(out);
    end_object(false, false);
}

void KYBodySessionInfo::add_command_data()
{
    write_command_data(begin_object(object_command_data));
    end_object(false, false);
}

QString KYBodySessionInfo::inq_anonymous_system_info(const QString& text)
{
    static const QString name_marker = QStringLiteral("Computer Name:");
    static const QString processor_marker = QStringLiteral("Processor:");
    const int name = text.indexOf(name_marker);
    const int processor = text.indexOf(processor_marker);
    if (name < 0 || processor < 0 || processor < name + name_marker.size())
        return text;
    return text.left(name + name_marker.size()) + text.mid(processor);
}

int KYBodySessionInfo::inq_skin_map_level(int width, int height)
{
    long long size = std::max(width, height);
    int level = 0;
    while (size > 511)
    {
        size /= 2;
        ++level;
    }
    return level;
}

void KYBodySessionInfo::write_laplacian_patch_to_stream(ZWStream& stream, const HLXVisionLib::VImage& patch)
{
    using HLXVisionLib::VArray;
    VArray values(patch);
    const unsigned int plane = values.inq_no_rows() * values.inq_no_cols();
    for (unsigned int l = 0; l < values.inq_no_layers(); ++l)
    {
        double* layer = values.inq_data_ptr() + l * plane;
        double sum = 0.0;
        for (unsigned int i = 0; i < plane; ++i)
            sum += layer[i];
        const double mean = plane ? sum / plane : 0.0;
        for (unsigned int i = 0; i < plane; ++i)
            layer[i] -= mean;
    }
    VArray laplacian = values.inq_is_empty() ? VArray() : HLXVisionLib::VLaplacianFilter::apply(values);
    if (laplacian.inq_no_non_zeros() == 0)
    {
        VPrint("Empty array\n");
        laplacian = VArray();
    }
    stream.put(laplacian.inq_no_rows());
    stream.put(laplacian.inq_no_cols());
    stream.put(laplacian.inq_no_layers());
    const double* data = laplacian.inq_data_ptr();
    for (unsigned int i = 0; i < laplacian.inq_no_elements(); ++i)
    {
        // Truncated towards zero, then kept within the 16-bit range.
        const double v = std::trunc(data[i]);
        const double clamped = std::min(32767.0, std::max(-32768.0, std::isfinite(v) ? v : 0.0));
        stream.put(static_cast<short>(clamped));
    }
}

void KYBodySessionInfo::write_run_length_compressed_to_stream(ZWStream& stream, ZMipMap* map, int level)
{
    const ZGeneralPixelMap* pixels = map ? map->inq_pixmap(level) : nullptr;
    if (!pixels)
    {
        stream.put(0);
        stream.put(0);
        HLXVisionLib::VImage().write_to_stream(stream);
        return;
    }
    stream.put(pixels->inq_width());
    stream.put(pixels->inq_height());
    HLXVisionLib::VImageRunLengthCompressor::compress(HLXVisionLib::VImage(*pixels)).write_to_stream(stream);
}

QByteArray KYBodySessionInfo::frame_packet(const ZData& packet)
{
    const int n = packet.inq_nbytes();
    ZData compressed(ZLibCompress::inq_safe_compressed_buffer_size(n));
    if (n <= 0 || !ZLibCompress::compress(packet, &compressed, ZLibCompress::zlc_best))
    {
        VWarn("KYBodySessionInfo::frame_packet -- the packet cannot be compressed\n");
        return QByteArray();
    }
    const unsigned int c = static_cast<unsigned int>(compressed.inq_nbytes());
    const unsigned int u = static_cast<unsigned int>(n);
    QByteArray framed;
    framed.reserve(static_cast<int>(c) + 8);
    for (unsigned int field : {c, u})
        for (int b = 0; b < 4; ++b)
            framed.append(static_cast<char>((field >> (8 * b)) & 0xFF));
    framed.append(reinterpret_cast<const char*>(compressed.inq_data()), static_cast<int>(c));
    return framed;
}

void KYBodySessionInfo::maybe_write_info(KYBodyMain* main, bool edit_stage)
{
    QSettings settings;
    if (!settings.value("AnalyticsEnabled", false).toBool() || settings.value("no_times_run", 0).toInt() < 5)
        return;
    KYBodySession* session = main ? main->inq_session() : nullptr;
    if (!session || session->using_tutorial() || !session->inq_project())
        return;
    if (!settings.contains("session_info_type"))
        settings.setValue("session_info_type", QStringLiteral("restricted"));
    const int today = QDate::currentDate().day();
    if (settings.contains("session_info_date") && settings.value("session_info_date").toInt() == today)
        return;
    settings.setValue("session_info_date", today);
    // A stored "all" is read as restricted: the photograph stays here.
    set_write_type(edit_stage ? KYBodySessionInfoWriteRestrictedEdit : KYBodySessionInfoWriteRestrictedMarkup);

    HLXVisionLib::VTimer timer;
    timer.start();
    const ZData packet = write_packet();
    const QByteArray framed = frame_packet(packet);
    timer.print_time("Wrote data\n");
    if (!framed.isEmpty() && sender)
        sender->send_data(framed);
}
