import QtQuick 2.15

// Markup stage 5: its sub-header and, while open, the list of the image's
// overlaps (at most 15 rows) that follows the overlap stage's signals; in
// the preview a row is hovered to show its overlap and clicked to swap it.
Column {
    id: stage

    property alias open: subHeader.open
    property alias section_on: subHeader.section_on
    property alias header_text: subHeader.control_text
    property alias been_on: subHeader.been_on
    property alias preview_mode: list.preview_mode

    readonly property int max_rows: 15

    width: parent ? parent.width : 0

    function row(index) {
        return index >= 0 && index < rows.count ? rows.itemAt(index) : null
    }

    Connections {
        target: typeof occlusion_mode !== "undefined" ? occlusion_mode : null
        ignoreUnknownSignals: true
        function onSetNoOcclusions(total_number_occlusions_from_cpp) {
            for (var i = 0; i < rows.count; ++i)
                rows.itemAt(i).set_no_occlusions(total_number_occlusions_from_cpp)
            list.no_occlusions = total_number_occlusions_from_cpp === 0
            list.preview_mode = false
        }
        function onSetCurrentOcclusion(current_occlusion_from_cpp, after_all_resolved_from_cpp) {
            var after = after_all_resolved_from_cpp === undefined ? false : after_all_resolved_from_cpp
            for (var i = 0; i < rows.count; ++i)
                rows.itemAt(i).set_current_occlusion(current_occlusion_from_cpp, after)
        }
        function onSetOcclusionText(occlusion_text_from_cpp, occlusion_index_from_cpp, solved_state_from_cpp) {
            var r = stage.row(occlusion_index_from_cpp)
            if (r)
                r.set_occlusion_text(occlusion_text_from_cpp, solved_state_from_cpp)
        }
        function onSetOcclusionDisabled(occlusion_index_from_cpp) {
            var r = stage.row(occlusion_index_from_cpp)
            if (r)
                r.state = "DISABLED"
        }
        function onMoveToPreview() {
            for (var i = 0; i < rows.count; ++i)
                rows.itemAt(i).state = "PREVIEW"
            list.preview_mode = true
        }
    }

    MarkupSubHeader {
        id: subHeader
        objectName: "stage5_header"
        control_text: qsTr("5. adjust overlaps")
        open: false
        section_on: false
        show_mouse_area: section_on && !open
    }

    Item { width: 1; height: dpi.scaled_value(1); visible: stage.visible && subHeader.open }

    Column {
        id: list
        objectName: "stage5_list"

        property bool preview_mode: false
        property bool no_occlusions: false

        width: parent.width
        spacing: dpi.scaled_value(2.0)
        visible: stage.visible && subHeader.open

        Repeater {
            id: rows
            model: stage.max_rows
            KYBodyMarkupOcclusionItem {
                objectName: "occlusion_row_" + index
                value: index
                onClicked: if (typeof occlusion_mode !== "undefined" && occlusion_mode) occlusion_mode.toggle_occlusion(value)
                onEntered: if (typeof occlusion_mode !== "undefined" && occlusion_mode) occlusion_mode.preview_occlusion(value, true)
                onExited: if (typeof occlusion_mode !== "undefined" && occlusion_mode) occlusion_mode.preview_occlusion(value, false)
            }
        }
    }

    Text {
        objectName: "stage5_no_occlusions"
        width: parent.width
        leftPadding: 2 * dpi.scaled_property("HSPACE_BEFORE_TEXT1")
        text: qsTr("No overlaps found on this image")
        visible: stage.visible && subHeader.open && list.no_occlusions
        color: properties.get("SECTION_HEADER_TEXT_COLOR")
        font.pixelSize: dpi.scaled_property("SLIDER_TEXT_HEIGHT")
        font.family: "Verdana"
        font.letterSpacing: 0.5
        wrapMode: Text.WordWrap
    }

    Item { width: 1; height: dpi.scaled_property("VSPACE_AFTER_CONTROLS"); visible: stage.visible && subHeader.open }
}
