// MakeupFaceGroup: the makeup set of a face, as far as the engine's list
// parameters reach it: the textures of nine makeup groups and the upper and
// lower eyeshadow masks that the makeup folder offers, and the one chosen
// of each. It draws nothing.
//
// Group k's textures are the picture files (.png, .jpg, .jpeg, .tif, .tiff,
// any case) of the makeup folder's sub-folder named after the group
// ("Lipstick", "Lip Liner", "Lower Inner", "Upper Inner", "Lower Outer",
// "Upper Outer", "Upper Eyeliner", "Lower Eyeliner", "Mascara"); the masks
// those of "Upper Eyeshadow" and "Lower Eyeshadow". A list holds the files'
// base names in name order (a base name met twice counts once, its first
// file kept). A missing folder gives an empty list.
//
// A choice is only ever a listed name: unlisted, empty names and names with
// "/" or ".." are ignored (case counts), so that a name from a stored preset
// or project never leads outside the files listed. Only the controlling
// thread uses the set.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"

#include <QString>
#include <QStringList>

#include <array>

class ZMipMap;

class MakeupFaceGroup
{
public:
    enum { no_groups = 9 };

    static const char* s_group_name(int group);
    static const char* s_eyeshadow_folder(bool upper);

    // Lists the makeup folder's groups; the flag (fast set-up) is accepted
    // and changes nothing here.
    MakeupFaceGroup(const ZFileLocation& folder, bool fast);
    // Lists another makeup folder; every choice is cleared.
    void setup(const ZFileLocation& folder, bool fast);

    // Group outside 0..8: an empty list or name, and set_texture ignores it.
    QStringList inq_textures(int group) const;
    QString inq_cur_texture(int group) const;
    void set_texture(int group, const QString& name);
    // The listed file of the current choice; empty when there is none.
    ZFileLocation inq_cur_texture_file(int group) const;

    QStringList inq_eyeshadow_masks(bool upper) const;
    QString inq_cur_eyeshadow_mask(bool upper) const;
    void set_eyeshadow_mask(bool upper, const QString& name);
    ZFileLocation inq_cur_eyeshadow_mask_file(bool upper) const;

    // The face image the makeup is laid on (not owned; null: none).
    void set_initial_image(ZMipMap* image) { m_initial_image = image; }
    ZMipMap* inq_initial_image() const { return m_initial_image; }

private:
    struct Listing
    {
        QStringList names;
        QStringList files;  // the full path of each name's file
        QString current;
    };

    static Listing s_list(const ZFileLocation& folder, const char* sub_folder);
    static void choose(Listing* listing, const QString& name);
    static ZFileLocation s_file_of(const Listing& listing);

    std::array<Listing, no_groups> m_groups;
    std::array<Listing, 2> m_masks;  // lower, upper
    ZMipMap* m_initial_image = nullptr;
};
