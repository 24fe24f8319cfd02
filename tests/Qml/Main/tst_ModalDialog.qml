import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"

Item {
    id: top
    width: 800
    height: 600

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    // Stands for the native overlay object: the same two signals.
    QtObject {
        id: modal
        signal showModalMessage(string modalText, real modalWidth, real modalHeight, real percentComplete)
        signal close()
    }

    MouseArea {
        id: below
        anchors.fill: parent
        property int clicks: 0
        onClicked: ++clicks
    }

    ModalDialog {
        id: dialog
    }

    TestCase {
        name: "ModalDialog"
        when: windowShown

        function init() {
            modal.close()
            below.clicks = 0
        }

        function box() { return findChild(dialog, "modal_box") }
        function text() { return findChild(dialog, "modal_text") }
        function bar() { return findChild(dialog, "modal_progress") }

        function test_hidden_at_start_size() {
            compare(dialog.showing, false)
            compare(box().visible, false)
        }

        function test_text_alone_is_centred() {
            modal.showModalMessage("Loading photograph", 100, 40, -1)
            compare(dialog.showing, true)
            compare(box().width, 400)
            compare(box().height, 160)
            compare(box().x, (top.width - 400) / 2)
            compare(text().text, "Loading photograph")
            compare(bar().visible, false)
            fuzzyCompare(text().y + text().height / 2, box().height / 2, 0.5)
            // Also 0: no bar.
            modal.showModalMessage("Loading photograph", 100, 40, 0)
            compare(bar().visible, false)
        }

        function test_half_filled_bar_below_text() {
            modal.showModalMessage("Fitting the body", 100, 40, 50)
            compare(bar().visible, true)
            compare(bar().value, 50)
            compare(bar().width, 300)
            fuzzyCompare(bar().height, 160 / 6, 1e-9)
            // Text, gap of an eighth of the box, bar: centred as a block.
            var block_top = text().y
            var block_bottom = bar().y + bar().height
            fuzzyCompare(bar().y - (text().y + text().height), 20, 1e-9)
            fuzzyCompare(block_top, box().height - block_bottom, 0.5)
            modal.showModalMessage("Fitting the body", 100, 40, 75)
            compare(bar().value, 75)
        }

        function test_close_empties_the_text() {
            modal.showModalMessage("Saving", 100, 40, 10)
            modal.close()
            compare(dialog.showing, false)
            compare(text().text, "")
        }

        function test_swallows_clicks_while_showing() {
            mouseClick(top, 10, 10)
            compare(below.clicks, 1)
            modal.showModalMessage("Saving", 100, 40, -1)
            mouseClick(top, 10, 10)
            mouseClick(top, top.width / 2, top.height / 2)
            compare(below.clicks, 1)
            modal.close()
            mouseClick(top, 10, 10)
            compare(below.clicks, 2)
        }

        function test_recentres_when_resized() {
            modal.showModalMessage("Saving", 50, 20, -1)
            top.width = 600
            compare(box().x, (600 - 200) / 2)
            top.width = 800
        }
    }
}
