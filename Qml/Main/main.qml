import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Window 2.15
import Qt.labs.settings 1.0
import com.nimbrel.kybody 1.0

ApplicationWindow {
    id: mainWindow
    objectName: "main_window"

    width: 640
    height: 480
    minimumWidth: 400
    minimumHeight: 300
    visible: false
    color: properties.get("BACKGROUND_COLOR")

    property bool force_close: false
    property bool modified: false
    property string filename_string: ""
    property string modified_string: modified ? " *" : ""

    title: "Kelvary Body" + filename_string + modified_string

    property var component_map: ({ "MainUI": mainUI })

    ApplicationProperties {
        id: properties
    }

    KYBodyScaling {
        id: dpi
        qmlScaling: settings.qmlScaling
        screen_limit: Screen.height / (4.0 * properties.get("NAVIGATOR_SECTION_HEIGHT") * pixel_density)
    }

    Settings {
        id: settings
        property real qmlScaling: (Math.min(1.3, Screen.height / (5.0 * properties.get("NAVIGATOR_SECTION_HEIGHT")
                                                                  * dpi.pixel_density)) + 0.6) / 2.0
    }

    function show_main_window() {
        mainWindow.visible = true
        if (ky_main.inqCommandLineFile())
            ky_main.loadCommandLineFile()
    }

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        function onInitialisationCompleted() { mainWindow.show_main_window() }
        function onUpdateTitleBarModified(modified) { mainWindow.modified = modified }
    }

    Rectangle {
        id: mainUI
        objectName: "main_ui"
        anchors.fill: parent
        color: properties.get("BACKGROUND_COLOR")

        Rectangle {
            id: rightCanvasContainer
            objectName: "right_canvas_container"
            anchors.fill: parent
            color: properties.get("CANVAS_BORDER_COLOR")
            radius: 2
            clip: true

            KYBodyImageCanvas {
                id: rightImageCanvas
                objectName: "right_image_canvas"
                anchors.fill: parent
                anchors.margins: dpi.scaled_property("CANVAS_BORDER_WIDTH")
            }

            KYBodyCanvas {
                id: rightCanvas
                objectName: "right_canvas"
                anchors.fill: rightImageCanvas
            }
        }
    }
}
