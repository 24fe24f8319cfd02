import QtQuick 2.15

// Shows one child at a time; next() and previous() slide the current child
// out and its neighbour (cyclically) in.
Item {
    id: root
    clip: true

    property int initialChildIndex: 0
    // The last child is a repeater, not a page.
    property bool skipLastChild: false
    property int animationDuration: 1000

    property int activeIndex: -1
    property Item activeItem: null

    readonly property int _page_count: Math.max(0, children.length - (skipLastChild ? 1 : 0))

    function isAnimating(item) {
        return (outAnimation.running && outAnimation.target === item)
            || (inAnimation.running && inAnimation.target === item)
    }

    function _page(i) {
        return children[i]
    }

    function _show_only(i) {
        for (var k = 0; k < _page_count; ++k) {
            var page = _page(k)
            page.x = 0
            page.visible = (k === i)
        }
        activeIndex = i
        activeItem = i >= 0 && i < _page_count ? _page(i) : null
    }

    function setIndex(i) {
        outAnimation.stop()
        inAnimation.stop()
        if (i < 0 || i >= _page_count)
            return
        _show_only(i)
    }

    function _slide(to_index, from_right) {
        if (outAnimation.running || inAnimation.running || _page_count < 2 || activeIndex < 0)
            return
        var current = _page(activeIndex)
        var incoming = _page(to_index)
        incoming.x = from_right ? width : -width
        incoming.visible = true
        outAnimation.target = current
        outAnimation.to = from_right ? -width : width
        inAnimation.target = incoming
        inAnimation.to = 0
        inAnimation.incoming_index = to_index
        outAnimation.start()
        inAnimation.start()
    }

    function next() {
        _slide((activeIndex + 1) % _page_count, true)
    }

    function previous() {
        _slide(activeIndex > 0 ? activeIndex - 1 : _page_count - 1, false)
    }

    NumberAnimation {
        id: outAnimation
        property: "x"
        duration: root.animationDuration
        easing.type: Easing.InOutQuad
    }

    NumberAnimation {
        id: inAnimation
        property int incoming_index: -1
        property: "x"
        duration: root.animationDuration
        easing.type: Easing.InOutQuad
        onStopped: {
            if (incoming_index < 0)
                return
            var i = incoming_index
            incoming_index = -1
            root._show_only(i)
        }
    }

    Component.onCompleted: setIndex(Math.min(initialChildIndex, _page_count - 1))
}
