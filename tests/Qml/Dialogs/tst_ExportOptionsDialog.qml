import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Dialogs"

TestCase {
    id: test
    name: "ExportOptionsDialog"
    when: windowShown

    QtObject {
        id: settings
        property int jpeg_quality: 90
    }

    Component {
        id: optionsComponent
        ExportOptionsDialog {}
    }

    property var options: null
    property var events: []

    function init() {
        settings.jpeg_quality = 90
        events = []
        options = optionsComponent.createObject(test, { "jpeg_quality": 75 })
        options.accepted.connect(function() { events.push("accepted " + options.visible + " " + settings.jpeg_quality) })
        options.rejected.connect(function() { events.push("rejected " + options.visible) })
        options.show()
        waitForRendering(options.contentItem)
    }

    function cleanup() {
        options.destroy()
        options = null
    }

    function test_types_and_extensions_data() {
        return [
            { tag: "JPEG", type: "JPEG", extension: "jpg", jpeg: true, tiff: false, png: false },
            { tag: "TIFF", type: "TIFF", extension: "tiff", jpeg: false, tiff: true, png: false },
            { tag: "PNG", type: "PNG", extension: "png", jpeg: false, tiff: false, png: true }
        ]
    }

    function test_types_and_extensions(data) {
        compare(options.image_type, "JPEG")
        var radio = findChild(options.contentItem, "type_" + data.type.toLowerCase())
        verify(radio !== null)
        mouseClick(radio, 5, radio.height / 2)
        compare(options.image_type, data.type)
        compare(options.image_extension, data.extension)
        compare(findChild(options.contentItem, "quality_slider").visible, data.jpeg)
        compare(findChild(options.contentItem, "tiff_lzw").visible, data.tiff)
    }

    // Accepting closes the window, reports it, then keeps the quality.
    function test_accept_stores_quality_after_reporting() {
        var spin = findChild(options.contentItem, "quality_spin")
        var slider = findChild(options.contentItem, "quality_slider")
        compare(spin.value, 75)
        compare(slider.value, 75)
        slider.value = 40
        compare(spin.value, 40)
        compare(options.jpeg_quality, 40)
        mouseClick(findChild(options.contentItem, "button_save"), 5, 5)
        compare(events.join(", "), "accepted false 90")
        compare(settings.jpeg_quality, 40)
    }

    function test_keys() {
        keyClick(Qt.Key_Escape)
        compare(events.join(", "), "rejected false")
        compare(settings.jpeg_quality, 90)
        events = []
        options.show()
        options.requestActivate()
        waitForRendering(options.contentItem)
        options._answered = false
        keyClick(Qt.Key_Return)
        compare(events.join(", "), "accepted false 90")
    }

    function test_tiff_compression_choice() {
        compare(options.tiff_lzw_compressed, true)
        options.image_type = "TIFF"
        mouseClick(findChild(options.contentItem, "tiff_uncompressed"), 5, 5)
        compare(options.tiff_lzw_compressed, false)
    }

    function test_cancel_rejects_once() {
        mouseClick(findChild(options.contentItem, "button_cancel"), 5, 5)
        compare(events.join(", "), "rejected false")
    }
}
