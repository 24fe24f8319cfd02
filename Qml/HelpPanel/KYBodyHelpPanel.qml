import QtQuick 2.15

// The help panel beside the picture views during markup: a title bar and
// the help of the current stage. Shown in markup while the setting
// "showHelpWindow" is on; the native side names the help to show.
Rectangle {
    id: root
    objectName: "help_panel"
    width: dpi.scaled_property("HELP_PANEL_WIDTH")
    color: properties.get("HELP_PANEL_COLOR")
    radius: 6
    clip: true

    property bool markup_mode: false
    property bool hidden_by_native: false
    property string help_panel_name: ""
    property bool is_female: false
    property int panel_index: 0
    readonly property bool shown: markup_mode && settings.showHelpWindow && !hidden_by_native
    // The width the picture views give up for the panel.
    readonly property real effective_width: shown ? width : 0

    visible: shown

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        function onSetHelpPanel(help_panel_name, isFemale, reset_panel_index) {
            root.help_panel_name = help_panel_name
            root.is_female = isFemale
            if (reset_panel_index)
                root.panel_index = 0
            root.hidden_by_native = false
        }
        function onHideHelpPanel() { root.hidden_by_native = true }
    }

    Rectangle {
        id: titleBar
        width: parent.width
        height: dpi.scaled_property("HELP_PANEL_TITLE_HEIGHT")
        color: properties.get("SECTION_COLOR")
        Text {
            objectName: "help_panel_title"
            x: dpi.scaled_property("HELP_PANEL_HSPACE_BEFORE")
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("help")
            color: properties.get("HELP_PANEL_HEADER_TEXT_COLOR")
            font.family: properties.font_family
            font.letterSpacing: 0.5
            font.pixelSize: Math.max(1, dpi.scaled_property("HELP_PANEL_TITLE_TEXT_HEIGHT"))
        }
    }
}
