import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Markup"

// The stage-4 controls of the markup section against recording stand-ins of
// the native objects: the figure and curve pictures follow the curve widget
// signals, the five colour boxes select their curve sets, their colours and
// places on the figure, and the body hidden while the stage is closed.
Item {
    id: root
    width: 400
    height: 600

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 2.0; qmlScaling: 1.0; screen_limit: 10.0 }

    QtObject {
        id: ky_signals
        signal setCurveWidgetFemale(bool female)
        signal setCurveWidgetSet(int curve_set)
    }
    QtObject {
        id: adjust_curve_mode
        property var calls: []
        function setCurrentCurveSet(s) { calls.push(s); calls = calls }
    }

    Component {
        id: controlsComponent
        Column {
            width: 300
            property alias stage: stage
            KYBodyMarkupStage4Controls { id: stage; section_on: true }
        }
    }

    TestCase {
        id: testCase
        name: "KYBodyMarkupStage4Controls"
        when: windowShown

        property var holder: null
        property var stage: null

        function init() {
            adjust_curve_mode.calls = []
            holder = createTemporaryObject(controlsComponent, root)
            verify(holder !== null)
            stage = holder.stage
        }

        function find(name) {
            var item = findChild(stage, name)
            verify(item !== null, name)
            return item
        }

        function ends_with(url, tail) {
            var s = String(url)
            return s.substring(s.length - tail.length) === tail
        }

        function open_stage() {
            mouseClick(find("stage4_header"))
            compare(stage.open, true)
            tryCompare(find("stage4_body"), "visible", true)
        }

        function test_defaults_and_closed() {
            compare(stage.isFemale, true)
            compare(stage.curveSet, 0)
            compare(find("stage4_body").visible, false)
            compare(find("stage4_header").control_text, "4. adjust curves")
        }

        function test_figure_follows_the_signals() {
            open_stage()
            var figure = find("curve_figure")
            verify(ends_with(figure.source, "mark-up images/female.svg"))
            tryCompare(figure, "status", Image.Ready)
            compare(figure.width, dpi.scaled_value(15))
            var female = ["leftArm", "rightArm", "torso", "leftLeg", "rightLeg"]
            for (var s = 0; s < 5; ++s) {
                ky_signals.setCurveWidgetSet(s)
                compare(stage.curveSet, s)
                for (var k = 0; k < 5; ++k)
                    compare(find("curves_" + k).visible, k === s, "set " + s + " picture " + k)
                var pic = find("curves_" + s)
                verify(ends_with(pic.source, "CurveWidget/curves-female-" + female[s] + ".svg"), String(pic.source))
                tryCompare(pic, "status", Image.Ready)
            }
            ky_signals.setCurveWidgetFemale(false)
            compare(stage.isFemale, false)
            verify(ends_with(figure.source, "mark-up images/male.svg"))
            tryCompare(figure, "status", Image.Ready)
            ky_signals.setCurveWidgetSet(3)
            verify(ends_with(find("curves_3").source, "CurveWidget/curves-male-leftLeg.svg"))
            tryCompare(find("curves_3"), "status", Image.Ready)
        }

        function test_colour_boxes_data() {
            return [
                { tag: "1", value: 1, colour: properties.get("RIGHT_UPPER_ARM_COLOR"), curve_set: 0, row: 1, side: -1 },
                { tag: "2", value: 2, colour: properties.get("LEFT_UPPER_ARM_COLOR"), curve_set: 1, row: 1, side: 1 },
                { tag: "3", value: 3, colour: properties.get("RIGHT_UPPER_LEG_COLOR"), curve_set: 3, row: 5, side: -1 },
                { tag: "4", value: 4, colour: properties.get("LEFT_UPPER_LEG_COLOR"), curve_set: 4, row: 5, side: 1 },
                { tag: "5", value: 5, colour: "white", curve_set: 2, row: 3, side: 0 }
            ]
        }

        function test_colour_boxes(data) {
            open_stage()
            var box = find("colour_box_" + data.value)
            var figure = find("curve_figure")
            compare(box.color, data.colour)
            compare(box.value, data.value)
            fuzzyCompare(box.y, figure.y + figure.height * data.row / 8, 1e-6)
            if (data.side < 0)
                fuzzyCompare(box.x, figure.x - dpi.scaled_value(8), 1e-6)
            else if (data.side > 0)
                fuzzyCompare(box.x, figure.x + figure.width, 1e-6)
            else
                fuzzyCompare(box.x + box.width / 2, figure.x + figure.width / 2, 1e-6)
            mouseClick(box)
            compare(adjust_curve_mode.calls, [data.curve_set])
        }
    }
}
