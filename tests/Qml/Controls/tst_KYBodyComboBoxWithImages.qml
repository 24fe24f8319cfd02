import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Controls"

Item {
    id: mainUI
    width: 600
    height: 500

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    Item {
        id: column
        y: 100
        width: 560
        height: 300
        clip: true

        KYBodyComboBoxWithImages {
            id: combo
            width: 560
            combobox_text: "lips"
            use_colour_blocks_as_images: true
            model: ListModel {
                ListElement { text: "red"; img_url: ""; item_color: "#ff0000" }
                ListElement { text: "rose"; img_url: ""; item_color: "#ff8080" }
                ListElement { text: "plum"; img_url: ""; item_color: "#800040" }
            }
        }
    }

    SignalSpy { id: activatedSpy; target: combo; signalName: "activated" }

    TestCase {
        name: "KYBodyComboBoxWithImages"
        when: windowShown

        function box() { return findChild(combo, "combo_box") }
        function list() { return findChild(mainUI, "combo_list") }

        function init() {
            combo.close_list()
            combo.currentIndex = 0
            combo.disabled = false
            activatedSpy.clear()
        }

        function test_closed_box_shows_the_current_element() {
            compare(findChild(combo, "combo_current_text").text, "red")
            compare(combo.height, 32)   // 0.8 × 10 units × 4 px
            compare(box().x, dpi.scaled_property("HSPACE_BEFORE_SLIDER"))
            compare(box().x + box().width, 560 - dpi.scaled_property("HSPACE_BETWEEN_SLIDER_AND_RHS"))
        }

        // The open list lies on the main item, directly below the box, one
        // row per element; a row click chooses it.
        function test_open_and_choose() {
            mouseClick(box(), 5, 5)
            compare(combo.list_open, true)
            verify(list().parent === mainUI, "the list is moved onto the main item")
            var below = box().mapToItem(mainUI, 0, box().height)
            compare(list().x, below.x)
            compare(list().y, below.y)
            compare(list().height, 3 * combo.height)
            var row = findChild(list(), "combo_row_2")
            verify(row)
            mouseClick(row, 5, 5)
            compare(combo.list_open, false)
            compare(combo.currentIndex, 2)
            compare(activatedSpy.count, 1)
            compare(activatedSpy.signalArguments[0][0], 2)
            compare(findChild(combo, "combo_current_text").text, "plum")
        }

        function test_click_elsewhere_closes() {
            mouseClick(box(), 5, 5)
            compare(combo.list_open, true)
            mouseClick(mainUI, 590, 20)
            compare(combo.list_open, false)
            compare(activatedSpy.count, 0)
            compare(combo.currentIndex, 0)
        }

        function test_disabled_ignores_clicks() {
            combo.disabled = true
            mouseClick(box(), 5, 5)
            compare(combo.list_open, false)
            compare("" + findChild(combo, "combo_current_text").color, "#5f5f5f")
        }
    }
}
