#include "Beautifier/Makeup/FindPointName.h"

namespace {

struct FeatureName
{
    const char* name;
    featurepointset_t group;  // 0: in every set
};

// Ids 0-28 are the eyes (image-left eye 0-5, image-right eye 6-11: outer
// corner, inner corner, upper lid, lower lid), brows (12-19: outer end,
// inner end, top, bottom), nose (20-22) and the lip points with names (23-28);
// 29-36 the outer lip line between them, 37 the chin, 38-39 the cheeks, 40
// the forehead, 41-42 the ears, 43-44 the jaw, 45-48 the inner lip line and
// 49-50 the two points below the cheeks. The lid, brow and lip-line points
// carry the names of the shape model's lid, brow and lip lists at the
// places the scheme's points take along them (the upper lid's 429, 427,
// 430 from the outer corner, say), so that every name stays one point.
const FeatureName s_names[no_feature_ids] = {
    {"##00426", 0},                    // 0  image-left eye, outer corner
    {"##00423", FEATURE_SET_EYES},     // 1  inner corner
    {"##00429", FEATURE_SET_EYES},     // 2  upper lid, left
    {"##00430", FEATURE_SET_EYES},     // 3  upper lid, right
    {"##00428", FEATURE_SET_EYES},     // 4  lower lid, left
    {"##00431", FEATURE_SET_EYES},     // 5  lower lid, right
    {"##00438", 0},                    // 6  image-right eye, outer corner
    {"##00424", FEATURE_SET_EYES},     // 7  inner corner
    {"##00433", FEATURE_SET_EYES},     // 8  upper lid, left
    {"##00437", FEATURE_SET_EYES},     // 9  upper lid, right
    {"##00432", FEATURE_SET_EYES},     // 10 lower lid, left
    {"##00436", FEATURE_SET_EYES},     // 11 lower lid, right
    {"##00465", FEATURE_SET_BROWS},    // 12 image-left brow, outer end
    {"##00464", FEATURE_SET_BROWS},    // 13 inner end
    {"##00450", 0},                    // 14 top
    {"##00446", FEATURE_SET_BROWS},    // 15 bottom
    {"##00455", FEATURE_SET_BROWS},    // 16 image-right brow, outer end
    {"##00459", FEATURE_SET_BROWS},    // 17 inner end
    {"##00461", 0},                    // 18 top
    {"##00458", FEATURE_SET_BROWS},    // 19 bottom
    {"##00412", 0},                    // 20 nose, image-left wing
    {"##00413", 0},                    // 21 image-right wing
    {"##00398", 0},                    // 22 nose tip
    {"##00356", 0},                    // 23 mouth, image-left corner
    {"##00359", 0},                    // 24 image-right corner
    {"##00394", 0},                    // 25 upper lip, outer middle
    {"##00387", 0},                    // 26 upper lip, inner middle
    {"##00360", 0},                    // 27 lower lip, inner middle
    {"##00364", 0},                    // 28 lower lip, outer middle
    {"##00396", FEATURE_SET_LIPS},     // 29 upper outer lip, left of the middle
    {"##00395", FEATURE_SET_LIPS},     // 30
    {"##00393", FEATURE_SET_LIPS},     // 31 right of the middle
    {"##00392", FEATURE_SET_LIPS},     // 32
    {"##00367", FEATURE_SET_LIPS},     // 33 lower outer lip, from the left
    {"##00363", FEATURE_SET_LIPS},     // 34
    {"##00365", FEATURE_SET_LIPS},     // 35
    {"##00366", FEATURE_SET_LIPS},     // 36
    {"##00345", 0},                    // 37 chin
    {"##00372", 0},                    // 38 image-left cheek
    {"##00371", 0},                    // 39 image-right cheek
    {"##00496", FEATURE_SET_OUTLINE},  // 40 forehead
    {"##00416", FEATURE_SET_OUTLINE},  // 41 image-left ear
    {"##00422", FEATURE_SET_OUTLINE},  // 42 image-right ear
    {"##00343", FEATURE_SET_OUTLINE},  // 43 image-left jaw
    {"##00347", FEATURE_SET_OUTLINE},  // 44 image-right jaw
    {"##00388", FEATURE_SET_LIPS},     // 45 upper inner lip, left
    {"##00390", FEATURE_SET_LIPS},     // 46 upper inner lip, right
    {"##00362", FEATURE_SET_LIPS},     // 47 lower inner lip, left
    {"##00361", FEATURE_SET_LIPS},     // 48 lower inner lip, right
    {"##00368", 0},                    // 49 below the image-left cheek
    {"##00370", 0},                    // 50 below the image-right cheek
};

}  // namespace

const char* find_point_name(featureid_t id, featurepointset_t set)
{
    if (id < 0 || id >= no_feature_ids)
        return nullptr;
    const FeatureName& f = s_names[id];
    if (f.group != 0 && (f.group & set) == 0)
        return nullptr;
    return f.name;
}
