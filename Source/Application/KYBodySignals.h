// KYBodySignals: the one object through which native code reports to the
// QML interface (the context property "ky_signals"). QML listens with
// Connections on it and reads the arguments by the parameter names below,
// so those names are part of the interface and must not change.
//
// Signals are emitted on the GUI thread, except showMaleFemaleDialog,
// setStage2ControlsBeenOn and showFinishMarkupDialog, which the body fit
// emits from the mode-initialiser thread; connections of the automatic kind
// deliver those as queued calls on the GUI thread. The hub keeps no state
// but its controller.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <QObject>
#include <QString>

class KYBodyMain;

namespace BodySculpting {
class BodyModelFace;
}

class KYBodySignals : public QObject
{
    Q_OBJECT

public:
    explicit KYBodySignals(KYBodyMain* main);
    ~KYBodySignals() override = default;

    KYBodyMain* inq_main() const { return main; }

    // setHelpPanel(name, female, true) with the female flag of the face of
    // the session's current body model; (name, true, true) while there is
    // none. The markup modes call it as they start and step on.
    void set_help_panel(HLXVisionLib::VString help_panel_name);
    // setShapeModeGender with the female flag of the current body model's
    // face. Without one there is no gender to show: a warning, no signal.
    void set_shape_mode_gender();

signals:
    void setShapeModeGender(bool genderFemale);
    void showMessageDialog(QString message_title, QString message_text);
    void showMessageAfterFirstMarkup();
    void hideHelpPanel();
    void setHelpPanel(QString help_panel_name, bool isFemale, bool reset_panel_index);
    void updateUndoRedo(bool can_undo, bool can_redo);
    void showMaleFemaleDialog(bool male_female_visible);
    void gotoQMLMarkupStage(int new_markup_stage);
    void setStage2ControlsBeenOn();
    void allowQMLMarkupStage(int new_markup_stage);
    void resetQMLCumulativeMarkupStage(int new_cumulative_markup_stage);
    void gotoQMLEditMode(QString section_name_from_core);
    void setSectionOn(QString section_name_from_core, bool section_on_from_core);
    void setSectionEnabled(QString section_name_from_core, bool section_enabled_from_core);
    void closeAllEditSections();
    void initialisationCompleted();
    void projectOpenedOrClosed();
    void configureInterface(bool lite_mode);
    // Nothing handles it: emitting it returns false.
    bool windowModified();
    void updateTitleBarFilename(QString filenameString);
    void updateTitleBarModified(bool modified);
    void setAlreadyEditedFlag(bool already_edited_flag);
    void enableZoomToFace(bool zoom_to_face_enabled);
    void setFilePath(QString file_path_from_core);
    void setCurveWidgetFemale(bool female);
    void setCurveWidgetSet(int curve_set);
    void setLeftRightCanvasTitleText(QString new_left_text, QString new_right_text);
    void setLeftRightCanvasTitleBackgroundColor(QString new_color);
    void setSlider(QString slider_name_from_core, double slider_value_from_core, bool slider_disabled_from_core);
    void setSliderEnabled(QString slider_name_from_core, bool slider_enabled_from_core);
    void closeSliderHierarchy();
    void showFinishMarkupDialog(bool show_dialog_from_core);
    void setToolsModeTool(QString tool_name_from_core);
    void showFaceNotFrontalCheckbox(bool show_dialog_from_core);
    void returnKeyboardFocusToQML();
    void setShowEnhanced(bool showing_enhanced_from_core);
    void setAnimating(bool selected_from_core);
    void resetQMLAfterProjectClose();
    void showHomePage();
    void showFaceMessageDialog(QString text_from_core, bool visibility_from_core);
    void showMissedFaceBox();
    void sessionStarted();
    void addRecentFile(QString file_url);
    void showWarpFixerRightCanvasDialog();
    void setTutorial(QString tutorial_id);
    void setNextPrevArrowsVisible(bool next_visible_from_core, bool prev_visible_from_core);

private:
    // Null without a controller, an open project or a current body model.
    BodySculpting::BodyModelFace* current_face() const;

    KYBodyMain* main;
};
