/*
 * Owns the found faces in numbered slots, which are either sized first and filled by index or
 * appended one at a time. A sized slot holds null until it is filled, so readers must test what
 * inq_face returns.
 */
#include "HLXFaceLib/FaceFinder/FaceFinderResults.h"

#include "HLXVisionLib/Base/VWarn.h"

namespace HLXFaceLib {

void FaceFinderResults::set_n_faces(int n)
{
    // Without the clear, resize would keep earlier faces in the slots that remain.
    faces.clear();
    faces.resize(n > 0 ? size_t(n) : 0);
}

void FaceFinderResults::set_face(int i, FaceFinderFace* face)
{
    // Ownership is taken before the range test, so a face refused for its index is deleted, not
    // leaked.
    std::unique_ptr<FaceFinderFace> owned(face);
    if (i < 0 || i >= inq_n_faces()) {
        VWarn("FaceFinderResults::set_face -- slot %d outside the %d slots\n", i, inq_n_faces());
        return;
    }
    faces[size_t(i)] = std::move(owned);
}

void FaceFinderResults::add_face(FaceFinderFace* face)
{
    if (face)
        faces.emplace_back(face);
}

const FaceFinderFace* FaceFinderResults::inq_face(int i) const
{
    return i >= 0 && i < inq_n_faces() ? faces[size_t(i)].get() : nullptr;
}

FaceFinderFace* FaceFinderResults::inq_face(int i)
{
    return i >= 0 && i < inq_n_faces() ? faces[size_t(i)].get() : nullptr;
}

}  // namespace HLXFaceLib
