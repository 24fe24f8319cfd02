import QtQuick 2.15
import QtTest 1.15
import com.nimbrel.kybody 1.0
import "../../../Qml/Main"
import "../../../Qml/Edit"

// The warp fixer's section on the program's own mode and controller
// (a controller without a picture): the single type hides the dropdown,
// the size slider sets the controller's clamped radii, the region lookups
// answer without a selection, the controls by name answer 0, and the
// straight lines' threshold slider reaches the mode and follows it.
Item {
    id: top
    width: 400
    height: 1400

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    SectionConstraints {
        id: section
        width: 400
    }

    TestCase {
        name: "SectionConstraintsNative"
        when: windowShown

        function child(name) { return findChild(section, name) }

        function test_native_objects() {
            verify(constraints_mode !== null)
            verify(constrained_warping_interface !== null)
            compare(section.cwi, constrained_warping_interface)
            compare(constrained_warping_interface.inq_constraint_types().length, 1)
            compare(constrained_warping_interface.inq_constraint_names()[0], "uniform")
            var config = constrained_warping_interface.inq_config()
            verify(config !== null)
            compare(config.inq_minimum_brush_radius(), 10)
            compare(config.inq_maximum_brush_radius(), 100)
        }

        function test_one_type_hides_the_dropdown() {
            compare(child("constraint_type_dropdown").visible, false)
            compare(child("rotation_row").visible, false)
        }

        function test_size_slider_sets_the_radius() {
            section.open = true
            var group = child("constraints_brush_group")
            group.set_selected_brush_from_outside("brush")
            group.component_map.SliderSize.slider_value = 0
            fuzzyCompare(constrained_warping_interface.inq_brush_radius(), 55, 1e-9)   // 10 + 0.5 * 90
            group.set_selected_brush_from_outside("subtract")
            group.component_map.SliderSize.slider_value = 1
            fuzzyCompare(constrained_warping_interface.inq_eraser_radius(), 100, 1e-9)
            // The controller's change comes back to the slider.
            constrained_warping_interface.set_eraser_radius(10)
            fuzzyCompare(group.component_map.SliderSize.slider_value, -1, 1e-9)
        }

        function test_lookups_without_a_picture() {
            compare(constrained_warping_interface.inq_selected_region_indices().length, 0)
            compare(constrained_warping_interface.inq_region(0), null)
            compare(constraints_mode.inq_control_value("constraints_strength_slider"), 0)
            compare(constraints_mode.inq_constraint_count(), 0)
            constrained_warping_interface.set_selection_constraint_type("Rigid")
            constraints_mode.set_control_value("borders_constraint_strength_slider", 0.2)
            compare(child("delete_button").disabled, true)
        }

        function test_threshold_slider_without_a_picture() {
            var lines = child("auto_constraint_threshold_slider")
            verify(lines !== null)
            // No picture: no manager, nothing happens, nothing breaks.
            lines.slider_value = 0.6
            fuzzyCompare(lines.slider_value, 0.6, 1e-9)
            // The mode's announcement moves the slider.
            constraints_mode.setAutoConstraintThreshold(0.2)
            fuzzyCompare(lines.slider_value, 0.2, 1e-9)
        }
    }
}
