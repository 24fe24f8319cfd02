// BodyModelProject: the body document of one photograph. It owns the image
// data, the original body models fitted to the photograph, the warped models
// the user edits (the same persons in the same order once initialised), the
// depth order of all bones, the skeleton positioner and the skin-map
// network. The models it owns belong to it: their project pointer is this
// project.
//
//   BodyModelProject project(path);          // data files, then the photograph
//   if (project.inq_image_status() == 0 && project.add_new_body(face))
//       project.initialise_warped_body_models(false);
//
// Image status: 0 once a photograph is loaded, 1 before any, otherwise the
// image loader's code (2 to 6).
//
// Data files of the application data folder: "body_models_male_array.bin"
// and "body_models_female_array.bin" for the curve statistics,
// "skeleton_positioner.bin" for the positioner, and the skin network "sm"
// (with its folder). Missing statistics warn with their path, and the unit
// prior serves. A positioner
// file that is missing or refused warns "Failed to load skeleton
// positioner\n" and the unloaded positioner serves; a skin network that
// cannot be loaded warns and the project has no estimator, so that skin maps
// come from the colour model.
//
// Copies and assignment take the models, the positioner (cloned), the
// statistics, the bone order, the image data and the image status; never the skin-map estimator
// (a copy has none, an assigned project keeps its own). Assigning a project
// to itself changes nothing.
//
// Used by one thread at a time: the GUI thread, or the estimation working on
// its behalf.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <memory>

namespace HLXFaceLib {
class VFaceResult;
}

namespace HLXVisionLib {
class VFile;
class VImage;
}

namespace BodySculpting {

class BodyCurveSetComputeStats;
class BodyModel;
class BodyModels;
class BodyModelsBonePriorities;
class ImageData;
class SkeletonPositionerBase;
class SkinMapEstimatorTF;

class BodyModelProject
{
public:
    // initialise, then load_data.
    BodyModelProject();
    // initialise; the picture becomes the original image; a picture that is
    // not empty sets the image status 0 and loads the data files, an empty
    // one leaves status 1 and loads none.
    explicit BodyModelProject(const HLXVisionLib::VImage& image);
    // initialise, load_data, then load(path).
    explicit BodyModelProject(const HLXVisionLib::VString& path);
    // For the training tools: initialise, load_data, then the older project
    // file at path with its picture (load_binary_xml_old); mirrored when
    // mirror is set; an empty warped list then becomes a copy of the
    // original one without skin maps. A binary file that cannot be opened
    // throws the vision file's exception.
    BodyModelProject(const HLXVisionLib::VString& path, bool from_splines, bool mirror);
    BodyModelProject(const BodyModelProject& other);
    BodyModelProject& operator=(const BodyModelProject& other);
    ~BodyModelProject();

    // Fresh members: image status 1, new bone order and image data, two
    // empty model lists, no positioner, no statistics. The skin-map
    // estimator is kept.
    void initialise();
    // The statistics, the positioner and the skin network from the data
    // folder, replacing those held.
    void load_data();
    // A file whose extension is "kyw" or "KYW" (exactly) is a project
    // stream, read over a copy of this project (BodyModelProjectStreamRead,
    // magic checked); the project becomes that copy when the stream was read
    // to its end, and stays as it was when the file cannot be opened, a
    // reader result is not 0 or the file layer fails (with a warning).
    // Any other file is a photograph: initialise, then the loader's status
    // becomes the image status; the data files are loaded when it is 0. A
    // missing file prints "BodyModelProject::BodyModelProject -- file does
    // not exist" and leaves the project as it was. True when the stream or
    // the photograph was loaded.
    bool load(const HLXVisionLib::VString& path);

    // --- Older project files ---------------------------------------------------------
    // An XML document (extension "xml", exactly) or else a binary vision
    // file, with the photograph beside it as a PNG: walk.xml or walk.bin
    // and walk_bwp.png. Of the stored picture name only the file name counts:
    // the picture is always looked for in the project file's own folder.
    //
    // Reads the file; the persons, warped persons and bone order become the
    // project's only when the whole file could be read (an XML project may
    // lack the warped persons, which then stay, and the bone order, which
    // then starts with all spines at the back). With load_image the picture
    // becomes the original image; one that cannot be read leaves image
    // status 1. Curve visibility then follows the bone order
    // (update_curve_visibility(0.3, 0)) and every person gets its share of
    // the order. True when the file was read and the image status is 0. A
    // file that cannot be read warns, gives false and changes nothing; a
    // binary file that cannot be opened throws the vision file's exception.
    bool load_binary_xml_old(const HLXVisionLib::VString& path, bool load_image, bool from_splines);
    // The binary form from an open file; folder: the project file's folder.
    // False, with the project unchanged, when the file cannot be read.
    bool read_binary(HLXVisionLib::VFile& file, const HLXVisionLib::VString& folder, bool load_image,
                     bool from_splines);
    // The XML form for "xml", the binary form for "bin", nothing (false) for
    // any other extension. True only when the document or every write, the
    // picture's PNG (when there is an original image) and the closing flush
    // succeeded.
    bool save_binary_xml_old(const HLXVisionLib::VString& path);
    // The binary form and the picture for path into the open file, which is
    // closed afterwards; true when all of it was written.
    bool write_binary(const HLXVisionLib::VString& path, HLXVisionLib::VFile& file);
    // The picture beside a project file: walk.xml -> walk_bwp.png.
    static HLXVisionLib::VString inq_side_file_path(const HLXVisionLib::VString& path);
    // The stored picture name's file name in folder.
    static HLXVisionLib::VString inq_stored_side_file(const HLXVisionLib::VString& folder,
                                                      const HLXVisionLib::VString& stored_name);

    // --- Image --------------------------------------------------------------------
    unsigned int inq_image_status() const { return image_status; }
    void set_image_status(unsigned int status) { image_status = status; }
    ImageData* inq_image_data() const { return image_data.get(); }

    // --- People -------------------------------------------------------------------
    // A person from a detected face: refused (false, nothing changes) for a
    // face rectangle of width or height 0 or one that overlaps a face
    // already there by a measure above 0.5. Otherwise the standard skeleton
    // of the face completed by the positioner, the detected face result, a
    // predicted (unset) belly button, no curve sets; a bone order made
    // before takes the new person in.
    bool add_new_body(const HLXFaceLib::VFaceResult& face);
    // A copy of model (its face rectangle made from its skeleton) appended
    // to the original list; then the bone order gains the new person
    // (initialise_spines_to_back(false)) and its curves' visibility is set
    // under its own bone order in the original picture's rectangle (every
    // valid curve visible without a picture). A null model warns (false).
    bool add_new_body(const BodyModel* model);
    // The original list becomes that one copy; the bone order is not
    // touched. A null model warns (false).
    bool initialize_body_model(const BodyModel* model);
    // A deep copy of models becomes the original list.
    void set_body_models(const BodyModels& models);
    // A copy of models without skin maps becomes the warped list.
    void set_warped_body_models(const BodyModels& models);
    // When force is set or the warped list is empty, it becomes a copy of
    // the original list without skin maps.
    void initialise_warped_body_models(bool force);

    BodyModels* inq_body_models() const { return body_models.get(); }
    BodyModels* inq_warped_body_models() const { return warped_body_models.get(); }
    // Null with the list's warning when index is out of range.
    BodyModel* inq_body_model(unsigned int index) const;
    BodyModel* inq_warped_body_model(unsigned int index) const;
    unsigned int inq_no_body_models() const;
    unsigned int inq_no_warped_body_models() const;

    BodyModelsBonePriorities* inq_bone_priorities() const { return bone_priorities.get(); }
    // The positioner (null before load_data).
    const std::shared_ptr<SkeletonPositionerBase>& inq_skeleton_positioner() const { return skeleton_positioner; }
    // The skin network; null when none could be loaded, and in copies.
    SkinMapEstimatorTF* inq_skin_map_estimator() const { return skin_map_estimator.get(); }

    // The skin maps of the original persons that have none: from the skin
    // network (over the whole image when image_only is set, else over each
    // person's region), or from the colour model when there is no network.
    // False when the photograph is missing.
    bool initialise_skin_maps(bool image_only);

    // --- Curve statistics -------------------------------------------------------------
    // The training statistics (null before load_data; not initialised when
    // their file is missing, and then the unit prior serves).
    BodyCurveSetComputeStats* inq_male_stats() const { return male_stats.get(); }
    BodyCurveSetComputeStats* inq_female_stats() const { return female_stats.get(); }
    // Every original person i, then warped person i, takes its priors from
    // the female or male statistics (BodyModel::init_curve_stats). A warped
    // list shorter than the original one warns; its missing persons are
    // passed over.
    void init_curve_stats(bool from_splines);
    // The same for person index of the original list or of the warped one;
    // an index out of range warns (false).
    bool init_curve_stats(bool from_splines, int index, bool warped);
    // Whether the first set of the first original person with curve sets has
    // a prior; false without persons or curve sets.
    bool inq_curve_stats_initialised() const;

    // --- Validity -------------------------------------------------------------------
    // Each original curve set's bone validity from the curves' extent in
    // image_rect; then every bone whose foreshortening is below 0.3 becomes
    // invalid (never valid); the warped bones take the original bones'
    // flags.
    void update_bone_validity(const HLXVisionLib::VRect& image_rect, double threshold);
    // Every curve set's curve validity, original then warped models.
    void update_curve_validity();
    // The first person's bones all valid, the sets' bone validity over the
    // photograph at threshold 0, then every bone of every person pruned that
    // is foreshortened below 0.3, has both joints outside the photograph, or
    // has less than half its polygon inside it; the spine stays valid. The
    // warped bones take the original bones' flags.
    void set_all_edges_valid_for_testing();

    // --- Visibility and mirroring -------------------------------------------------
    // When the bone order is initialised: every original curve's visibility
    // under the global order in the original image's rectangle (the session
    // passes 0.3 and 0), then each warped curve takes the partition of the
    // original curve at its place (person by person, set by set, curve by
    // curve). Nothing happens before the order is initialised.
    void update_curve_visibility(double min_fraction, double dilation);
    // Mirrors the project about the vertical centre line of the original
    // image: the bone order, both model lists (with the original image's
    // width) and the image data, in that order. Without an original image
    // it warns and changes nothing.
    void flip_x();

private:
    bool load_stream(const HLXVisionLib::VString& path);
    struct LegacyRead;
    bool read_xml(const HLXVisionLib::VString& path, bool load_image, bool from_splines);
    void take_legacy_read(LegacyRead& read, bool load_image, const HLXVisionLib::VString& image_path);
    // The picture at image_path becomes the original; image status 1 when
    // it cannot be read.
    void load_stored_image(const HLXVisionLib::VString& image_path);
    // The original image as a PNG at side; true when there is none.
    bool save_side_file(const HLXVisionLib::VString& side) const;
    // Bone b of warped person i takes the valid flag of original person i's.
    void copy_bone_validity_to_warped();
    // Every person of models is owned by this project.
    void adopt(BodyModels& models);

    unsigned int image_status = 1;
    std::unique_ptr<BodyModels> body_models;
    std::unique_ptr<BodyModels> warped_body_models;
    std::unique_ptr<BodyModelsBonePriorities> bone_priorities;
    std::unique_ptr<ImageData> image_data;
    std::shared_ptr<SkeletonPositionerBase> skeleton_positioner;
    std::unique_ptr<BodyCurveSetComputeStats> male_stats;
    std::unique_ptr<BodyCurveSetComputeStats> female_stats;
    std::unique_ptr<SkinMapEstimatorTF> skin_map_estimator;
};

}  // namespace BodySculpting
