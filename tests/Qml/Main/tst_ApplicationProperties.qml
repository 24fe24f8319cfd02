import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"

TestCase {
    name: "ApplicationProperties"

    ApplicationProperties { id: props }

    function test_object_name_and_table() {
        compare(props.objectName, "properties")
        var table = props.properties()
        compare(table["BACKGROUND_COLOR"], "#2d2d2d")
        compare(table["SECTION_COLOR"], "#3d3d3d")
        compare(table["PICTURE_SECTION_IDENTIFIER_COLOR"], "#9e7C9f")
        compare(props.get("PANEL_WIDTH"), 129.12)
        compare(props.get("NAVIGATOR_SECTION_HEIGHT"), 66.0)
        compare(props.get("MOVING_HELP_BELOW_TEXT_SPACE"), 5)
        compare(props.get("NO_SUCH_KEY"), undefined)
    }

    // Every colour of the table is a well-formed "#rrggbb" text.
    function test_colours_are_hex_triples() {
        var table = props.properties()
        var colours = 0
        for (var key in table) {
            if (/COLOR(_BORDER|_HIGHLIT|_DISABLED)?$|_BG$/.test(key)) {
                verify(/^#[0-9a-fA-F]{6}$/.test(table[key]), key + ": " + table[key])
                ++colours
            } else {
                compare(typeof table[key], "number", key)
            }
        }
        compare(colours, 49)
    }

    function test_language_overrides_data() {
        return [
            { tag: "de", code: "de", load_new: 145, slider: 54, panel: 129.12, tips: 160 },
            { tag: "es", code: "es", load_new: 114, slider: 80, panel: 140, tips: 150 },
            { tag: "fr", code: "fr", load_new: 130, slider: 68, panel: 129.12, tips: 160 },
            { tag: "it", code: "it", load_new: 130, slider: 80, panel: 140, tips: 150 },
            { tag: "en", code: "en", load_new: 105, slider: 54, panel: 129.12, tips: 150 },
            { tag: "none", code: "", load_new: 105, slider: 54, panel: 129.12, tips: 150 }
        ]
    }

    function test_language_overrides(data) {
        var table = props.build_table(data.code)
        compare(table["HOME_SCREEN_LOAD_NEW_WIDTH"], data.load_new)
        compare(table["HSPACE_BEFORE_SLIDER"], data.slider)
        compare(table["PANEL_WIDTH"], data.panel)
        compare(table["HOME_SCREEN_TIPS_SECTION_WIDTH"], data.tips)
        // Overrides replace single values only.
        compare(table["BACKGROUND_COLOR"], "#2d2d2d")
        compare(Object.keys(table).length, Object.keys(props.build_table("")).length)
    }
}
