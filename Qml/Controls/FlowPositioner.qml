import QtQuick 2.15

// Lays its children out left to right, top to bottom, in cells of
// cellWidth × cellHeight; children of zero width take no cell.
Item {
    id: root

    property real cellWidth: 100
    property real cellHeight: 100
    property real horizontalSpacing: 5
    property real verticalSpacing: 5

    // The width of every laid-out child in one row.
    implicitWidth: _one_row_width
    property real _one_row_width: 0
    property real _children_width: 0

    function _children_total_width() {
        var total = 0
        for (var i = 0; i < children.length; ++i)
            total += children[i].width
        return total
    }

    function updateLayout() {
        var x = 0
        var y = 0
        var in_row = 0
        var placed = 0
        var one_row = 0
        for (var i = 0; i < children.length; ++i) {
            var child = children[i]
            if (child.width === 0)
                continue
            if (in_row > 0 && x + cellWidth > width) {
                x = 0
                y += cellHeight + verticalSpacing
                in_row = 0
            }
            child.x = x
            child.y = y
            x += cellWidth + horizontalSpacing
            one_row += (placed > 0 ? horizontalSpacing : 0) + cellWidth
            ++in_row
            ++placed
        }
        _one_row_width = one_row
        height = placed > 0 ? y + cellHeight : 0
    }

    function _check_children_width() {
        var total = _children_total_width()
        if (total !== _children_width) {
            _children_width = total
            updateLayout()
        }
    }

    onWidthChanged: updateLayout()
    onHorizontalSpacingChanged: updateLayout()
    onVerticalSpacingChanged: updateLayout()
    onCellWidthChanged: updateLayout()
    onCellHeightChanged: updateLayout()
    // Children resized after creation: each child's width is watched.
    property var _watched: []
    onChildrenChanged: {
        for (var i = 0; i < children.length; ++i) {
            if (_watched.indexOf(children[i]) < 0) {
                _watched.push(children[i])
                children[i].widthChanged.connect(_check_children_width)
            }
        }
        _check_children_width()
    }
    Component.onCompleted: { _children_width = _children_total_width(); updateLayout() }
}
