// KYBodyTutorialGroup: a section of tutorials on the home page (group 0
// "getting started", group 1 "learn more"): a title, a description, whether
// its tutorials are meant to be taken in order, and the tutorials.
#pragma once

#include "Source/Tutorial/KYBodyTutorialChildList.h"

#include <QObject>
#include <QString>

class KYBodyTutorial;

class KYBodyTutorialGroup : public QObject
{
    Q_OBJECT

public:
    KYBodyTutorialGroup(QString title, QString description, bool sequenced, QObject* parent = nullptr);

    // The group takes ownership.
    void add_tutorial(KYBodyTutorial* tutorial);

    Q_INVOKABLE QString inq_title() const { return title; }
    Q_INVOKABLE QString inq_description() const { return description; }
    Q_INVOKABLE bool inq_sequenced() const { return sequenced; }
    Q_INVOKABLE int inq_no_tutorials() const { return tutorials.size(); }
    // Null out of range.
    Q_INVOKABLE KYBodyTutorial* inq_tutorial(int i) const { return tutorials.at(i); }
    // Every tutorial's video watched; a group without tutorials leaves
    // nothing to do and counts as completed.
    Q_INVOKABLE bool inq_completed() const;
    // The mean of the tutorials' progress fractions; 0 without tutorials.
    Q_INVOKABLE double inq_progress_fraction() const;

private:
    QString title;
    QString description;
    bool sequenced;
    KYBodyTutorialChildList<KYBodyTutorial> tutorials;
};
