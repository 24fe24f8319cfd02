/*
 * Turns the JSON descriptions of a tutorial folder into the groups, tutorials, steps and actions
 * that a KYBodyTutorialManager holds. create() reads the group file and checks each listed id,
 * then read_tutorial() checks that tutorial's own description and leaves its steps to
 * read_steps(). Both levels load their file through read_object(), which answers nothing on
 * failure, so a bad tutorial drops out while the rest of its group is still read. A missing or
 * wrongly typed text reads as an empty string, not as an error. The default groups come last, once
 * the number of described groups is known.
 */
#include "Source/Tutorial/KYBodyTutorialManagerCreator.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialAction.h"
#include "Source/Tutorial/KYBodyTutorialActionCondition.h"
#include "Source/Tutorial/KYBodyTutorialGroup.h"
#include "Source/Tutorial/KYBodyTutorialManager.h"
#include "Source/Tutorial/KYBodyTutorialStep.h"
#include "Source/Tutorial/KYBodyTutorialSteps.h"
#include "ZLibrary/Core/ZDataPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

void warn(const QString& text)
{
    VWarn(HLXVisionLib::VString("KYBodyTutorialManagerCreator -- " + text + "\n"));
}

bool is_plain_id(const QString& id)
{
    // The id becomes a folder name under the tutorial root. Neither a dot nor a slash is in the
    // set, so "../x" fails.
    static const QRegularExpression pattern("^[A-Za-z0-9_-]{1,64}$");
    return pattern.match(id).hasMatch();
}

// A file name inside the tutorial's folder: no separators, not "." or "..".
bool is_plain_filename(const QString& name)
{
    // Dots are in the set, so "." and ".." match the pattern and need the two comparisons after
    // it. An empty name fails, because at least one character is required.
    static const QRegularExpression pattern("^[A-Za-z0-9_.-]{1,128}$");
    return pattern.match(name).hasMatch() && name != "." && name != "..";
}

// The object of a description file; nothing when the file is missing
// (quietly when missing_is_normal) or unusable (with a warning).
std::optional<QJsonObject> read_object(const QString& path, bool missing_is_normal)
{
    QFile file(path);
    if (!file.exists())
    {
        if (!missing_is_normal)
            warn("no description file " + path);
        return std::nullopt;
    }
    if (file.size() > KYBodyTutorialManagerCreator::s_max_file_bytes)
    {
        warn("description file too large: " + path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly))
    {
        warn("cannot read " + path);
        return std::nullopt;
    }
    // The read has its own bound besides the size check above, so a file that grows in between
    // still cannot fill the memory.
    const QByteArray bytes = file.read(KYBodyTutorialManagerCreator::s_max_file_bytes + 1);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
    {
        warn("malformed description file " + path + ": " +
             (error.error != QJsonParseError::NoError ? error.errorString() : QString("not an object")));
        return std::nullopt;
    }
    return doc.object();
}

// Builds the tree from the outside in and skips nothing: an array entry that is not an object
// becomes a step, action or condition with empty fields, so positions in the file and in the list
// stay the same. The result has no parent; the caller passes it on to the tutorial.
KYBodyTutorialSteps* read_steps(const QJsonArray& array)
{
    auto* steps = new KYBodyTutorialSteps();
    for (const QJsonValue& step_value : array)
    {
        const QJsonObject s = step_value.toObject();
        auto* step = new KYBodyTutorialStep(s.value("title").toString(), s.value("text").toString(),
                                            s.value("highlight").toString());
        for (const QJsonValue& action_value : s.value("actions").toArray())
        {
            const QJsonObject a = action_value.toObject();
            auto* action = new KYBodyTutorialAction(a.value("type").toString(), a.value("target").toString());
            for (const QJsonValue& condition_value : a.value("conditions").toArray())
            {
                const QJsonObject c = condition_value.toObject();
                // toVariant() keeps the JSON type of the expected value, so true arrives as a bool
                // and not as the text "true".
                action->add_condition(new KYBodyTutorialActionCondition(c.value("property").toString(),
                                                                        c.value("value").toVariant()));
            }
            step->add_action(action);
        }
        steps->add_step(step);
    }
    return steps;
}

// The tutorial described in its folder; null (with a warning) when its
// description is unusable.
KYBodyTutorial* read_tutorial(const QDir& root, const QString& id)
{
    const QString folder = root.filePath(id);
    const QString path = QDir(folder).filePath("tutorial.json");
    const std::optional<QJsonObject> object = read_object(path, false);
    if (!object)
        return nullptr;
    const QJsonObject& o = *object;

    KYBodyTutorial::Description d;
    d.id = id;
    d.title = o.value("title").toString();
    d.description = o.value("description").toString();
    // toInt() falls back to its default for anything but a whole number, so a type written as "1"
    // in quotes or as 1.5 reads as 0, a tutorial without a project.
    d.session_type = o.value("session_type").toInt(0);
    d.session_filename = o.value("session_filename").toString();
    d.override_model_filename = o.value("override_model").toString();
    d.video_filename = o.value("video").toString();
    d.video_duration = std::max(0, o.value("video_duration").toInt(0));
    d.is_new = o.value("new").toBool(false);
    d.session_md5 = o.value("session_md5").toString();
    if (o.contains("markup_priority"))
    {
        // The stored depth order, back-most first; a malformed one is left
        // out and the tutorial keeps the rest of its description.
        const QJsonArray values = o.value("markup_priority").toArray();
        std::vector<int> order;
        // An oversized array makes this false at the start, and the loop is then never entered.
        bool integers = values.size() <= KYBodyTutorialMarkup::max_items;
        for (int i = 0; integers && i < values.size(); ++i)
        {
            const double v = values.at(i).toDouble(-1.0);
            // An entry that is not a number has become -1 and fails here, as does 1.5, which
            // differs from its floor 1. The first bad entry ends the loop. A value that is not an
            // array gives an empty order, which is_valid_order() refuses, so that case is warned
            // about too.
            integers = values.at(i).isDouble() && v >= 0.0 && v < KYBodyTutorialMarkup::max_items &&
                       v == std::floor(v);
            order.push_back(static_cast<int>(v));
        }
        if (integers && KYBodyTutorialMarkup::is_valid_order(order))
            d.markup = KYBodyTutorialMarkup(order);
        else
            warn("the markup depth order of " + path + " is not a permutation of the bones");
    }

    if (d.session_type != 0 && d.session_type != 1)
    {
        warn("unknown session type in " + path);
        return nullptr;
    }
    // With a project the name is compulsory, as an empty one fails the pattern; the model and
    // video names below may be empty.
    if (d.session_type != 0 && !is_plain_filename(d.session_filename))
    {
        warn("the project of " + path + " is not a plain file name");
        return nullptr;
    }
    for (const QString* name : {&d.override_model_filename, &d.video_filename})
        if (!name->isEmpty() && !is_plain_filename(*name))
        {
            warn("a file of " + path + " is not a plain file name");
            return nullptr;
        }
    // The steps are allocated only here, after the last check that can return null, so a refused
    // description leaves no step objects behind.
    return new KYBodyTutorial(d, folder, read_steps(o.value("steps").toArray()));
}

// The second test sees the group the first may have added. From 0 groups both are added, from 1
// only "learn more", and from 2 on nothing changes.
void add_default_groups(KYBodyTutorialManager* manager)
{
    if (manager->inq_no_tutorial_groups() == 0)
        manager->add_tutorial_group(
            new KYBodyTutorialGroup(QObject::tr("getting started"), QString(), true));
    if (manager->inq_no_tutorial_groups() == 1)
        manager->add_tutorial_group(new KYBodyTutorialGroup(QObject::tr("learn more"), QString(), false));
}

}  // namespace

KYBodyTutorialManager* KYBodyTutorialManagerCreator::create()
{
    const QString app_folder = HLXVisionLib::VString(ZDataPath::inq_app_folder_path().inq_path()).to_q_string();
    return create(QDir(app_folder).filePath("TutorialData"));
}

KYBodyTutorialManager* KYBodyTutorialManagerCreator::create(const QString& tutorial_folder)
{
    auto* manager = new KYBodyTutorialManager(tutorial_folder);
    const QDir root(tutorial_folder);
    // A missing group file is normal and passes without a warning, unlike a missing tutorial.json
    // of a listed id.
    const std::optional<QJsonObject> groups = read_object(root.filePath("tutorials.json"), true);
    if (groups)
    {
        QSet<QString> seen;
        for (const QJsonValue& group_value : groups->value("groups").toArray())
        {
            const QJsonObject g = group_value.toObject();
            // The group is added even when all its tutorials are refused, so it still counts
            // towards the two that add_default_groups() ensures.
            auto* group = new KYBodyTutorialGroup(g.value("title").toString(), g.value("description").toString(),
                                                  g.value("sequenced").toBool(false));
            for (const QJsonValue& id_value : g.value("tutorials").toArray())
            {
                const QString id = id_value.toString();
                if (!is_plain_id(id))
                {
                    warn("tutorial id \"" + id + "\" is not a plain name");
                    continue;
                }
                if (seen.contains(id))
                {
                    warn("tutorial \"" + id + "\" listed twice");
                    continue;
                }
                // The id is marked before its description is read and is shared by all groups. An
                // id whose description was unusable is therefore not tried again, and a second
                // listing in another group is refused as well.
                seen.insert(id);
                if (KYBodyTutorial* tutorial = read_tutorial(root, id))
                {
                    tutorial->read_progress();
                    group->add_tutorial(tutorial);
                }
            }
            manager->add_tutorial_group(group);
        }
    }
    add_default_groups(manager);
    return manager;
}
