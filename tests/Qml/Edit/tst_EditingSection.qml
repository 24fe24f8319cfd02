import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Edit"

// The section frame: the header opening and closing it, the on/off button
// reaching the native mode, the hub's section state and enabling, a
// disabled or lite-mode header ignoring presses, the markup return.
Item {
    id: top
    width: 400
    height: 400

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    QtObject {
        id: ky_signals
        signal setSectionOn(string section_name_from_core, bool section_on_from_core)
        signal setSectionEnabled(string section_name_from_core, bool section_enabled_from_core)
        signal resetQMLAfterProjectClose()
    }
    QtObject {
        id: ky_main
        property var returned: []
        function returnToEdit(name) { returned.push(name) }
    }
    QtObject {
        id: mode
        property var calls: []
        function set_section_on_from_qml(on) { calls.push(on) }
    }

    EditingSection {
        id: section
        width: 400
        section_title: "shape sliders"
        section_handle: "shape sliders"
        core_mode_object: mode
        core_mode_name: "EDIT_SHAPE"
        Rectangle { width: 100; height: 80; color: "red" }
    }

    SignalSpy { id: opened; target: section; signalName: "sectionOpened" }
    SignalSpy { id: byUser; target: section; signalName: "sectionOpenedByUser" }

    TestCase {
        name: "EditingSection"
        when: windowShown

        function init() {
            section.open = false
            section.inMarkup = false
            section.liteMode = false
            section.core_enabled = true
            section.highlighted_descendant = false
            section.section_on = true
            mode.calls = []
            ky_main.returned = []
            opened.clear()
            byUser.clear()
        }

        function press_header() {
            mousePress(section.header, 5, section.header.height / 2)
            mouseRelease(section.header, 5, section.header.height / 2)
        }

        function test_header_opens_and_closes() {
            compare(section.state, "CLOSED")
            press_header()
            compare(section.state, "OPEN")
            compare(opened.count, 1)
            compare(byUser.count, 1)
            tryCompare(section.body, "height", 80)
            verify(section.header.on_off_button.visible)
            verify(section.header.help_button.visible)
            press_header()
            compare(section.state, "CLOSED")
            tryCompare(section.body, "height", 0)
        }

        function test_highlighting_opens_without_the_open_state() {
            section.highlighted_descendant = true
            compare(section.state, "OPEN_FOR_HIGHLIGHTING")
            verify(section.is_open(false))
            verify(!section.is_open(true))
            compare(opened.count, 0)
        }

        function test_disabled_header_ignores_presses_data() {
            return [
                { tag: "native", lite: false, core: false },
                { tag: "lite mode", lite: true, core: true }
            ]
        }
        function test_disabled_header_ignores_presses(data) {
            section.liteMode = data.lite
            section.core_enabled = data.core
            verify(!section.header.section_enabled)
            press_header()
            compare(section.state, "CLOSED")
            compare(byUser.count, 0)
            compare(section.header.title_item.opacity, 0.5)
        }

        function test_on_off_button_reaches_the_mode() {
            section.open = true
            var b = section.header.on_off_button
            mousePress(b, b.width / 2, b.height / 2)
            mouseRelease(b, b.width / 2, b.height / 2)
            verify(!section.section_on)
            compare(mode.calls, [false])
            compare(section.state, "OPEN")
            compare(section.header.title_item.opacity, 0.5)
        }

        function test_hub_sets_the_state_of_its_own_section_only() {
            ky_signals.setSectionOn("tools", false)
            verify(section.section_on)
            ky_signals.setSectionOn("shape sliders", false)
            verify(!section.section_on)
            ky_signals.resetQMLAfterProjectClose()
            verify(section.section_on)
            ky_signals.setSectionEnabled("shape sliders", false)
            verify(!section.header.section_enabled)
            // A disabled header takes no state from the hub.
            ky_signals.setSectionOn("shape sliders", false)
            verify(section.section_on)
            ky_signals.resetQMLAfterProjectClose()
            verify(section.header.section_enabled)
        }

        function test_in_markup_a_press_returns_to_editing() {
            section.inMarkup = true
            press_header()
            compare(ky_main.returned, ["EDIT_SHAPE"])
            compare(section.state, "CLOSED")
        }
    }
}
