// KYBodyTutorialManager: the tutorials the installation offers, in their
// home-page groups (always at least two; without tutorial files both are
// empty), and the check that an opened tutorial project is the prepared
// one. Exposed to QML as "tutorial_manager"; built by
// KYBodyTutorialManagerCreator. GUI thread.
#pragma once

#include "Source/Tutorial/KYBodyTutorialChildList.h"

#include <QObject>
#include <QString>

class KYBodyTutorial;
class KYBodyTutorialGroup;

class KYBodyTutorialManager : public QObject
{
    Q_OBJECT

public:
    // folder: the tutorial folder ("TutorialData" in the data folder).
    explicit KYBodyTutorialManager(QString folder, QObject* parent = nullptr);

    // The manager takes ownership.
    void add_tutorial_group(KYBodyTutorialGroup* group);

    Q_INVOKABLE int inq_no_tutorial_groups() const { return groups.size(); }
    // Null out of range.
    Q_INVOKABLE KYBodyTutorialGroup* inq_tutorial_group(int i) const { return groups.at(i); }
    // The tutorial with that id in any group; null when none has it.
    Q_INVOKABLE KYBodyTutorial* inq_tutorial(const QString& id) const;

    // Whether the opened file is the tutorial's own project: the tutorial
    // exists and has a project, the path names that project file (the same
    // file, links resolved), it exists, and when its description gives a
    // checksum the file's MD5 matches it.
    bool validate_tutorial(const QString& id, const QString& opened_path) const;

    const QString& inq_folder() const { return folder; }

private:
    QString folder;
    KYBodyTutorialChildList<KYBodyTutorialGroup> groups;
};
