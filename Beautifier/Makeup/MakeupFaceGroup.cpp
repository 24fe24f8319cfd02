#include "Beautifier/Makeup/MakeupFaceGroup.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char* const k_group_names[MakeupFaceGroup::no_groups] = {
    "Lipstick", "Lip Liner", "Lower Inner", "Upper Inner", "Lower Outer",
    "Upper Outer", "Upper Eyeliner", "Lower Eyeliner", "Mascara"};

bool picture_file(const QFileInfo& info)
{
    static const QStringList extensions = {"png", "jpg", "jpeg", "tif", "tiff"};
    return info.isFile() && extensions.contains(info.suffix().toLower());
}

}  // namespace

const char* MakeupFaceGroup::s_group_name(int group)
{
    return group >= 0 && group < no_groups ? k_group_names[group] : "";
}

const char* MakeupFaceGroup::s_eyeshadow_folder(bool upper)
{
    return upper ? "Upper Eyeshadow" : "Lower Eyeshadow";
}

MakeupFaceGroup::MakeupFaceGroup(const ZFileLocation& folder, bool fast)
{
    setup(folder, fast);
}

void MakeupFaceGroup::setup(const ZFileLocation& folder, bool)
{
    for (int k = 0; k < no_groups; ++k)
        m_groups[std::size_t(k)] = s_list(folder, k_group_names[k]);
    for (int upper = 0; upper < 2; ++upper)
        m_masks[std::size_t(upper)] = s_list(folder, s_eyeshadow_folder(upper != 0));
}

MakeupFaceGroup::Listing MakeupFaceGroup::s_list(const ZFileLocation& folder, const char* sub_folder)
{
    Listing out;
    if (folder.inq_is_empty())
        return out;
    const QString root = QString::fromWCharArray(folder.inq_folder_path());
    const QDir dir(QDir(root).filePath(QString::fromLatin1(sub_folder)));
    if (!dir.exists())
        return out;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name)) {
        const QString name = info.completeBaseName();
        if (!picture_file(info) || name.isEmpty() || out.names.contains(name))
            continue;
        out.names.append(name);
        out.files.append(info.absoluteFilePath());
    }
    return out;
}

void MakeupFaceGroup::choose(Listing* listing, const QString& name)
{
    if (name.isEmpty() || name.contains('/') || name.contains(QLatin1String("..")))
        return;
    if (listing->names.contains(name, Qt::CaseSensitive))
        listing->current = name;
}

ZFileLocation MakeupFaceGroup::s_file_of(const Listing& listing)
{
    const int i = listing.names.indexOf(listing.current);
    if (listing.current.isEmpty() || i < 0)
        return ZFileLocation();
    return ZFileLocation(listing.files[i], false);
}

QStringList MakeupFaceGroup::inq_textures(int group) const
{
    return group >= 0 && group < no_groups ? m_groups[std::size_t(group)].names : QStringList();
}

QString MakeupFaceGroup::inq_cur_texture(int group) const
{
    return group >= 0 && group < no_groups ? m_groups[std::size_t(group)].current : QString();
}

void MakeupFaceGroup::set_texture(int group, const QString& name)
{
    if (group >= 0 && group < no_groups)
        choose(&m_groups[std::size_t(group)], name);
}

ZFileLocation MakeupFaceGroup::inq_cur_texture_file(int group) const
{
    return group >= 0 && group < no_groups ? s_file_of(m_groups[std::size_t(group)]) : ZFileLocation();
}

QStringList MakeupFaceGroup::inq_eyeshadow_masks(bool upper) const
{
    return m_masks[upper ? 1 : 0].names;
}

QString MakeupFaceGroup::inq_cur_eyeshadow_mask(bool upper) const
{
    return m_masks[upper ? 1 : 0].current;
}

void MakeupFaceGroup::set_eyeshadow_mask(bool upper, const QString& name)
{
    choose(&m_masks[upper ? 1 : 0], name);
}

ZFileLocation MakeupFaceGroup::inq_cur_eyeshadow_mask_file(bool upper) const
{
    return s_file_of(m_masks[upper ? 1 : 0]);
}
