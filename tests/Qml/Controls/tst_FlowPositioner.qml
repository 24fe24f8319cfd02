import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Controls"

Item {
    width: 400
    height: 400

    FlowPositioner {
        id: flow
        width: 230
        cellWidth: 100
        cellHeight: 50
        horizontalSpacing: 10
        verticalSpacing: 5
        Rectangle { id: a; width: 100; height: 50 }
        Rectangle { id: b; width: 100; height: 50 }
        Rectangle { id: hidden; width: 0; height: 50 }
        Rectangle { id: c; width: 100; height: 50 }
    }

    TestCase {
        name: "FlowPositioner"
        when: windowShown

        function init() {
            hidden.width = 0
            flow.width = 230
            flow.horizontalSpacing = 10
            flow.updateLayout()
        }

        function test_rows_and_skipped_children() {
            compare(a.x, 0); compare(a.y, 0)
            compare(b.x, 110); compare(b.y, 0)
            // The zero-width child takes no cell.
            compare(c.x, 0); compare(c.y, 55)
            compare(flow.height, 105)
            compare(flow.implicitWidth, 320)
        }

        function test_narrower_than_a_cell_places_one_per_row() {
            flow.width = 40
            compare(a.x, 0); compare(a.y, 0)
            compare(b.x, 0); compare(b.y, 55)
            compare(c.x, 0); compare(c.y, 110)
            compare(flow.height, 160)
        }

        function test_relayout_on_spacing_and_child_width() {
            flow.width = 400
            compare(c.x, 220); compare(c.y, 0)
            flow.horizontalSpacing = 60
            compare(b.x, 160)
            compare(c.x, 0); compare(c.y, 55)
            flow.horizontalSpacing = 10
            hidden.width = 100
            compare(hidden.x, 220)
            compare(c.x, 0); compare(c.y, 55)
        }
    }
}
