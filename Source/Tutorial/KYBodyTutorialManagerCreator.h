// KYBodyTutorialManagerCreator: builds the tutorial manager from the
// description files of the tutorial folder ("TutorialData" in the data
// folder):
//
//   TutorialData/tutorials.json   the groups, in home-page order:
//     {"groups": [{"title": "...", "description": "...", "sequenced": true,
//                  "tutorials": ["markup1", "markup2"]}, ...]}
//   TutorialData/<id>/tutorial.json   one tutorial:
//     {"title": "...", "description": "...", "session_type": 1,
//      "session_filename": "markup1.kyw", "session_md5": "<hex>",
//      "override_model": "fit.kbm", "video": "markup1.mp4",
//      "video_duration": 30, "new": false,
//      "steps": [{"title": "...", "text": "...", "highlight": "MainUI.Toolbar",
//                 "actions": [{"type": "click", "target": "MainUI.Toolbar.ButtonSave",
//                              "conditions": [{"property": "enabled", "value": true}]}]}]}
//
// Ids and file names are plain names (letters, digits, "_", "-" and, for
// file names, "."), never paths. A missing group file gives the two groups
// empty; an unreadable, oversized or malformed file is reported and left
// out (a tutorial) or gives the two empty groups (the group file). There
// are always at least two groups.
#pragma once

#include <QString>

class KYBodyTutorialManager;

class KYBodyTutorialManagerCreator
{
public:
    // From the application folder's "TutorialData"; the progress of every
    // tutorial is read from the settings. The caller owns the result.
    static KYBodyTutorialManager* create();
    static KYBodyTutorialManager* create(const QString& tutorial_folder);

    // Description files larger than this are refused.
    static constexpr qint64 s_max_file_bytes = 1 << 20;
};
