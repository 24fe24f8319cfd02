import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Controls"

Item {
    id: mainUI
    width: 600
    height: 400

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    ListModel {
        id: brushes
        ListElement { identifier: "push"; handle: "ButtonPush"; tt_text: "push<br/>pixels"; source_image: "tools/push";
                      explanation_text: "Push pixels along"; short_name: "Push"; brush_strength: 0.5;
                      icon_x: 0; icon_y: 0; use_svg: true; disabled: false }
        ListElement { identifier: "edit body"; handle: "ButtonEditBody"; tt_text: "edit body"; source_image: "tools/body";
                      explanation_text: "Move the outline"; short_name: "Body"; brush_strength: 1;
                      icon_x: 1; icon_y: 0; use_svg: true; disabled: false }
        ListElement { identifier: "bulge_buster"; handle: "ButtonBulge"; tt_text: "bulges"; source_image: "tools/bulge";
                      explanation_text: "Flatten bulges"; short_name: "Bulge"; brush_strength: 0.8;
                      icon_x: 2; icon_y: 0; use_svg: false; disabled: false }
        ListElement { identifier: "smooth"; handle: "ButtonSmooth"; tt_text: "smooth"; source_image: "tools/smooth";
                      explanation_text: "Smooth skin"; short_name: "Smooth"; brush_strength: 0.3;
                      icon_x: 0; icon_y: 1; use_svg: true; disabled: true }
    }

    KYBodyBrushGroup {
        id: group
        width: 560
        brush_list_model: brushes
    }

    SignalSpy { id: selectedSpy; target: group; signalName: "selectedBrushChanged" }
    SignalSpy { id: sizeSpy; target: group; signalName: "brushSizeChanged" }
    SignalSpy { id: strengthSpy; target: group; signalName: "brushStrengthChanged" }

    TestCase {
        name: "KYBodyBrushGroup"
        when: windowShown

        function button(i) { return group.children[0].children[i] }
        function size_slider() { return findChild(group, "brush_size_slider") }
        function strength_slider() { return findChild(group, "brush_strength_slider") }

        function init() {
            for (var i = 0; i < 4; ++i) {
                button(i).brush_size = Math.log(0.5) / Math.LN10
                button(i).brush_strength = brushes.get(i).brush_strength
            }
            group.set_selected_brush_from_outside("push")
            selectedSpy.clear()
            sizeSpy.clear()
            strengthSpy.clear()
        }

        function test_default_brush_and_layout() {
            compare(group.active_brush_identifier, "push")
            compare(group.inq_current_brush_name(), "push")
            compare(findChild(group, "brush_short_name").text, "Push")
            compare(findChild(group, "brush_explanation").text, "Push pixels along")
            // Seven cells per row, rows by icon_y.
            var b = button(group.inq_brush_index("smooth"))
            compare(b.y, button(0).y + group._cell_height)
            compare(button(1).x - button(0).x, 560 / 7)
            compare(group.inq_brush_index("nothing"), -1)
        }

        function test_pictures_and_tooltips() {
            var push = button(0)
            compare(("" + push.main_image_source).slice(-19), "Images/tools/push_a.svg".slice(-19))
            verify(("" + push.rollover_image_source).indexOf("tools/push_b.svg") >= 0)
            verify(("" + push.disabled_image_source).indexOf("tools/push_c.svg") >= 0)
            verify(("" + push.pressed_image_source).indexOf("tools/push_d.svg") >= 0)
            verify(("" + button(2).main_image_source).indexOf("tools/bulge_a.png") >= 0)
            compare(button(3).tt_text, "<center>this tool is disabled<br/>in lite mode</center>")
            compare(push.handle, "ButtonPush")
        }

        function test_each_brush_keeps_its_own_values() {
            compare(size_slider().slider_value, Math.log(0.5) / Math.LN10)
            compare(strength_slider().slider_value, 0.5)
            size_slider().slider_value = 0.25
            compare(sizeSpy.count, 1)
            compare(sizeSpy.signalArguments[0][0], "push")
            compare(sizeSpy.signalArguments[0][1], 0.25)
            strength_slider().slider_value = 0.9
            compare(strengthSpy.signalArguments[0][0], "push")
            group.set_selected_brush_from_outside("bulge_buster")
            compare(selectedSpy.count, 1)
            compare(selectedSpy.signalArguments[0][0], "bulge_buster")
            fuzzyCompare(selectedSpy.signalArguments[0][1], Math.log(0.5) / Math.LN10, 1e-12)
            fuzzyCompare(selectedSpy.signalArguments[0][2], 0.8, 1e-12)
            // Moving the sliders to the new brush's values is no user change.
            compare(sizeSpy.count, 1)
            group.set_selected_brush_from_outside("push")
            compare(size_slider().slider_value, 0.25)
            fuzzyCompare(strength_slider().slider_value, 0.9, 1e-12)
        }

        function test_sliders_hidden_for_some_tools() {
            compare(size_slider().visible, true)
            compare(strength_slider().visible, true)
            group.set_selected_brush_from_outside("edit body")
            compare(size_slider().visible, false)
            compare(strength_slider().visible, false)
            group.set_selected_brush_from_outside("bulge_buster")
            compare(size_slider().visible, true)
            compare(strength_slider().visible, false)
        }

        function test_press_selects_and_deselects_the_others() {
            mousePress(button(2), 3, 3)
            mouseRelease(button(2), 3, 3)
            compare(group.active_brush_identifier, "bulge_buster")
            compare(button(2).selected, true)
            compare(button(0).selected, false)
            compare(selectedSpy.count, 1)
            // A second press on the selected button selects nothing anew.
            mousePress(button(2), 3, 3)
            mouseRelease(button(2), 3, 3)
            compare(selectedSpy.count, 1)
        }

        function test_next_brush_wraps() {
            group.next_brush()
            compare(group.active_brush_identifier, "edit body")
            group.set_selected_brush_from_outside("smooth")
            group.next_brush()
            compare(group.active_brush_identifier, "push")
        }

        function test_deselect_all() {
            size_slider().slider_value = -0.5
            group.deselect_all()
            compare(group.active_brush_identifier, "none")
            compare(group.inq_current_brush_name(), "")
            compare(size_slider().visible, false)
            compare(strength_slider().visible, false)
            compare(findChild(group, "brush_short_name").text, "")
            for (var i = 0; i < 4; ++i)
                compare(button(i).selected, false)
            group.set_selected_brush_from_outside("push")
            compare(size_slider().slider_value, -0.5)
        }

        function test_becoming_visible_reports_the_size() {
            group.visible = false
            group.visible = true
            compare(sizeSpy.count, 1)
            compare(sizeSpy.signalArguments[0][0], "push")
        }

        function test_maps() {
            compare(group.component_map["SliderSize"], size_slider())
            compare(group.component_map["SliderStrength"], strength_slider())
            compare(group.component_repeater_map["Repeater"].count, 4)
        }
    }
}
