// KYBodyModeProgress: for the open photograph, which markup stages the user
// has visited, which parts of the markup changed since the edit modes were
// last built, and whether the modes are being (re)built right now. The
// session owns one and exposes it to QML as "progress"; leaving markup reads
// it to decide between rebuilding the edit modes and bringing them up to
// date. GUI thread only.
#pragma once

#include <QObject>

class KYBodyModeProgress : public QObject
{
    Q_OBJECT

public:
    explicit KYBodyModeProgress(QObject* parent = nullptr);
    ~KYBodyModeProgress() override = default;

    void set_been_in_editing_mode(bool value) { been_in_editing_mode = value; }
    void set_been_in_gender_mode(bool value) { been_in_gender_mode = value; }
    void set_been_in_skeleton_mode(bool value) { been_in_skeleton_mode = value; }
    void set_been_in_curve_mode(bool value) { been_in_curve_mode = value; }
    void set_been_in_occlusion_mode(bool value) { been_in_occlusion_mode = value; }
    void set_face_changed(bool value) { face_changed = value; }
    void set_gender_changed(bool value) { gender_changed = value; }
    void set_curves_changed_flag(bool value) { curves_changed = value; }
    void set_skeleton_changed_flag(bool value) { skeleton_changed = value; }
    void set_occlusions_changed_flag(bool value) { occlusions_changed = value; }
    // Emits processing_changed when the value changes, and only then.
    void set_processing(bool value);

    bool inq_face_changed() const { return face_changed; }
    bool inq_gender_changed() const { return gender_changed; }
    bool inq_curves_changed() const { return curves_changed; }
    bool inq_skeleton_changed() const { return skeleton_changed; }
    bool inq_occlusions_changed() const { return occlusions_changed; }
    // Any of the five changed flags.
    bool inq_markup_changed() const;

    // The four markup stages' visited flags; the editing flag stays.
    void set_been_in_markup_modes(bool value);
    // Clears all five visited and all five changed flags; processing stays.
    void reset_all();

    // The QML reads these (and only these) through the meta-object.
    Q_INVOKABLE bool inq_been_in_editing_mode() const { return been_in_editing_mode; }
    Q_INVOKABLE bool inq_been_in_gender_mode() const { return been_in_gender_mode; }
    Q_INVOKABLE bool inq_been_in_curve_mode() const { return been_in_curve_mode; }
    Q_INVOKABLE bool inq_been_in_skeleton_mode() const { return been_in_skeleton_mode; }
    Q_INVOKABLE bool inq_been_in_occlusion_mode() const { return been_in_occlusion_mode; }
    Q_INVOKABLE bool inq_processing() const { return processing; }
    // Clears the five changed flags.
    Q_INVOKABLE void reset_changed_flags();

signals:
    void processing_changed();

private:
    bool been_in_editing_mode = false;
    bool been_in_gender_mode = false;
    bool been_in_skeleton_mode = false;
    bool been_in_curve_mode = false;
    bool been_in_occlusion_mode = false;
    bool face_changed = false;
    bool gender_changed = false;
    bool curves_changed = false;
    bool skeleton_changed = false;
    bool occlusions_changed = false;
    bool processing = false;
};
