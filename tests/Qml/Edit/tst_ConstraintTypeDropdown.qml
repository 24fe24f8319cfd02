import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Edit"

// The type choice: hidden with one configured type; with several it lists
// them, shows "<no selection>" disabled without a selection, "various" for
// mixed types, the one type otherwise, and sends a choice.
Item {
    id: top
    width: 400
    height: 300

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    // A controller with n types; regions 0..2 have the types listed.
    component Controller: QtObject {
        property var types: []
        property var region_types: ["Rigid", "Affine", "Rigid"]
        property var selected: []
        property var chosen: []
        signal constraint_selected_count_changed()
        function inq_constraint_types() { return types }
        function inq_constraint_names() { return types.map(function (t) { return t.toLowerCase() }) }
        function inq_constraint_colors() { return types.map(function () { return "#123456" }) }
        function inq_selected_region_indices() { return selected }
        function inq_region(i) {
            var t = region_types[i]
            return { inq_constraint_type: function () { return t } }
        }
        function set_selection_constraint_type(t) { chosen.push(t) }
    }

    Controller { id: one; types: ["Translation"] }
    Controller { id: three; types: ["Rigid", "Affine", "Translation"] }

    ConstraintTypeDropdown { id: single; cwi: one; width: 400 }
    ConstraintTypeDropdown { id: several; cwi: three; width: 400; y: 60 }

    TestCase {
        name: "ConstraintTypeDropdown"
        when: windowShown

        function current_text() { return several.model.get(several.currentIndex).text }

        function test_one_type_hides_it() {
            compare(single.visible, false)
            compare(single.model.count, 0)
            one.selected = [0]
            one.constraint_selected_count_changed()
            compare(single.model.count, 0)
        }

        function test_types_and_the_selection() {
            compare(several.visible, true)
            compare(several.model.count, 3)
            compare(several.model.get(1).text, "affine")
            compare(several.model.get(1).constraint_type, "Affine")

            three.selected = []
            three.constraint_selected_count_changed()
            compare(current_text(), "<no selection>")
            compare(several.disabled, true)
            three.constraint_selected_count_changed()
            compare(several.model.count, 4)   // inserted once

            three.selected = [0, 1]
            three.constraint_selected_count_changed()
            compare(several.disabled, false)
            compare(current_text(), "various")
            compare(several.model.count, 4)

            three.selected = [1]
            three.constraint_selected_count_changed()
            compare(several.model.count, 3)
            compare(current_text(), "affine")

            three.selected = [0, 2]
            three.constraint_selected_count_changed()
            compare(current_text(), "rigid")
        }

        function test_a_choice_is_sent() {
            three.selected = [1]
            three.constraint_selected_count_changed()
            three.chosen = []
            several.choose(2)
            compare(three.chosen, ["Translation"])
        }
    }
}
