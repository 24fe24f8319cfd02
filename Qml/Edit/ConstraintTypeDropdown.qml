import QtQuick 2.15
import "../Controls"
import "../../JavaScript/ImageUtils.js" as ImageUtils

// The choice of the selected patches' constraint type. With a single
// configured type (the application's case) it hides itself and does
// nothing more. Otherwise it lists the types with their names and colours,
// shows "<no selection>" (disabled) or "various" for a selection without a
// single type, and sends a choice to the controller.
KYBodyComboBoxWithImages {
    id: root

    property var cwi: typeof constrained_warping_interface !== "undefined" ? constrained_warping_interface : null
    property bool single_type: true
    readonly property string none_text: "<" + qsTr("no selection") + ">"
    readonly property string various_text: qsTr("various")

    combobox_text: qsTr("area type")
    show_image_when_closed: true
    use_colour_blocks_as_images: true
    currentIndex: 0
    model: ListModel { id: entries }

    function _index_of(key, value) {
        for (var i = 0; i < entries.count; ++i)
            if (entries.get(i)[key] === value)
                return i
        return -1
    }

    function _remove(text) {
        var i = _index_of("text", text)
        if (i >= 0)
            entries.remove(i)
    }

    function _insert_first(text, image, colour) {
        if (_index_of("text", text) < 0)
            entries.insert(0, { text: text, constraint_type: "", item_color: colour,
                                img_url: ImageUtils.image_path(image) })
        currentIndex = 0
    }

    // 'none', 'various' or the one type of the selected regions.
    function selection_type() {
        if (!cwi)
            return "none"
        var selected = cwi.inq_selected_region_indices()
        if (selected.length === 0)
            return "none"
        var type = ""
        for (var k = 0; k < selected.length; ++k) {
            var region = cwi.inq_region(selected[k])
            var t = region ? region.inq_constraint_type() : ""
            if (k === 0)
                type = t
            else if (t !== type)
                return "various"
        }
        return type
    }

    function update_from_selection() {
        if (single_type)
            return
        var type = selection_type()
        if (type === "none") {
            _insert_first(none_text, "WarpControls/none_selected.svg", "#444")
            disabled = true
            return
        }
        _remove(none_text)
        disabled = false
        if (type === "various") {
            _insert_first(various_text, "WarpControls/type1.svg", "#aaa")
            return
        }
        _remove(various_text)
        var i = _index_of("constraint_type", type)
        if (i >= 0)
            currentIndex = i
    }

    onActivated: {
        var entry = entries.get(index)
        if (cwi && entry && entry.constraint_type !== "")
            cwi.set_selection_constraint_type(entry.constraint_type)
    }

    Connections {
        target: root.cwi
        ignoreUnknownSignals: true
        function onConstraint_selected_count_changed() { root.update_from_selection() }
    }

    Component.onCompleted: {
        var types = cwi ? cwi.inq_constraint_types() : []
        single_type = types.length <= 1
        if (single_type) {
            visible = false
            return
        }
        var names = cwi.inq_constraint_names()
        var colours = cwi.inq_constraint_colors()
        for (var i = 0; i < types.length; ++i)
            entries.append({ text: i < names.length ? names[i] : types[i], constraint_type: types[i],
                             item_color: i < colours.length ? colours[i] : "#aaa",
                             img_url: ImageUtils.image_path("WarpControls/constraint_" + types[i] + ".svg") })
        currentIndex = 0
    }
}
