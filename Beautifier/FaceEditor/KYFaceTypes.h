// Value types of a face that the face editor's controls and the face
// project share.
#pragma once

// The face's gender as the face editor records it. The codes are the
// opposite of FaceInfo's (where 1 is female): convert through
// KYProject::inq_face_info, never by casting.
enum gender_t : int { gender_unknown = 0, gender_male = 1, gender_female = 2 };

// Whether the face is seen in profile, and facing which way.
enum faceprofile_t : int { faceprofile_none = 0, faceprofile_left = 1, faceprofile_right = 2 };
