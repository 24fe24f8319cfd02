/*
 * Finds tutorials by id across the groups and decides whether an opened project is the one a
 * tutorial prescribes. The lookup walks the groups in order and returns the first match; an empty
 * id matches nothing. The check builds on that lookup, compares the resolved paths, and hashes the
 * content only when a checksum is given, so without one the path alone decides.
 */
#include "Source/Tutorial/KYBodyTutorialManager.h"

#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialGroup.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <utility>

KYBodyTutorialManager::KYBodyTutorialManager(QString folder, QObject* parent)
    : QObject(parent), folder(std::move(folder))
{
}

void KYBodyTutorialManager::add_tutorial_group(KYBodyTutorialGroup* group)
{
    groups.add(this, group);
}

KYBodyTutorial* KYBodyTutorialManager::inq_tutorial(const QString& id) const
{
    if (id.isEmpty())
        return nullptr;
    for (const KYBodyTutorialGroup* group : groups)
        for (int i = 0; i < group->inq_no_tutorials(); ++i)
            if (group->inq_tutorial(i)->inq_id() == id)
                return group->inq_tutorial(i);
    return nullptr;
}

bool KYBodyTutorialManager::validate_tutorial(const QString& id, const QString& opened_path) const
{
    const KYBodyTutorial* tutorial = inq_tutorial(id);
    if (tutorial == nullptr || tutorial->inq_session_type() == 0)
        return false;
    const QFileInfo own(tutorial->inq_session_filepath());
    const QFileInfo opened(opened_path);
    // canonicalFilePath() is empty for a file that does not exist, so without this test two
    // missing files would compare as equal below.
    if (!own.isFile() || !opened.isFile())
        return false;
    if (own.canonicalFilePath() != opened.canonicalFilePath())
        return false;
    if (tutorial->inq_session_md5().isEmpty())
        return true;
    QFile file(own.canonicalFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return false;
    // toHex() writes lower-case digits, so the stored checksum is lowered first and may be given
    // in either case.
    return hash.result().toHex() == tutorial->inq_session_md5().toLower().toLatin1();
}
