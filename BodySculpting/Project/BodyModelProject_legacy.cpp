// The older project files of BodyModelProject: an XML document or a binary
// vision file, each with the photograph beside it as a PNG.
#include "BodySculpting/Project/BodyModelProject.h"

#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"
#include "BodySculpting/Estimation/SkinMapEstimatorTF.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"
#include "HLXVisionLib/Base/VDir.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <QFileInfo>

#include <memory>

using HLXVisionLib::VDir;
using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VString;
using HLXVisionLib::VXmlDoc;
using HLXVisionLib::VXmlNode;

namespace BodySculpting {

// Persons and bone order read apart, handed to the project only when the
// whole file was read.
struct BodyModelProject::LegacyRead {
    explicit LegacyRead(BodyModelProject* project) : original(project), warped(project) {}
    BodyModels original;
    BodyModels warped;
    bool has_warped = false;
    BodyModelsBonePriorities priorities{nullptr};
    bool has_priorities = false;
};

VString BodyModelProject::inq_side_file_path(const VString& path)
{
    const QFileInfo info(path.to_q_string());
    const QString name = info.completeBaseName() + QStringLiteral("_bwp.png");
    const QString folder = info.path();
    if (folder.isEmpty() || folder == QStringLiteral("."))
        return VString(path.to_q_string().contains(QLatin1Char('/')) ? folder + QStringLiteral("/") + name : name);
    return VString(folder + QStringLiteral("/") + name);
}

VString BodyModelProject::inq_stored_side_file(const VString& folder, const VString& stored_name)
{
    // Only the name counts: a stored folder, ".." or an absolute path would
    // open a picture anywhere.
    const VString name = VFile::inq_filename(stored_name);
    return VDir::add_slash(folder) + name;
}

void BodyModelProject::load_stored_image(const VString& image_path)
{
    const VImage image(image_path);
    image_data->set_original_image(image);
    if (!image_data->inq_resized_image_exists()) {
        VWarn(VString("BodyModelProject::load_binary_xml_old -- the picture cannot be read: ") + image_path +
              VString("\n"));
        image_status = 1;
    }
}

void BodyModelProject::take_legacy_read(LegacyRead& read, bool load_image, const VString& image_path)
{
    if (load_image)
        load_stored_image(image_path);
    body_models = std::make_unique<BodyModels>(read.original, this);
    adopt(*body_models);
    if (read.has_warped) {
        warped_body_models = std::make_unique<BodyModels>(read.warped, this);
        adopt(*warped_body_models);
    }
    if (read.has_priorities) {
        *bone_priorities = read.priorities;
        bone_priorities->set_individual_model_priorities();
    } else {
        // The persons are new: an order held for those before does not
        // describe them.
        bone_priorities->initialise_spines_to_back(true);
    }
}

BodyModelProject::BodyModelProject(const VString& path, bool from_splines, bool mirror)
{
    initialise();
    load_data();
    load_binary_xml_old(path, true, from_splines);
    if (mirror)
        flip_x();
    if (warped_body_models->inq_no_body_models() == 0)
        initialise_warped_body_models(false);
}

bool BodyModelProject::load_binary_xml_old(const VString& path, bool load_image, bool from_splines)
{
    const unsigned int before = image_status;
    bool read = false;
    if (VFile::inq_extension(path) == VString("xml")) {
        image_status = 0;
        read = read_xml(path, load_image, from_splines);
    } else {
        // Opening throws when the file cannot be opened; the caller sees it.
        VFile file(path, VFile::READ);
        image_status = 0;
        read = read_binary(file, VFile::inq_directory(path), load_image, from_splines);
        file.close();
    }
    if (!read) {
        image_status = before;
        return false;
    }
    update_curve_visibility(0.3, 0.0);
    bone_priorities->set_individual_model_priorities();
    return image_status == 0;
}

bool BodyModelProject::read_xml(const VString& path, bool load_image, bool from_splines)
{
    VXmlDoc doc(path);
    VXmlNode root = doc.is_ok() ? doc.inq_root() : VXmlNode();
    if (root.is_empty()) {
        VWarn(VString("BodyModelProject::load_binary_xml_old -- no XML document in ") + path + VString("\n"));
        return false;
    }
    LegacyRead read(this);
    VString stored;
    root.inq_prop_val("image_name", &stored);
    VXmlNode node = root.inq_first_child();
    if (!read.original.read_from_xml(node, male_stats.get(), female_stats.get(), from_splines)) {
        VWarn("BodyModelProject::load_binary_xml_old -- the body models cannot be read\n");
        return false;
    }
    node = node.is_empty() ? VXmlNode() : node.inq_next_sibling();
    if (!node.is_empty() && node.inq_name() == VString("body_models")) {
        if (!read.warped.read_from_xml(node, male_stats.get(), female_stats.get(), from_splines)) {
            VWarn("BodyModelProject::load_binary_xml_old -- the warped body models cannot be read\n");
            return false;
        }
        read.has_warped = true;
        node = node.inq_next_sibling();
    }
    if (!node.is_empty() && node.inq_name() == VString("priorities")) {
        if (!read.priorities.read_from_xml(node))
            return false;
        read.has_priorities = true;
    }
    take_legacy_read(read, load_image, inq_stored_side_file(VFile::inq_directory(path), stored));
    return true;
}

bool BodyModelProject::read_binary(VFile& file, const VString& folder, bool load_image, bool from_splines)
{
    VString stored;
    if (!file.read(&stored)) {
        VWarn("BodyModelProject::read_binary -- the picture's name cannot be read\n");
        return false;
    }
    LegacyRead read(this);
    if (!read.original.read_binary(file, male_stats.get(), female_stats.get(), from_splines, 1000000)) {
        VWarn("BodyModelProject::read_binary -- the body models cannot be read\n");
        return false;
    }
    if (!read.warped.read_binary(file, male_stats.get(), female_stats.get(), true, 1000000)) {
        VWarn("BodyModelProject::read_binary -- the warped body models cannot be read\n");
        return false;
    }
    if (!read.priorities.read(&file)) {
        VWarn("BodyModelProject::read_binary -- the bone priorities cannot be read\n");
        return false;
    }
    read.has_warped = read.has_priorities = true;
    take_legacy_read(read, load_image, inq_stored_side_file(folder, stored));
    return true;
}

bool BodyModelProject::save_binary_xml_old(const VString& path)
{
    const VString extension = VFile::inq_extension(path);
    if (extension == VString("bin")) {
        VFile file(path, VFile::WRITE);
        return write_binary(path, file);
    }
    if (!(extension == VString("xml")))
        return false;

    const VString side = inq_side_file_path(path);
    bool ok = save_side_file(side);
    VXmlDoc doc;
    VXmlNode root(doc, "body_model_project");
    root.add_property("image_name", VFile::inq_filename(side));
    root.add_child(body_models->write_to_xml(doc));
    root.add_child(warped_body_models->write_to_xml(doc));
    root.add_child(bone_priorities->write_to_xml(doc));
    ok = doc.set_root(root) && ok;
    return doc.save(path) && ok;
}

bool BodyModelProject::save_side_file(const VString& side) const
{
    if (!image_data->inq_original_image_exists())
        return true;
    if (image_data->inq_original_image().save(side))
        return true;
    VWarn(VString("BodyModelProject::save_binary_xml_old -- the picture cannot be saved to ") + side +
          VString("\n"));
    return false;
}

bool BodyModelProject::write_binary(const VString& path, VFile& file)
{
    const VString side = inq_side_file_path(path);
    bool ok = save_side_file(side);
    ok = file.write(VFile::inq_filename(side)) && ok;
    ok = body_models->write_binary(file) && ok;
    ok = warped_body_models->write_binary(file) && ok;
    ok = bone_priorities->write(&file) && ok;
    ok = file.flush() && ok;
    file.close();
    return ok;
}

}  // namespace BodySculpting
