import QtQuick 2.15
import QtTest 1.15
import com.nimbrel.kybody 1.0
import "../../../Qml/Main"
import "../../../Qml/Edit"

// The picture section on the program's own mode (a controller without a
// picture): the mode's setSlider reaches the named slider through the
// section's connection, and the methods the section calls exist on the
// mode with the arguments it passes.
Item {
    id: top
    width: 400
    height: 1400

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    SectionPicture {
        id: section
        width: 400
    }

    TestCase {
        name: "SectionPictureNative"
        when: windowShown

        function slider(name) { return findChild(section, name) }

        function test_native_mode() {
            verify(picture_mode !== null)
            compare(section.core_mode_object, picture_mode)
        }

        function test_the_modes_set_slider_reaches_the_named_slider() {
            picture_mode.setSlider("blacks", 0.25)
            fuzzyCompare(slider("blacks").slider_value, 0.25, 1e-9)
            compare(slider("fill_light").slider_value, 0.5)
            picture_mode.setSlider("blacks", 0.5)
        }

        function test_the_sections_calls_exist_on_the_mode() {
            // A missing or misnamed method throws here.
            picture_mode.slider_changed("contrast", 0.8)
            picture_mode.set_section_on_from_qml(false)
            picture_mode.set_section_on_from_qml(true)
            section.open = true
            slider("contrast").slider_value = 0.8
            slider("contrast").slider_value = 0.5
        }
    }
}
