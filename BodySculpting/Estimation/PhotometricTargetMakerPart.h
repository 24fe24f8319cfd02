// PhotometricTargetMakerPart: the texture exemplars of one body part, each
// under an angle, and the warped target for a person at a requested angle:
// the exemplar of exactly that angle, else the blend of the two nearest,
// A d2 / (d1 + d2) + B d1 / (d1 + d2) with d1 and d2 their distances from
// the angle (the second exemplar's weights are kept). A maker without
// exemplars gives a zero image and zero weights of the rectangle's size.
//
// File: int part, int exemplar count n, then n exemplar records (a count
// of 0 or less reads none). Opening, a count the bytes left cannot hold or
// a damaged record throw VException; nothing is allocated for the count
// before the bytes are checked and the maker keeps what it held.
//
// Immutable after construction or reading; const calls may run at once.
#pragma once

#include "BodySculpting/Estimation/PhotometricExemplarPart.h"
#include "HLXVisionLib/Base/VString.h"

#include <memory>
#include <string>
#include <vector>

namespace BodySculpting {

class BodyModelProject;

class PhotometricTargetMakerPart
{
public:
    // No exemplars.
    explicit PhotometricTargetMakerPart(int part = 2);
    // Opens path for reading and reads it.
    explicit PhotometricTargetMakerPart(const HLXVisionLib::VString& path);
    explicit PhotometricTargetMakerPart(HLXVisionLib::VFile* file);
    // One exemplar at angle 0 from the project's original image and its
    // first body model (none when the project holds no body model).
    PhotometricTargetMakerPart(BodyModelProject* project, int part);
    // Authoring from the annotated projects in folder (older project files,
    // NAME.xml or NAME.bin with its picture NAME_bwp.png beside it, see
    // s_view_path; the first person is the one annotated), one exemplar per
    // view:
    //   torso (2)   "torso_0" at 0, "torso_-45" at -45 and that project
    //               mirrored at 45;
    //   legs (3, 4) at -90, -45, 0, 45 and 90: "legs_A" at A, else "legs_-A"
    //               mirrored (the mirror turns a view at -A into one at A,
    //               and the person's left leg into the right one).
    // A view whose project is missing, unreadable or holds no person is left
    // out with a warning; another part warns and authors nothing.
    PhotometricTargetMakerPart(int part, const HLXVisionLib::VString& folder);

    void read_from_file(HLXVisionLib::VFile* file);
    bool write_to_file(HLXVisionLib::VFile* file) const;

    // Authoring: the maker takes the exemplar over.
    void add_exemplar(std::unique_ptr<PhotometricExemplarPart> exemplar);

    HLXVisionLib::VImage inq_warped_target(BodyModel* model, const HLXVisionLib::VRect& rect,
                                           HLXVisionLib::VArray* weights, double angle) const;

    int inq_part() const { return part; }
    unsigned int inq_no_exemplars() const { return static_cast<unsigned int>(exemplars.size()); }
    const PhotometricExemplarPart* inq_exemplar(unsigned int i) const
    {
        return i < exemplars.size() ? exemplars[i].get() : nullptr;
    }

    // Smallest bytes an exemplar record can take in a file.
    static constexpr long long s_min_record_bytes = 4 + 8 + 8 + 8 + 4 + 16 + 16 + 4;

    // The annotated project of a view: folder/NAME.xml when it exists (the
    // XML form keeps the person's sex, which the binary form does not hold,
    // and with it the sex's mask bands), else folder/NAME.bin.
    static HLXVisionLib::VString s_view_path(const HLXVisionLib::VString& folder, const std::string& name);

private:
    void init_torso(const HLXVisionLib::VString& folder);
    void init_right_leg(const HLXVisionLib::VString& folder);
    void init_left_leg(const HLXVisionLib::VString& folder);
    void init_leg(const HLXVisionLib::VString& folder);
    // The exemplar of this part from the view's project at angle; false,
    // with a warning, when the project is missing or holds no person.
    bool add_view(const HLXVisionLib::VString& folder, const std::string& name, bool mirror, double angle);

    int part = 2;
    std::vector<std::unique_ptr<PhotometricExemplarPart>> exemplars;
};

}  // namespace BodySculpting
