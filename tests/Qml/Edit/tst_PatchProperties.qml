import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Edit"

// The patch properties against a recording controller: open for exactly
// one selected region, the sliders showing that region's values and
// sending their changes to every selected region, and the help's opening.
Item {
    id: top
    width: 400
    height: 400

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    QtObject {
        id: cwi
        property var selected: []
        property var calls: []
        signal region_selection_changed()
        function inq_selected_region_indices() { return selected }
        function inq_constraint_strength(i) { return 0.25 + 0.01 * i }
        function inq_constraint_stickiness(i) { return 0.75 - 0.01 * i }
        function set_constraint_strength(i, v) { calls.push(["strength", i, v]) }
        function set_constraint_stickiness(i, v) { calls.push(["stickiness", i, v]) }
    }

    PatchProperties {
        id: patch
        width: 400
        cwi: cwi
    }

    TestCase {
        name: "PatchProperties"
        when: windowShown

        function select(list) {
            cwi.selected = list
            cwi.region_selection_changed()
            wait(250)   // the height animation
        }

        function init() {
            patch.open_for_help = false
            select([])
            cwi.calls = []
        }

        function test_open_for_exactly_one_region_data() {
            return [
                { tag: "none", selected: [], open: false },
                { tag: "one", selected: [3], open: true },
                { tag: "two", selected: [1, 2], open: false }
            ]
        }
        function test_open_for_exactly_one_region(data) {
            select(data.selected)
            compare(patch.state, data.open ? "OPEN" : "CLOSED")
            compare(patch.visible, data.open)
            if (data.open)
                verify(patch.height > 0)
            else
                compare(patch.height, 0)
        }

        function test_shows_the_selected_regions_values_without_sending() {
            select([3])
            fuzzyCompare(patch.patch_strength_slider_item.slider_value, 0.28, 1e-9)
            fuzzyCompare(patch.patch_stickiness_slider_item.slider_value, 0.72, 1e-9)
            compare(cwi.calls.length, 0)
        }

        function test_changes_go_to_every_selected_region() {
            select([3])
            cwi.selected = [3, 5]   // a second region joins without a new count
            patch.patch_strength_slider_item.slider_value = 0.6
            compare(cwi.calls.length, 2)
            compare(cwi.calls[0][0], "strength")
            compare(cwi.calls[0][1], 3)
            compare(cwi.calls[1][1], 5)
            fuzzyCompare(cwi.calls[1][2], 0.6, 1e-9)
            cwi.calls = []
            patch.patch_stickiness_slider_item.doubleClick()
            compare(cwi.calls.length, 2)
            compare(cwi.calls[0][0], "stickiness")
            compare(cwi.calls[0][2], 0.5)
        }

        function test_help_opens_it() {
            patch.open_for_help = true
            compare(patch.state, "OPEN")
            patch.open_for_help = false
            compare(patch.state, "CLOSED")
        }
    }
}
