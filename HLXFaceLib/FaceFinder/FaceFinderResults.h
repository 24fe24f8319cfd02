// FaceFinderResults: the owner of the faces a face-finder search found, in
// slots. A face handed over by set_face or add_face belongs to the results
// from then on.
#pragma once

#include "HLXFaceLib/FaceFinder/FaceFinderFace.h"

#include <memory>
#include <vector>

namespace HLXFaceLib {

class FaceFinderResults
{
public:
    FaceFinderResults() = default;
    FaceFinderResults(const FaceFinderResults&) = delete;
    FaceFinderResults& operator=(const FaceFinderResults&) = delete;

    // Deletes the faces held and makes n empty slots (none for n <= 0).
    void set_n_faces(int n);
    // Stores a face in slot i, deleting the face held there; the results own
    // it. A slot outside the range warns and deletes the face given.
    void set_face(int i, FaceFinderFace* face);
    // Appends a face, which the results then own; null is ignored.
    void add_face(FaceFinderFace* face);

    int inq_n_faces() const { return int(faces.size()); }
    // Null for an empty slot or an index out of range.
    const FaceFinderFace* inq_face(int i) const;
    FaceFinderFace* inq_face(int i);

private:
    std::vector<std::unique_ptr<FaceFinderFace>> faces;
};

}  // namespace HLXFaceLib
