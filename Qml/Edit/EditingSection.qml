import QtQuick 2.15

// One collapsible section of the edit column: the header and, while open,
// the section's own controls (its default children) in a column. The
// header's on/off button reaches the native mode through
// `core_mode_object.set_section_on_from_qml`; the native side sets the
// state back through the signal hub, which the mode drops while busy.
Item {
    id: section

    property bool inMarkup: false
    property alias section_on: header_item.section_on
    property bool liteMode: false
    property bool liteModeMovingHelp: false
    property bool highlighted_descendant: false
    readonly property bool highlight_permitted: !inMarkup
    property string section_title: ""
    property string section_handle: ""
    property color section_identifier_color: properties.get("SHAPE_SECTION_IDENTIFIER_COLOR")
    property var core_mode_object: null
    property string core_mode_name: ""
    property var moving_help: null
    property bool enabled_in_lite_mode: false
    property string help_icon_base_name: "shape"
    property bool use_lite_mode_help: false
    property bool section_on_off_enabled: true
    readonly property alias header: header_item
    // The open flag; the column closes the other sections through it.
    property bool open: false
    // The native side's enabling of the section.
    property bool core_enabled: true
    readonly property bool header_enabled: core_enabled && (enabled_in_lite_mode || !liteMode)
    readonly property alias body: body_item
    default property alias controls: controls_column.data

    signal sectionOpened(Item section)
    signal sectionOpenedByUser()
    // The lite-mode help sequence was asked for.
    signal liteModeHelpRequested()

    state: open ? "OPEN" : (highlighted_descendant ? "OPEN_FOR_HIGHLIGHTING" : "CLOSED")
    states: [
        State { name: "OPEN" },
        State { name: "OPEN_FOR_HIGHLIGHTING" },
        State { name: "CLOSED" }
    ]
    onStateChanged: {
        if (state === "OPEN")
            sectionOpened(section)
    }

    width: parent ? parent.width : 0
    height: header_item.height + body_item.height

    function open_section() { open = true }
    function close_section() { open = false }
    function is_open(properly_open) {
        return properly_open ? state === "OPEN" : state !== "CLOSED"
    }

    onHeader_enabledChanged: console.log("Section enabled for " + help_icon_base_name + ": " + header_enabled)

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        ignoreUnknownSignals: true
        function onResetQMLAfterProjectClose() {
            header_item.section_on = true
            section.core_enabled = true
        }
        function onSetSectionOn(section_name_from_core, section_on_from_core) {
            if (section_name_from_core === section.section_handle && header_item.section_enabled)
                header_item.section_on = section_on_from_core
        }
        function onSetSectionEnabled(section_name_from_core, section_enabled_from_core) {
            if (section_name_from_core === header_item.handle)
                section.core_enabled = section_enabled_from_core
        }
    }

    EditingHeader {
        id: header_item
        width: section.width
        title_text: section.section_title
        handle: section.section_handle
        liteMode: section.liteMode
        section_open: section.state === "OPEN"
        section_enabled: section.header_enabled
        identifier_color: section.section_identifier_color
        help_base_name: section.help_icon_base_name
        section_on_off_enabled: section.section_on_off_enabled
        help_tooltip: qsTr("%1 help").arg(section.section_title)
        edit_off_tooltip: qsTr("disable %1 section").arg(section.section_title)
        edit_on_tooltip: qsTr("enable %1 section").arg(section.section_title)
        title_tooltip: section.state === "OPEN" ? ""
                       : !section.header_enabled ? (section.liteMode ? qsTr("Not available in lite mode")
                                                                    : qsTr("Section disabled"))
                       : "<center>" + qsTr("click to open") + "<br/>" + qsTr("%1 section").arg(section.section_title)
                         + "</center>"
        onSection_onChanged: {
            if (section.core_mode_object)
                section.core_mode_object.set_section_on_from_qml(section_on)
        }
        onHeaderPressed: {
            if (section.inMarkup) {
                if (typeof ky_main !== "undefined" && ky_main)
                    ky_main.returnToEdit(section.core_mode_name)
                return
            }
            if (section.is_open(true)) {
                section.close_section()
            } else {
                section.open_section()
                section.sectionOpenedByUser()
            }
        }
        onHelpPressed: {
            if (section.use_lite_mode_help && section.liteMode)
                section.liteModeHelpRequested()
            else if (section.moving_help)
                section.moving_help.start_help()
        }
    }

    Item {
        id: body_item
        objectName: "section_body"
        y: header_item.height
        width: section.width
        height: section.state === "CLOSED" ? 0 : controls_column.height
        clip: true
        Behavior on height {
            NumberAnimation { easing.type: Easing.InOutCubic; duration: 200 }
        }

        Rectangle {
            width: dpi.scaled_property("SECTION_IDENTIFIER_WIDTH")
            height: parent.height
            color: section.section_identifier_color
        }

        Column {
            id: controls_column
            x: dpi.scaled_property("SECTION_IDENTIFIER_WIDTH")
            width: section.width - x
        }
    }
}
