/*
 * Builds, stores and queries the texture exemplars of one body part. Exemplars come from a
 * project, from a folder of annotated views or from a binary file, and all end up in one owned
 * list. A query measures each exemplar's distance from the requested angle and warps either the
 * nearest one or the nearest two, which it then blends by distance. Authoring skips a bad view
 * with a warning, while reading a damaged file throws.
 */
#include "BodySculpting/Estimation/PhotometricTargetMakerPart.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

using namespace HLXVisionLib;

namespace BodySculpting {

PhotometricTargetMakerPart::PhotometricTargetMakerPart(int part_) : part(part_) {}

// The part stays at its default until the file's header replaces it. An exception from reading
// leaves the constructor, so no half-read maker comes into being.
PhotometricTargetMakerPart::PhotometricTargetMakerPart(const VString& path)
{
    VFile file(path, VFile::READ);
    read_from_file(&file);
}

PhotometricTargetMakerPart::PhotometricTargetMakerPart(VFile* file)
{
    read_from_file(file);
}

PhotometricTargetMakerPart::PhotometricTargetMakerPart(BodyModelProject* project, int part_) : part(part_)
{
    // The tests run left to right, so the body model list is checked for null before its count is
    // asked for. On failure the maker keeps its part but stays empty.
    if (project == nullptr || project->inq_body_models() == nullptr ||
        project->inq_body_models()->inq_no_body_models() == 0 || project->inq_image_data() == nullptr) {
        VWarn("PhotometricTargetMakerPart::PhotometricTargetMakerPart -- the project holds no body model\n");
        return;
    }
    BodyModel* model = (*project->inq_body_models())[0];
    exemplars.push_back(std::make_unique<PhotometricExemplarPart>(project->inq_image_data()->inq_original_image(),
                                                                  model, part, 0.0));
}

PhotometricTargetMakerPart::PhotometricTargetMakerPart(int part_, const VString& folder) : part(part_)
{
    if (part == 2) {
        init_torso(folder);
    } else if (part == 3) {
        init_right_leg(folder);
    } else if (part == 4) {
        init_left_leg(folder);
    } else {
        VWarn("PhotometricTargetMakerPart::PhotometricTargetMakerPart -- part %d has no exemplar views\n", part);
    }
}

// The .bin path is returned without a check that it exists, so callers must test the result
// themselves.
VString PhotometricTargetMakerPart::s_view_path(const VString& folder, const std::string& name)
{
    const std::string stem = folder.to_std_string() + "/" + name;
    if (QFileInfo::exists(QString::fromStdString(stem + ".xml")))
        return VString(stem + ".xml");
    return VString(stem + ".bin");
}

void PhotometricTargetMakerPart::init_torso(const VString& folder)
{
    add_view(folder, "torso_0", false, 0.0);
    // The 45-degree view is the mirror of the -45 one.
    if (add_view(folder, "torso_-45", false, -45.0))
        add_view(folder, "torso_-45", true, 45.0);
}

void PhotometricTargetMakerPart::init_right_leg(const VString& folder)
{
    init_leg(folder);
}

void PhotometricTargetMakerPart::init_left_leg(const VString& folder)
{
    init_leg(folder);
}

// Both legs use the same view names; only the part handed to each exemplar tells them apart. With
// "legs_90" absent, for example, angle 90 is made from "legs_-90" mirrored. Angle 0 has no such
// substitute, as its mirrored name would be the same. A view that exists but fails to load is not
// replaced by its mirror, because the choice rests on existence alone.
void PhotometricTargetMakerPart::init_leg(const VString& folder)
{
    for (const int angle : {-90, -45, 0, 45, 90}) {
        const std::string own = "legs_" + std::to_string(angle);
        const std::string mirrored = "legs_" + std::to_string(-angle);
        if (QFileInfo::exists(QString::fromStdString(s_view_path(folder, own).to_std_string())))
            add_view(folder, own, false, static_cast<double>(angle));
        else if (angle != 0 && QFileInfo::exists(QString::fromStdString(s_view_path(folder, mirrored).to_std_string())))
            add_view(folder, mirrored, true, static_cast<double>(angle));
        else
            VWarn(VString("PhotometricTargetMakerPart::init_leg -- no annotated view ") + VString(own) + " in " +
                  folder + "\n");
    }
}

bool PhotometricTargetMakerPart::add_view(const VString& folder, const std::string& name, bool mirror, double angle)
{
    const VString path = s_view_path(folder, name);
    if (!QFileInfo::exists(QString::fromStdString(path.to_std_string()))) {
        VWarn(VString("PhotometricTargetMakerPart::add_view -- no annotated project ") + path + "\n");
        return false;
    }
    // The project lives only until this function returns, while the exemplar stays in the list, so
    // the exemplar must take what it needs from the picture and the model during its construction.
    std::unique_ptr<BodyModelProject> project;
    try {
        project = std::make_unique<BodyModelProject>(path, false, mirror);
    } catch (const VException& e) {
        VWarn(VString("PhotometricTargetMakerPart::add_view -- ") + VString(e.what()) + "\n");
        return false;
    }
    if (project->inq_image_status() != 0 || project->inq_image_data() == nullptr ||
        project->inq_body_models() == nullptr || project->inq_body_models()->inq_no_body_models() == 0) {
        VWarn(VString("PhotometricTargetMakerPart::add_view -- no annotated person in ") + path + "\n");
        return false;
    }
    exemplars.push_back(std::make_unique<PhotometricExemplarPart>(
        project->inq_image_data()->inq_original_image(), (*project->inq_body_models())[0], part, angle));
    return true;
}

// The new part and exemplars are committed only after every record has been read, so an exception
// midway leaves the maker unchanged. A count of 0 or less is valid and empties the list.
void PhotometricTargetMakerPart::read_from_file(VFile* file)
{
    if (file == nullptr)
        throw VException("PhotometricTargetMakerPart::read_from_file -- no file");
    int new_part = 0, n = 0;
    if (!file->read(&new_part) || !file->read(&n))
        throw VException("PhotometricTargetMakerPart::read_from_file -- the header is cut short");
    std::vector<std::unique_ptr<PhotometricExemplarPart>> read;
    if (n > 0) {
        // The count comes from the file, so it is held against the bytes left, at 68 or more per
        // record, before the loop starts.
        if (!file->inq_count_fits(n, s_min_record_bytes))
            throw VException("PhotometricTargetMakerPart::read_from_file -- the exemplar count exceeds the file");
        for (int i = 0; i < n; ++i)
            read.push_back(std::make_unique<PhotometricExemplarPart>(file));
    }
    part = new_part;
    exemplars = std::move(read);
}

// Writes the layout that read_from_file expects: part, count, records. A false result can leave a
// partly written file behind.
bool PhotometricTargetMakerPart::write_to_file(VFile* file) const
{
    if (file == nullptr || !file->write(part) || !file->write(static_cast<int>(exemplars.size())))
        return false;
    for (const auto& e : exemplars)
        if (!e->write_to_file(file))
            return false;
    return true;
}

void PhotometricTargetMakerPart::add_exemplar(std::unique_ptr<PhotometricExemplarPart> exemplar)
{
    if (exemplar)
        exemplars.push_back(std::move(exemplar));
}

VImage PhotometricTargetMakerPart::inq_warped_target(BodyModel* model, const VRect& rect, VArray* weights,
                                                     double angle) const
{
    if (exemplars.empty()) {
        // A negative or NaN size becomes 0, since std::max returns its first argument when the
        // comparison is false; fractions are dropped by the cast.
        const unsigned int rows = static_cast<unsigned int>(std::max(0.0, rect.height));
        const unsigned int cols = static_cast<unsigned int>(std::max(0.0, rect.width));
        if (weights != nullptr)
            *weights = VArray::zeros_array(rows, cols);
        return VImage(rows, cols, 3);
    }
    if (!std::isfinite(angle)) {
        VWarn("PhotometricTargetMakerPart::inq_warped_target -- the angle is not finite; 0 is used\n");
        angle = 0.0;
    }
    std::vector<double> d(exemplars.size());
    for (size_t i = 0; i < exemplars.size(); ++i)
        d[i] = std::fabs(angle - exemplars[i]->inq_angle());
    // The strict comparison lets the earlier exemplar win a tie, so the order of adding decides
    // between equally near views.
    size_t i1 = 0;
    for (size_t i = 1; i < d.size(); ++i)
        if (d[i] < d[i1])
            i1 = i;
    // An exact hit needs no blend. A lone exemplar must also leave here, as the search below needs
    // a second entry.
    if (d[i1] == 0.0 || exemplars.size() == 1)
        return exemplars[i1]->inq_warped_target(model, part, rect, weights);
    const double d1 = d[i1];
    // Overwriting the nearest distance keeps that exemplar from being picked again, provided
    // another distance is below 500. The true value has to be saved in d1 first.
    d[i1] = 500.0;
    size_t i2 = i1 == 0 ? 1 : 0;
    for (size_t i = 0; i < d.size(); ++i)
        if (d[i] < d[i2])
            i2 = i;
    const double d2 = d[i2];
    // Both calls receive the same weights pointer, so their order matters: the farther exemplar is
    // warped last.
    const VImage A = exemplars[i1]->inq_warped_target(model, part, rect, weights);
    const VImage B = exemplars[i2]->inq_warped_target(model, part, rect, weights);
    if (A.inq_no_rows() != B.inq_no_rows() || A.inq_no_cols() != B.inq_no_cols() ||
        A.inq_no_layers() != B.inq_no_layers()) {
        VWarn("PhotometricTargetMakerPart::inq_warped_target -- the two exemplars' targets differ in shape\n");
        return B;
    }
    // Each image is weighted by the other's distance, so the nearer one counts more. With views at
    // -45, 0 and 45 and an angle of 30, d1 is 15 (the view at 45) and d2 is 30 (the view at 0),
    // giving wa = 2/3 and wb = 1/3. The sum d1 + d2 cannot be 0, because a zero d1 has already
    // returned.
    const double wa = d2 / (d1 + d2), wb = d1 / (d1 + d2);
    VArray blend(A.inq_no_rows(), A.inq_no_cols(), A.inq_no_layers());
    const size_t count = static_cast<size_t>(A.inq_no_rows()) * A.inq_no_cols() * A.inq_no_layers();
    for (size_t k = 0; k < count; ++k)
        blend.inq_data_ptr()[k] = A.inq_data_ptr()[k] * wa + B.inq_data_ptr()[k] * wb;
    return VImage(blend);
}

}  // namespace BodySculpting
