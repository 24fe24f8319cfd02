import QtQuick 2.15
import "../../JavaScript/ImageUtils.js" as ImageUtils

// Markup stage 4: its sub-header and, while the stage is open, a body figure
// with the curves of the current curve set and five numbered colour boxes
// that select a curve set (numbered in the visiting order). The figure
// follows the native curve widget signals (gender and curve set).
Column {
    id: stage

    property alias open: subHeader.open
    property alias section_on: subHeader.section_on
    property alias been_on: subHeader.been_on
    property bool isFemale: true
    property int curveSet: 0
    // The overlay of each curve set; the side words name the figure's side,
    // opposite to the body's.
    readonly property var curve_names: ["leftArm", "rightArm", "torso", "leftLeg", "rightLeg"]

    width: parent ? parent.width : 0

    function figure_source() {
        return ImageUtils.image_path(isFemale ? "mark-up images/female.svg" : "mark-up images/male.svg")
    }
    function curves_source(curve_set) {
        return ImageUtils.image_path("CurveWidget/curves-" + (isFemale ? "female" : "male") + "-"
                                     + curve_names[curve_set] + ".svg")
    }
    function select_curve_set(curve_set) {
        if (typeof adjust_curve_mode !== "undefined" && adjust_curve_mode)
            adjust_curve_mode.setCurrentCurveSet(curve_set)
    }

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        ignoreUnknownSignals: true
        function onSetCurveWidgetFemale(female) { stage.isFemale = female }
        function onSetCurveWidgetSet(curve_set) { stage.curveSet = curve_set }
    }

    MarkupSubHeader {
        id: subHeader
        objectName: "stage4_header"
        control_text: qsTr("4. adjust curves")
        open: false
        show_mouse_area: section_on && !open
    }

    Column {
        id: body
        objectName: "stage4_body"
        width: parent.width
        visible: stage.visible && subHeader.open

        Item { width: 1; height: dpi.scaled_value(2) }

        Item {
            id: figureArea
            width: parent.width
            height: figure.height

            Image {
                id: figure
                objectName: "curve_figure"
                anchors.horizontalCenter: parent.horizontalCenter
                width: dpi.scaled_value(15)
                height: width * 1.2
                sourceSize.width: width
                sourceSize.height: height
                source: stage.figure_source()

                Repeater {
                    model: 5
                    Image {
                        objectName: "curves_" + index
                        anchors.fill: parent
                        sourceSize.width: width
                        sourceSize.height: height
                        visible: stage.curveSet === index
                        source: stage.curves_source(index)
                    }
                }
            }

            // Number, colour, place on the figure and curve set.
            Repeater {
                model: [
                    { value: 1, colour: "RIGHT_UPPER_ARM_COLOR", side: -1, row: 1, curve_set: 0 },
                    { value: 2, colour: "LEFT_UPPER_ARM_COLOR", side: 1, row: 1, curve_set: 1 },
                    { value: 3, colour: "RIGHT_UPPER_LEG_COLOR", side: -1, row: 5, curve_set: 3 },
                    { value: 4, colour: "LEFT_UPPER_LEG_COLOR", side: 1, row: 5, curve_set: 4 },
                    { value: 5, colour: "", side: 0, row: 3, curve_set: 2 }
                ]
                KYBodyMarkupColorBox {
                    objectName: "colour_box_" + modelData.value
                    value: modelData.value
                    color: modelData.colour === "" ? "white" : properties.get(modelData.colour)
                    x: modelData.side < 0 ? figure.x - dpi.scaled_value(8)
                       : modelData.side > 0 ? figure.x + figure.width
                       : figure.x + (figure.width - width) / 2
                    y: figure.y + figure.height * modelData.row / 8
                    onClicked: stage.select_curve_set(modelData.curve_set)
                }
            }
        }

        Item { width: 1; height: dpi.scaled_property("VSPACE_AFTER_CONTROLS") }
        Text {
            objectName: "stage4_hint"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("click on the colored number to change body part")
            font.family: "DejaVu Sans"
            font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT"))
            color: properties.get("SLIDER_TEXT_COLOR")
        }
        Item { width: 1; height: dpi.scaled_property("VSPACE_AFTER_CONTROLS") }
    }
}
