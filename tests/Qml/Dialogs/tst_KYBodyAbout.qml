import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Dialogs"

TestCase {
    id: test
    name: "KYBodyAbout"
    when: windowShown

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    QtObject {
        id: ky_system_info
        property int copies: 0
        function inq_system_info() { return "Kelvary Body 3.5.1.0\nDebian GNU/Linux 12" }
        function copy_to_clipboard() { ++copies }
    }

    Component {
        id: aboutComponent
        KYBodyAbout {}
    }

    function test_layout_and_copy() {
        var about = aboutComponent.createObject(test)
        about.show()
        waitForRendering(about.contentItem)
        compare(about.title, "Kelvary Body")
        compare("" + about.color, "#2d2d2d")
        var logo = findChild(about.contentItem, "about_logo")
        // The logo at the home page's logo height, its own aspect (4:1).
        compare(logo.height, 60)
        tryCompare(logo, "status", Image.Ready)
        fuzzyCompare(logo.width, 240, 1)
        fuzzyCompare(about.width, logo.width * 6 / 4, 1e-9)
        var info = findChild(about.contentItem, "about_system_info")
        compare(info.text, "Kelvary Body 3.5.1.0\nDebian GNU/Linux 12")
        fuzzyCompare(info.width, logo.width * 9 / 8, 1e-9)
        var copy = findChild(about.contentItem, "about_copy")
        compare(copy.text, "copy to clipboard")
        mousePress(copy, 3, 3)
        mouseRelease(copy, 3, 3)
        compare(ky_system_info.copies, 1)
        about.destroy()
    }
}
