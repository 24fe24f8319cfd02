import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Controls"

Item {
    width: 600
    height: 300

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    KYBodyCheckBox {
        id: check
        width: 560
        checkbox_text: "show outline"
        offset_level: 1
    }

    KYBodyTextButton {
        id: textButton
        y: 100
        text: "OK"
        color: "#c5966a"
    }

    KYBodyTextButton {
        id: emptyButton
        y: 150
        text: ""
    }

    Item {
        y: 200
        width: 300
        height: 60
        KYBodyControlText { id: controlText }
    }

    SignalSpy { id: checkSpy; target: check; signalName: "checkboxClicked" }
    SignalSpy { id: clickSpy; target: textButton; signalName: "clicked" }

    TestCase {
        name: "SmallControls"
        when: windowShown

        function init() {
            check.checked = true
            checkSpy.clear()
            clickSpy.clear()
        }

        function test_check_box_layout() {
            compare(check.height, 40)
            var box = findChild(check, "checkbox_box")
            compare(box.x, dpi.scaled_property("HSPACE_BEFORE_SLIDER"))
            compare(box.width, 16)
            compare(findChild(check, "checkbox_mark").width, 10)
            compare(findChild(check, "checkbox_mark").visible, true)
        }

        function test_check_box_toggles_by_box_and_label() {
            var box = findChild(check, "checkbox_box")
            mouseClick(box, 3, 3)
            compare(check.checked, false)
            compare(findChild(check, "checkbox_mark").visible, false)
            compare(checkSpy.count, 1)
            compare(checkSpy.signalArguments[0][0], false)
            // The label, indented by one level.
            var label_x = dpi.scaled_property("SLIDER_LEVEL_OFFSET") + dpi.scaled_property("HSPACE_BEFORE_SLIDER_TEXT")
            mouseClick(check, label_x + 3, check.height / 2)
            compare(check.checked, true)
            compare(checkSpy.signalArguments[1][0], true)
        }

        function test_text_button_size_and_press() {
            compare(textButton.width, textButton.text_width + dpi.scaled_value(4))
            compare(textButton.height, textButton.text_height + dpi.scaled_value(4))
            compare(textButton.radius, 2)
            compare("" + textButton.border.color, "#c5966a")
            verify(emptyButton.width >= dpi.scaled_value(1.5))
            mousePress(textButton, 3, 3)
            compare(textButton.opacity, 0.8)
            mouseRelease(textButton, 3, 3)
            compare(textButton.opacity, 1.0)
            compare(clickSpy.count, 1)
        }

        function test_control_text() {
            compare(controlText.text, "default")
            compare(controlText.x, dpi.scaled_value(10))
            compare(controlText.width, 300 - 2 * dpi.scaled_value(10))
            compare(controlText.wrapMode, Text.WordWrap)
        }
    }
}
