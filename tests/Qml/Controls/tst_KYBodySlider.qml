import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Controls"

Item {
    id: top
    width: 600
    height: 200

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    // Stands for the signal hub: the sliders listen to it by name.
    QtObject {
        id: ky_signals
        signal setSlider(string slider_name_from_core, real slider_value_from_core, bool slider_disabled_from_core)
        signal setSliderEnabled(string slider_name_from_core, bool slider_enabled_from_core)
        signal closeSliderHierarchy()
    }

    KYBodySlider {
        id: slider
        width: 600
        slider_text: "waist"
        unique_slider_name: "waist_slider"
        has_children: true
    }

    KYBodySlider {
        id: sizeSlider
        y: 60
        width: 600
        slider_text: "tool size"
        unique_slider_name: "ky_brush_slider"
        slider_minimum_value: -1
        slider_maximum_value: 1
        slider_value: Math.log(0.5) / Math.LN10
        slider_text_value: (slider_value + 1) * 50
    }

    SignalSpy { id: doubleSpy; target: slider; signalName: "doubleClick" }
    SignalSpy { id: changedSpy; target: slider; signalName: "valueChanged" }
    SignalSpy { id: userSpy; target: slider; signalName: "valueChangedByUser" }

    TestCase {
        name: "KYBodySlider"
        when: windowShown

        function init() {
            slider.slider_value = 0.5
            slider.disabled = false
            slider.open_flag = true
            doubleSpy.clear()
            changedSpy.clear()
            userSpy.clear()
            wait(600)   // lets any double-click window of the last case close
        }

        function test_bubble_values_data() {
            return [
                { tag: "middle", value: 0.5, shown: 0 },
                { tag: "top", value: 1.0, shown: 100 },
                { tag: "bottom", value: 0.0, shown: -100 },
                { tag: "quarter", value: 0.25, shown: -50 },
                { tag: "rounded", value: 0.5026, shown: 1 }
            ]
        }

        function test_bubble_values(data) {
            slider.slider_value = data.value
            compare(slider.shown_text_value, data.shown)
            compare(slider.slider_bar.value, data.value)
        }

        function test_size_slider_shows_its_own_scale() {
            sizeSlider.slider_value = -1
            compare(sizeSlider.shown_text_value, 0)
            sizeSlider.slider_value = 1
            compare(sizeSlider.shown_text_value, 100)
            sizeSlider.slider_value = Math.log(0.5) / Math.LN10
            compare(sizeSlider.shown_text_value, 35)   // (log10 0.5 + 1) × 50 = 34.95
        }

        // The bar's press-release pairs; the second release inside 500 ms
        // of the first press is a double click.
        function click_bar(gap_ms) {
            var bar = slider.slider_bar
            var start = Date.now()
            mousePress(bar, bar.width / 2, bar.height / 2)
            mouseRelease(bar, bar.width / 2, bar.height / 2)
            wait(gap_ms)
            mousePress(bar, bar.width / 2, bar.height / 2)
            mouseRelease(bar, bar.width / 2, bar.height / 2)
            return Date.now() - start
        }

        function test_double_click_within_400_ms() {
            var elapsed = click_bar(400)
            if (elapsed >= 490)
                skip("the machine took " + elapsed + " ms for a 400 ms gap")
            compare(doubleSpy.count, 1)
        }

        function test_no_double_click_after_600_ms() {
            click_bar(600)
            compare(doubleSpy.count, 0)
        }

        function test_wheel_steps() {
            var bar = slider.slider_bar
            mouseWheel(bar, bar.width / 4, bar.height / 2, 0, 120)
            fuzzyCompare(slider.slider_value, 0.51, 1e-9)
            mouseWheel(bar, bar.width / 4, bar.height / 2, 0, -240)
            fuzzyCompare(slider.slider_value, 0.49, 1e-9)
            compare(userSpy.count, 2)
            slider.slider_value = 0.995
            mouseWheel(bar, bar.width / 4, bar.height / 2, 0, 120)
            compare(slider.slider_value, 1.0)
        }

        function test_value_changes_reported() {
            slider.slider_value = 0.7
            compare(changedSpy.count, 1)
            // Set from code: not the user's doing.
            compare(userSpy.count, 0)
        }

        function test_native_updates_by_name() {
            ky_signals.setSlider("other_slider", 0.9, true)
            compare(slider.slider_value, 0.5)
            compare(slider.disabled, false)
            ky_signals.setSlider("waist_slider", 0.9, true)
            fuzzyCompare(slider.slider_value, 0.9, 1e-12)
            compare(slider.disabled, true)
            ky_signals.setSliderEnabled("waist_slider", true)
            compare(slider.disabled, false)
            ky_signals.closeSliderHierarchy()
            compare(slider.open_flag, false)
            compare(slider.open, false)
            slider.highlighted_descendant = true
            compare(slider.open, true)
            slider.highlighted_descendant = false
        }

        function test_label_click_folds_and_preview() {
            var label = findChild(slider, "slider_label")
            verify(label)
            mousePress(label, 2, label.height / 2)
            compare(slider.preview, true)
            mouseRelease(label, 2, label.height / 2)
            compare(slider.preview, false)
            compare(slider.open_flag, false)
            slider.disabled = true
            mousePress(label, 2, label.height / 2)
            compare(slider.preview, false)
            mouseRelease(label, 2, label.height / 2)
        }

        // The groove fills from the left up to the value, or from the middle
        // to the value when the slider works both ways.
        function test_fill_data() {
            return [
                { tag: "from left", centre: false, value: 0.75, from: 0.0, to: 0.75 },
                { tag: "from centre up", centre: true, value: 0.75, from: 0.5, to: 0.75 },
                { tag: "from centre down", centre: true, value: 0.2, from: 0.2, to: 0.5 }
            ]
        }

        function test_fill(data) {
            slider.slides_from_center = data.centre
            slider.slider_value = data.value
            var fill = findChild(slider.slider_bar, "slider_fill")
            verify(fill !== null)
            var groove = fill.parent.width
            fuzzyCompare(fill.x, groove * data.from, 1e-6)
            fuzzyCompare(fill.x + fill.width, groove * data.to, 1e-6)
            slider.slides_from_center = false
        }

        // The value bubble shows for 500 ms after a change.
        function test_bubble_after_a_change() {
            mouseMove(top, 5, 190)
            wait(600)
            compare(slider.bubble_visible, false)
            slider.slider_value = 0.6
            compare(slider.bubble_visible, true)
            tryCompare(slider, "bubble_visible", false, 2000)
        }

        function test_fold_arrow() {
            var arrow = findChild(slider, "fold_arrow")
            compare(arrow.visible, true)
            verify(/arrow-open\.svg$/.test("" + arrow.source))
            mouseClick(arrow, arrow.width / 2, arrow.height / 2)
            compare(slider.open_flag, false)
            verify(/arrow-closed\.svg$/.test("" + arrow.source))
            compare(findChild(sizeSlider, "fold_arrow").visible, false)
        }

        function test_dragging_is_the_users_change() {
            var bar = slider.slider_bar
            mousePress(bar, bar.width / 2, bar.height / 2)
            mouseMove(bar, bar.width * 0.9, bar.height / 2)
            mouseRelease(bar, bar.width * 0.9, bar.height / 2)
            verify(slider.slider_value > 0.7, "value " + slider.slider_value)
            verify(userSpy.count >= 1)
        }
    }
}
