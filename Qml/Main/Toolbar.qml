import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../Controls"
import "../../JavaScript/ImageUtils.js" as ImageUtils
import "../../JavaScript/SessionUtils.js" as SessionUtils

// The row of buttons at the top of the control column: home, save, export,
// undo, redo and help. Reads the window's state (`mainWindow`) and acts
// through the session, the controller and the dialogs.
Rectangle {
    id: root
    color: properties.get("SECTION_COLOR")

    property bool inMarkup: false
    readonly property real height_when_visible: dpi.scaled_value(properties.get("TOOLBAR_ICON_HEIGHT")
                                                                 + 2 * properties.get("TOOLBAR_HORIZONTAL_SPACER"))
    readonly property real effective_height: visible ? height_when_visible : 0
    readonly property bool save_enabled: visible && !mainWindow.home_page_visible && !inMarkup
                                         && !mainWindow.plugin_mode && !mainWindow.in_tutorial
    readonly property string save_disabled_text: mainWindow.plugin_mode ? qsTr("disabled in plugin")
                                               : mainWindow.in_tutorial ? qsTr("disabled in tutorials") : ""

    readonly property var component_map: ({
        "ButtonHome": homeButton, "ButtonSave": saveButton, "ButtonExport": exportButton,
        "ButtonUndo": undoButton, "ButtonRedo": redoButton, "ButtonHelp": helpButton
    })

    // The help button's press: the main moving help starts from it.
    signal helpRequested()

    height: height_when_visible

    function _tooltip(first, second) {
        return "<center>" + first + "<br/>" + second + "</center>"
    }

    function _in_brackets(first, reason) {
        return reason === "" ? first : first + " (" + reason + ")"
    }

    // "tool bar/<base><separator><state>.svg": "a" normal, "b" rollover,
    // "inactive" disabled, "c" pressed.
    function _pictures(button, base, separator) {
        var picture = function(state) { return ImageUtils.image_path("tool bar/" + base + separator + state + ".svg") }
        button.main_image_source = picture("a")
        button.rollover_image_source = picture("b")
        button.disabled_image_source = picture("inactive")
        button.pressed_image_source = picture("c")
        button.selected_image_source = picture("a")
    }

    // Home: in plug-in mode the picture goes back to the host program;
    // otherwise the session closes, after the save question when needed.
    function home_pressed() {
        SessionUtils.close_or_ask(mainWindow, session, dialogs, inMarkup)
    }

    function save_pressed() {
        var filename = "" + session.inq_filename()
        if (filename === "")
            dialogs.save_as_file_dialog_open()
        else
            session.save_project(filename)
    }

    component ToolbarButton: KYBodyImageButton {
        Layout.preferredWidth: dpi.scaled_property("TOOLBAR_ICON_HEIGHT")
        Layout.preferredHeight: dpi.scaled_property("TOOLBAR_ICON_HEIGHT")
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: dpi.scaled_property("TOOLBAR_HORIZONTAL_SPACER")
        anchors.rightMargin: dpi.scaled_property("TOOLBAR_HORIZONTAL_SPACER")
        spacing: dpi.scaled_property("TOOLBAR_HORIZONTAL_SPACER")

        ToolbarButton {
            id: homeButton
            objectName: "toolbar_home"
            tt_text: mainWindow.plugin_mode ? root._tooltip(qsTr("save and return<br/>to software"), qsTr("ctrl+w"))
                                            : root._tooltip(qsTr("close and return<br/>to homepage"), qsTr("ctrl+w"))
            Component.onCompleted: root._pictures(homeButton, mainWindow.plugin_mode ? "pluginClose" : "homeClose", "_")
            onClicked: {
                if (!disabled)
                    root.home_pressed()
            }
        }

        ToolbarButton {
            id: saveButton
            objectName: "toolbar_save"
            disabled: !root.save_enabled
            tt_text: "<center>" + qsTr("save project") + " ("
                     + (root.save_disabled_text !== "" ? root.save_disabled_text : qsTr("ctrl+s")) + ")</center>"
            Component.onCompleted: root._pictures(saveButton, "save", "_")
            onClicked: {
                if (!disabled)
                    root.save_pressed()
            }
        }

        ToolbarButton {
            id: exportButton
            objectName: "toolbar_export"
            disabled: !root.save_enabled
            tt_text: "<center>" + root._in_brackets(qsTr("export final image"), root.save_disabled_text) + "</center>"
            Component.onCompleted: root._pictures(exportButton, "export", "_")
            onClicked: {
                if (!disabled)
                    dialogs.export_image_file_dialog_open()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: dpi.scaled_property("TOOLBAR_VERTICAL_SPACER")
        }

        ToolbarButton {
            id: undoButton
            objectName: "toolbar_undo"
            disabled: !mainWindow.can_undo
            tt_text: root._tooltip(qsTr("undo"), qsTr("ctrl+z"))
            Component.onCompleted: root._pictures(undoButton, "un-do", "_")
            onClicked: {
                if (!disabled)
                    ky_main.undo()
            }
        }

        ToolbarButton {
            id: redoButton
            objectName: "toolbar_redo"
            disabled: !mainWindow.can_redo
            tt_text: root._tooltip(qsTr("redo"), qsTr("ctrl+y"))
            Component.onCompleted: root._pictures(redoButton, "re-do", "_")
            onClicked: {
                if (!disabled)
                    ky_main.redo()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: dpi.scaled_property("TOOLBAR_VERTICAL_SPACER")
        }

        ToolbarButton {
            id: helpButton
            objectName: "toolbar_help"
            tt_text: qsTr("help")
            Component.onCompleted: root._pictures(helpButton, "help", "-")
            onClicked: root.helpRequested()
        }
    }
}
