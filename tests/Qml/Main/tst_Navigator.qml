import QtQuick 2.15
import QtTest 1.15
import com.nimbrel.kybody 1.0
import "../../../Qml/Main"

// The navigator panel over recording stand-ins of the view manager and the
// signal hub: the slider against the view manager's zoom value, the zoom
// buttons in and out of lite mode, the header and its moving help.
Item {
    id: root
    width: 400
    height: 300

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 3.0; qmlScaling: 1.0; screen_limit: 10.0 }

    QtObject {
        id: view_manager
        signal setZoomSlider(real slider_value)
        property var zooms: []
        property var calls: []
        function zoom_canvases(scaling) { zooms.push(scaling); zooms = zooms }
        function zoom_to_picture() { calls.push("picture"); calls = calls }
        function zoom_to_body() { calls.push("body"); calls = calls }
        function zoom_to_face() { calls.push("face"); calls = calls }
    }
    QtObject {
        id: ky_signals
        signal enableZoomToFace(bool zoom_to_face_enabled)
    }

    Navigator { id: navigator; width: 300 }

    TestCase {
        name: "Navigator"
        when: windowShown

        function find(name) {
            var item = findChild(navigator, name)
            verify(item !== null, name)
            return item
        }

        function init() {
            navigator.liteMode = false
            ky_signals.enableZoomToFace(true)
            navigator.state = "OPEN"
            navigator.moving_help.stop_help()
            view_manager.setZoomSlider(50)
            view_manager.zooms = []
            view_manager.calls = []
            tryCompare(find("navigator_body"), "height", find("navigator_body").content_height)
        }

        function test_layout() {
            // 66 units of 3 px; the picture 50 units high between 5 and 15 units.
            compare(find("navigator_body").height, 198)
            var container = find("navigator_container")
            compare(container.height, 150)
            compare(container.x, 15)
            compare(container.width, 300 - 15 - 45)
            compare(find("navigator_canvas").width, container.width)
            compare(find("navigator_image_canvas").height, container.height)
            var slider = find("navigator_zoom_slider")
            compare(slider.width, container.width * 0.75)
            compare(slider.value, 50)
        }

        // Every picture the buttons show, in each of their looks, loads.
        function test_button_pictures_load() {
            var names = ["navigator_zoom_fit", "navigator_zoom_body", "navigator_zoom_face"]
            for (var i = 0; i < names.length; ++i) {
                var b = find(names[i])
                var sources = [b.main_image_source, b.rollover_image_source, b.disabled_image_source, b.pressed_image_source]
                for (var k = 0; k < sources.length; ++k) {
                    var image = createTemporaryQmlObject("import QtQuick 2.15; Image { }", root)
                    image.source = sources[k]
                    tryCompare(image, "status", Image.Ready, 2000, "" + sources[k])
                }
            }
        }

        function test_slider_drag_asks_for_the_opposite_zoom() {
            var slider = find("navigator_zoom_slider")
            slider.value = 50
            mousePress(slider, slider.width / 2, slider.height / 2)
            for (var x = slider.width / 2; x <= slider.width + 20; x += 10)
                mouseMove(slider, x, slider.height / 2)
            mouseRelease(slider, slider.width + 20, slider.height / 2)
            compare(slider.value, 100)
            verify(view_manager.zooms.length >= 3, "zoom calls " + view_manager.zooms.length)
            compare(view_manager.zooms[view_manager.zooms.length - 1], 0)
            for (var i = 1; i < view_manager.zooms.length; ++i)
                verify(view_manager.zooms[i] <= view_manager.zooms[i - 1], "zoom value falls as the slider rises")
        }

        function test_follows_the_view_manager_unless_pressed() {
            var slider = find("navigator_zoom_slider")
            view_manager.setZoomSlider(30)
            compare(slider.value, 70)
            view_manager.setZoomSlider(100)
            compare(slider.value, 0)
            // Following it sends nothing back.
            compare(view_manager.zooms.length, 0)
            mousePress(slider, 1, slider.height / 2)
            view_manager.setZoomSlider(80)
            verify(slider.value !== 20)
            mouseRelease(slider, 1, slider.height / 2)
        }

        function test_wheel_does_not_move_the_slider() {
            var slider = find("navigator_zoom_slider")
            view_manager.setZoomSlider(50)
            mouseWheel(slider, slider.width / 2, slider.height / 2, 0, 120)
            compare(slider.value, 50)
            compare(view_manager.zooms.length, 0)
        }

        function test_zoom_buttons_data() {
            return [
                { tag: "fit", name: "navigator_zoom_fit", call: "picture" },
                { tag: "body", name: "navigator_zoom_body", call: "body" },
                { tag: "face", name: "navigator_zoom_face", call: "face" }
            ]
        }

        function test_zoom_buttons(data) {
            mousePress(find(data.name))
            mouseRelease(find(data.name))
            compare(view_manager.calls, [data.call])
        }

        function test_lite_mode_disables_body_and_face() {
            navigator.liteMode = true
            verify(!find("navigator_zoom_fit").disabled)
            verify(find("navigator_zoom_body").disabled)
            verify(find("navigator_zoom_face").disabled)
            verify(find("navigator_zoom_body").tt_text.indexOf("lite mode") >= 0)
            mousePress(find("navigator_zoom_body"))
            mouseRelease(find("navigator_zoom_body"))
            mousePress(find("navigator_zoom_face"))
            mouseRelease(find("navigator_zoom_face"))
            compare(view_manager.calls.length, 0)
            mousePress(find("navigator_zoom_fit"))
            mouseRelease(find("navigator_zoom_fit"))
            compare(view_manager.calls, ["picture"])
        }

        function test_no_face_disables_body_and_face() {
            ky_signals.enableZoomToFace(false)
            verify(find("navigator_zoom_body").disabled)
            verify(find("navigator_zoom_face").disabled)
            compare(find("navigator_zoom_face").tt_text, "zoom to face")
            ky_signals.enableZoomToFace(true)
            verify(!find("navigator_zoom_face").disabled)
        }

        function test_header_toggles_and_help_starts_the_moving_help() {
            var header = find("navigator_header")
            mousePress(header, 10, 5)
            compare(navigator.state, "CLOSED")
            tryCompare(find("navigator_body"), "height", 0)
            verify(header.title_tooltip.indexOf("click to open") >= 0)
            mousePress(header, 10, 5)
            compare(navigator.state, "OPEN")
            var help = find("help_button")
            verify(help.visible)
            tryCompare(help, "status", Image.Ready)
            verify(!navigator.moving_help.running)
            mousePress(help)
            verify(navigator.moving_help.running)
            compare(navigator.moving_help.step, 0)
            verify(find("moving_help_bubble").visible)
        }
    }
}
