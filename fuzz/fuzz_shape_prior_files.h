// Feeds arbitrary bytes to the readers of the shape-model components: the
// first byte picks the kind (0 the template aligner, 1 the k-template
// aligner, 2 the shape priors, 3 the point tracker), the rest is
// parsed as a component document and read with its parameters. For the priors the document ends
// at the first NUL byte; the bytes after it become the side file
// "side.bin" of a temporary folder, and "@SIDE@" in the document stands
// for that file's path. A component that reads aligns shapes of its own
// and of other sizes without reading out of range, and writes and reads
// back the same templates; a prior that reads predicts shapes of its own
// size, refuses other sizes, and writes and reads back the same model; a
// tracker that reads tracks two small pictures with its settings (or
// refuses them) without reading out of range, keeping one answer per point,
// and writes and reads back the same settings. Shared by the libFuzzer harness and the regression test over
// its corpus. Any inconsistency aborts.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Features/VKProcrustes.h"
#include "HLXVisionLib/Features/VPointTrack.h"
#include "HLXVisionLib/Features/VProcrustes.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "HLXVisionLib/Models/VShapeFactor.h"
#include "HLXVisionLib/Models/VShapeFactorClosest.h"
#include "HLXVisionLib/Base/VException.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace fuzz_shape_prior_files_detail {

using namespace HLXVisionLib;

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline void quiet_messages(QtMsgType, const QMessageLogContext&, const QString&) {}

inline bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

inline VArray probe_shape(unsigned int n)
{
    VArray a(2, n);
    for (unsigned int k = 0; k < n; ++k) {
        a.inq_data_ptr()[k] = std::cos(0.7 * k) * (3.0 + k);
        a.inq_data_ptr()[n + k] = std::sin(0.7 * k) * (2.0 + 0.5 * k);
    }
    return a;
}

inline std::vector<VPoint2D> probe_points(unsigned int n)
{
    std::vector<VPoint2D> p;
    const VArray a = probe_shape(n);
    for (unsigned int k = 0; k < n; ++k)
        p.emplace_back(a.inq_data_ptr()[k], a.inq_data_ptr()[n + k], k % 3 != 1);
    return p;
}

inline void use_procrustes(const std::shared_ptr<VProcrustes>& p)
{
    const unsigned int n = static_cast<unsigned int>(p->inq_template().size());
    if (n > 4096)
        return;
    for (const unsigned int m : {n, n + 1, 2u}) {
        const std::vector<VPoint2D> aligned = p->align(probe_points(m));
        check(aligned.size() == m);
        const VArray a = p->align(probe_shape(m));
        check(a.inq_is_empty() || a.inq_no_cols() == m);
    }
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(p->write_component_to_xml(doc, "model.xml"));
    const auto again =
        std::dynamic_pointer_cast<VProcrustes>(VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true));
    check(again != nullptr);
    check(again->no_iteration == p->no_iteration);
    const std::vector<VPoint2D> a = p->inq_template(), b = again->inq_template();
    check(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i)
        check(same(a[i].x, b[i].x) && same(a[i].y, b[i].y) && a[i].inq_is_set() == b[i].inq_is_set());
}

inline void use_k_procrustes(const std::shared_ptr<VKProcrustes>& k)
{
    const unsigned int C = k->inq_no_templates();
    if (C > 256)
        return;
    for (unsigned int c = 0; c < C; ++c) {
        const VArray t = k->inq_template_array(c);
        const unsigned int n = t.inq_no_cols();
        if (n > 4096)
            return;
        unsigned int cluster = 0;
        const VArray a = k->align(probe_shape(n), &cluster);
        check(cluster < (C == 0 ? 1 : C));
        check(a.inq_is_empty() || a.inq_no_cols() == n);
        check(k->inq_cluster_index(probe_points(n)) < C);
        check(k->inq_cluster_index(probe_points(n + 1)) < C);
    }
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(k->write_component_to_xml(doc, "model.xml"));
    const auto again =
        std::dynamic_pointer_cast<VKProcrustes>(VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true));
    check(again != nullptr);
    check(again->inq_no_templates() == C);
    for (unsigned int c = 0; c < C; ++c) {
        const VArray a = k->inq_template_array(c), b = again->inq_template_array(c);
        check(a.inq_no_elements() == b.inq_no_elements());
        for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
            check(same(a.inq_data_ptr()[i], b.inq_data_ptr()[i]));
    }
}

inline void use_factor_prior(const std::shared_ptr<VShapeFactor>& f, const QString& folder)
{
    const VArray& mu = f->inq_factor_analyser().inq_mean();
    const unsigned int n = static_cast<unsigned int>(f->no_points);
    check(mu.inq_no_elements() == 2 * n);
    if (n == 0 || n > 256)
        return;
    const std::vector<VPoint2D> points = probe_points(n);
    const VPoint2DVec predicted = f->predict(VPoint2DVec(points));
    check(predicted.inq_no_points() == n || predicted.inq_no_points() == 0);
    check(f->predict(VPoint2DVec(probe_points(n + 1))).inq_no_points() == 0);
    VXmlDoc doc;
    VXmlDoc holder;
    const VString path(QDir(folder).filePath("again.xml"));
    holder.set_root(f->write_component_to_xml(doc, path));
    const auto again =
        std::dynamic_pointer_cast<VShapeFactor>(VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true));
    check(again != nullptr);
    check(again->no_points == f->no_points && again->no_factors == f->no_factors);
    const VArray& a = f->inq_factor_analyser().inq_phi();
    const VArray& b = again->inq_factor_analyser().inq_phi();
    check(a.inq_no_elements() == b.inq_no_elements());
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        check(same(a.inq_data_ptr()[i], b.inq_data_ptr()[i]));
}

inline void use_closest_prior(const std::shared_ptr<VShapeFactorClosest>& f, const QString& folder)
{
    const VArray& data = f->inq_training_data();
    const unsigned int n = static_cast<unsigned int>(f->no_points);
    check(data.inq_no_rows() == 2 * n || data.inq_no_elements() == 0);
    if (n == 0 || n > 64 || data.inq_no_cols() > 512)
        return;
    std::vector<VPoint2D> points = probe_points(n);
    const VPoint2DVec predicted = f->predict(VPoint2DVec(points));
    check(predicted.inq_no_points() == n || predicted.inq_no_points() == 0);
    check(f->predict(VPoint2DVec(probe_points(n + 1))).inq_no_points() == 0);
    VXmlDoc doc;
    VXmlDoc holder;
    const VString path(QDir(folder).filePath("again.xml"));
    holder.set_root(f->write_component_to_xml(doc, path));
    const auto again = std::dynamic_pointer_cast<VShapeFactorClosest>(
        VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true));
    check(again != nullptr);
    check(again->no_closest == f->no_closest);
    const VArray& b = again->inq_training_data();
    check(b.inq_no_elements() == data.inq_no_elements());
    for (unsigned int i = 0; i < b.inq_no_elements(); ++i)
        check(same(static_cast<double>(static_cast<float>(data.inq_data_ptr()[i])), b.inq_data_ptr()[i]));
}

// A small textured picture and the same moved by (dx, dy) whole pixels.
inline VImage tracker_frame(int dx, int dy)
{
    VImage img(24u, 32u);
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 32; ++c) {
            const int u = c - dx, v = r - dy;
            img.inq_data_ptr()[r * 32 + c] = static_cast<unsigned char>((u * 37 + v * 91 + (u * v) % 13 * 11) & 255);
        }
    return img;
}

inline void use_point_track(const std::shared_ptr<VPointTrack>& t)
{
    const VPoint2DVec points(std::vector<VPoint2D>{{8, 8}, {20, 6}, {-400, 10}, {15, 17}, {27.5, 19.25}});
    // Windows beyond 63 pixels track as well, only slowly.
    if (t->window_size <= 63) {
        const bool started = t->initialise(tracker_frame(0, 0), points);
        const unsigned int n = points.inq_no_points();
        const VPoint2DVec a = t->track_points_keep(tracker_frame(1, 0));
        check(a.inq_no_points() == (started ? n : 0u));
        const VPoint2DVec b = t->track_points_keep(tracker_frame(2, 1));
        check(b.inq_no_points() == (started ? n : 0u));
        check(t->inq_tracked_points_previous().inq_no_points() == t->inq_tracking_errors().inq_no_elements());
        check(t->refine_point_vector(points).inq_no_points() <= n);
        const VPoint2DVec c = t->track_points(tracker_frame(2, 2));
        check(c.inq_no_points() <= n);
        check(t->inq_tracking_errors().inq_no_elements() == t->inq_tracked_points_next().inq_no_points());
        const VPoint2DVec d = t->track_points(tracker_frame(3, 2), points);
        check(d.inq_no_points() == (started ? n : 0u));
        // Another size is refused.
        check(t->track_points_keep(VImage(10u, 10u)).inq_no_points() == 0);
        const VArray g = t->inq_gradient_image();
        check(g.inq_no_elements() == 0 || g.inq_no_layers() == 2);
    }
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(t->write_component_to_xml(doc, "tracker.xml"));
    const auto again =
        std::dynamic_pointer_cast<VPointTrack>(VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true));
    check(again != nullptr);
    check(same(again->grayscale_flag, t->grayscale_flag) && again->window_size == t->window_size
          && again->max_pyramid_level == t->max_pyramid_level
          && again->max_iterations_before_terminate == t->max_iterations_before_terminate
          && same(again->min_shift_before_terminate, t->min_shift_before_terminate)
          && again->use_inital_flow_flag == t->use_inital_flow_flag
          && again->use_min_eigenvalues == t->use_min_eigenvalues && same(again->min_eig_threshold, t->min_eig_threshold));
}

inline bool same_points(const VPoint2DVec& a, const VPoint2DVec& b)
{
    if (a.inq_no_points() != b.inq_no_points())
        return false;
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        if (!same(a[i].x, b[i].x) || !same(a[i].y, b[i].y) || a[i].inq_is_set() != b[i].inq_is_set())
            return false;
    return true;
}

// Any other prior that reads completes shapes of its own size (or refuses
// them), refuses other sizes, and writes and reads back to the same
// completions. The closest-examples kinds retrain from random starts on
// every completion, so only their sizes are compared.
inline void use_shape_prior(const std::shared_ptr<VShapeBase>& s, const QString& folder)
{
    const unsigned int n = static_cast<unsigned int>(std::max(s->no_points, 0));
    if (n == 0 || n > 256)
        return;
    std::vector<VPoint2D> points = probe_points(n);
    const VPoint2DVec predicted = s->predict(VPoint2DVec(points));
    check(predicted.inq_no_points() == n || predicted.inq_no_points() == 0);
    check(s->predict(VPoint2DVec(probe_points(n + 1))).inq_no_points() == 0);
    VXmlDoc doc;
    VXmlDoc holder;
    const VString path(QDir(folder).filePath("again.xml"));
    holder.set_root(s->write_component_to_xml(doc, path));
    std::shared_ptr<VShapeBase> again;
    try {
        again = std::dynamic_pointer_cast<VShapeBase>(
            VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true));
    } catch (const VException&) {
        check(false);
    }
    check(again != nullptr);
    check(again->inq_sub_component_name() == s->inq_sub_component_name());
    check(again->no_points == s->no_points);
    const VPoint2DVec twice = again->predict(VPoint2DVec(points));
    if (s->inq_sub_component_name().inq_in_string_vector(
            {VString("VShapeFactorClosest"), VString("VShapeClusteredFactorClosest")}))
        check(twice.inq_no_points() == n || twice.inq_no_points() == 0);
    else
        check(same_points(predicted, twice));
}

}  // namespace fuzz_shape_prior_files_detail

inline QtMessageHandler fuzz_shape_prior_files_silence()
{
    return qInstallMessageHandler(fuzz_shape_prior_files_detail::quiet_messages);
}

inline void fuzz_shape_prior_files_one(const uint8_t* data, size_t size)
{
    using namespace fuzz_shape_prior_files_detail;
    if (size < 1)
        return;
    const unsigned int kind = data[0] % 4;
    if (kind == 2) {
        const uint8_t* end = data + size;
        const uint8_t* nul = std::find(data + 1, end, uint8_t(0));
        QTemporaryDir dir;
        if (!dir.isValid())
            return;
        const QString side = QDir(dir.path()).filePath("side.bin");
        if (nul != end) {
            QFile f(side);
            if (!f.open(QIODevice::WriteOnly))
                return;
            f.write(reinterpret_cast<const char*>(nul + 1), static_cast<qint64>(end - nul - 1));
        }
        QByteArray text(reinterpret_cast<const char*>(data + 1), static_cast<int>(nul - data - 1));
        text.replace("@SIDE@", side.toUtf8());
        VXmlDoc doc;
        if (!doc.load_data(text.constData(), static_cast<size_t>(text.size())))
            return;
        std::shared_ptr<VPipelineComponentBase> c;
        try {
            // A side file named but missing raises VFile's open error.
            c = VPipelineComponentBase::read_component_from_xml(doc.inq_root(), true);
        } catch (const VException&) {
            return;
        }
        if (const auto k = std::dynamic_pointer_cast<VShapeFactorClosest>(c))
            use_closest_prior(k, dir.path());
        else if (const auto f = std::dynamic_pointer_cast<VShapeFactor>(c))
            use_factor_prior(f, dir.path());
        else if (const auto s = std::dynamic_pointer_cast<VShapeBase>(c))
            use_shape_prior(s, dir.path());
        return;
    }
    VXmlDoc doc;
    if (!doc.load_data(data + 1, size - 1))
        return;
    std::shared_ptr<VPipelineComponentBase> c;
    try {
        c = VPipelineComponentBase::read_component_from_xml(doc.inq_root(), true);
    } catch (const VException&) {
        return;
    }
    if (!c)
        return;
    if (kind == 0) {
        if (const auto p = std::dynamic_pointer_cast<VProcrustes>(c))
            use_procrustes(p);
    } else if (kind == 3) {
        if (const auto t = std::dynamic_pointer_cast<VPointTrack>(c))
            use_point_track(t);
    } else if (const auto k = std::dynamic_pointer_cast<VKProcrustes>(c)) {
        use_k_procrustes(k);
    }
}
