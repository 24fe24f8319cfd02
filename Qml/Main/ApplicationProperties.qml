import QtQuick 2.15

// The interface's table of named constants: colours, font heights and
// sizes (in scaled units, see KYBodyScaling). Built on the first get() from
// the defaults, with the interface language's overrides applied over them.
// Native code copies the whole table once through properties().
QtObject {
    id: root
    objectName: "properties"

    // The interface font (DejaVu Sans stands for the design's Verdana).
    readonly property string font_family: "DejaVu Sans"

    // The built table, kept in a plain script object: building it on the
    // first get() inside a binding must not notify that binding again.
    readonly property var _cache: ({ table: null })

    function _defaults() {
        return {
            // Colours
            "BACKGROUND_COLOR": "#2d2d2d",
            "SECTION_COLOR": "#3d3d3d",
            "MARKUP_SECTION_IDENTIFIER_COLOR": "#699797",
            "SHAPE_SECTION_IDENTIFIER_COLOR": "#c5966a",
            "FACE_SECTION_IDENTIFIER_COLOR": "#905665",
            "SKIN_SECTION_IDENTIFIER_COLOR": "#63796b",
            "CONSTRAINTS_SECTION_IDENTIFIER_COLOR": "#8c5119",
            "PICTURE_SECTION_IDENTIFIER_COLOR": "#9e7C9f",
            "TOAST_COLOR": "#c5966a",
            "PROGRESS_BACKGROUND_COLOR": "#2d2d2d",
            "PROGRESS_BACKGROUND_COLOR_BORDER": "#2d2d2d",
            "PROGRESS_PROGRESS_COLOR": "#DC8416",
            "PROGRESS_PROGRESS_COLOR_BORDER": "#2d2d2d",
            "NAVIGATOR_SLIDER_COLOR": "#aeaeae",
            "SECTION_HEADER_TEXT_COLOR": "#afafaf",
            "SECTION_HEADER_TEXT_COLOR_HIGHLIT": "#dfdfdf",
            "SLIDER_TEXT_COLOR": "#afafaf",
            "SLIDER_TEXT_COLOR_DISABLED": "#5f5f5f",
            "SLIDER_TEXT_COLOR_HIGHLIT": "#dfdfdf",
            "TOAST_TEXT_COLOR": "#afafaf",
            "FLIP_TO_BEFORE_TEXT_COLOR": "#2d2d2d",
            "SCROLL_BAR_COLOR": "#afafaf",
            "MENU_TEXT_COLOR": "#afafaf",
            "MENU_BAR_COLOR": "#2d2d2d",
            "CANVAS_BORDER_COLOR": "#2d2d2d",
            "LEFT_UPPER_ARM_COLOR": "#e88815",
            "LEFT_LOWER_ARM_COLOR": "#e8c558",
            "RIGHT_UPPER_ARM_COLOR": "#1c8e04",
            "RIGHT_LOWER_ARM_COLOR": "#7fe25a",
            "LEFT_UPPER_LEG_COLOR": "#d84c99",
            "LEFT_LOWER_LEG_COLOR": "#e77bdb",
            "RIGHT_UPPER_LEG_COLOR": "#1585ca",
            "RIGHT_LOWER_LEG_COLOR": "#5bd1ec",
            "HOME_SCREEN_TEXT_COLOR": "#afafaf",
            "HOME_SCREEN_DARK_TEXT_COLOR": "#2d2d2d",
            "HOME_SCREEN_DARKEST_BG": "#2d2d2d",
            "HOME_SCREEN_LIGHTEST_BG": "#3d3d3d",
            "HOME_SCREEN_HIGHLIGHT_COLOR": "#dc8416",
            "HELP_PANEL_TEXT_COLOR": "#afafaf",
            "HELP_PANEL_HEADER_TEXT_COLOR": "#afafaf",
            "HELP_PANEL_HEADER_TEXT_COLOR_HIGHLIT": "#dfdfdf",
            "HELP_PANEL_COLOR": "#3d3d3d",
            "MOVING_HELP_BACKGROUND_COLOR": "#7C8BC1",
            "MOVING_HELP_TEXT_COLOR": "#dfdfdf",
            "MOVING_HELP_TEXT_COLOR_HIGHLIT": "#afafaf",
            "MOVING_HELP_BULLET_OUTSIDE_COLOR": "#dfdfdf",
            "MOVING_HELP_BULLET_INSIDE_COLOR": "#dfdfdf",
            "MODAL_COLOR": "#3d3d3d",
            "MODAL_TEXT_COLOR": "#afafaf",
            // Home page
            "HOME_SCREEN_LEFT_OFFSET": 8.0,
            "HOME_SCREEN_TOP_OFFSET": 5.0,
            "HOME_SCREEN_LOGO_HEIGHT": 15.0,
            "HOME_SCREEN_RECENT_HEIGHT": 70.0,
            "HOME_SCREEN_SECTION_GAP": 2.0,
            "HOME_SCREEN_SLIDER_WIDTH": 40.0,
            "HOME_SCREEN_SLIDER_TOP_OFFSET": 10.0,
            "HOME_SCREEN_HSPACE_ARROW_TITLE": 3.0,
            "HOME_SCREEN_ITEM_WIDTH": 37.0,
            "HOME_SCREEN_ITEM_VSPACE": 10.0,
            "HOME_SCREEN_ARROW_WIDTH": 12.5,
            "HOME_SCREEN_HSPACE_BEFORE_TEXT": 8.23,
            "HOME_SCREEN_LOAD_NEW_WIDTH_LITE": 170,
            "HOME_SCREEN_LOAD_NEW_WIDTH": 105,
            "HOME_SCREEN_TIPS_SECTION_WIDTH": 150,
            // Font heights
            "SECTION_HEADER_FONT_HEIGHT": 6.29,
            "SLIDER_VALUE_FONT_HEIGHT": 3.0,
            "SLIDER_TEXT_HEIGHT": 4.18,
            "BUTTON_TEXT_HEIGHT": 4.18,
            "HOME_SCREEN_TITLE_TEXT_SIZE": 6.29,
            "HOME_SCREEN_VIDEO_TITLE_TEXT_SIZE": 10.29,
            "HOME_SCREEN_TEXT_SIZE": 4.18,
            "HELP_PANEL_TEXT_HEIGHT": 4.18,
            "HELP_PANEL_TUTORIAL_TEXT_HEIGHT": 5,
            "HELP_PANEL_TITLE_TEXT_HEIGHT": 5.35,
            "MOVING_HELP_TITLE_TEXT_SIZE": 4.29,
            "MOVING_HELP_TEXT_SIZE": 4.18,
            "TOAST_TEXT_HEIGHT": 4.18,
            "MODAL_TEXT_HEIGHT": 4.18,
            "IMAGE_LABEL_TEXT_HEIGHT": 4.18,
            // Geometry
            "SLIDER_TEXT_WIDTH": 30.0,
            "PANEL_WIDTH": 129.12,
            "SECTION_HEIGHT": 12.35,
            "SECTION_GAP_HEIGHT": 0.71,
            "SECTION_IDENTIFIER_WIDTH": 1.411,
            "PERSON_ICON_HSPACING": 2.411,
            "HSPACE_BEFORE_TEXT1": 5.23,
            "VSPACE_BEFORE_TEXT1": 3.88,
            "HSPACE_TO_ARROW": 2.88,
            "HSPACE_BETWEEN_HELP_AND_RHS": 10.23,
            "HSPACE_BETWEEN_ON_OFF_AND_HELP": 7.0,
            "SLIDER_HEIGHT": 10.0,
            "CONTROL_HEADER_HEIGHT": 10.0,
            "MARKUP_PANEL_BETWEEN_SECTIONS_HEIGHT": 1.0,
            "BRUSH_HEIGHT": 10.0,
            "BRUSH_WIDTH": 10.0,
            "HSPACE_BETWEEN_SLIDER_AND_RHS": 7.23,
            "HSPACE_BEFORE_SLIDER_TEXT": 10.23,
            "HSPACE_BEFORE_SLIDER": 54.0,
            "VSPACE_BEFORE_CONTROLS": 2.0,
            "VSPACE_AFTER_CONTROLS": 5.0,
            "VSPACE_BEFORE_TOOLS": 3.0,
            "SLIDER_HANDLE_SIZE": 4.0,
            "SLIDER_VALUE_BUBBLE_HEIGHT": 5.5,
            "SLIDER_LEVEL_OFFSET": 2.0,
            "TOAST_SIDE_PADDING": 3,
            "TOAST_WIDTH_EXPANDED": 7.5,
            "TOAST_WIDTH_SMALL": 1.5,
            "SCROLL_BAR_WIDTH": 4.0,
            "TOOLBAR_VERTICAL_SPACER": 1.5,
            "TOOLBAR_HORIZONTAL_SPACER": 2.0,
            "TOOLBAR_ICON_HEIGHT": 10.0,
            "CHECKBOX_WIDTH": 4.0,
            "MARKUP_CHECKBOX_WIDTH": 4.0,
            "MARKUP_COLORBOX_WIDTH": 8.0,
            "CANVAS_BORDER_WIDTH": 6.0,
            "HELP_ICON_HEIGHT": 5.0,
            "ON_OFF_ICON_HEIGHT": 5.0,
            "ON_OFF_SUB_ICON_HEIGHT": 4.0,
            "NAVIGATOR_MAX_HEIGHT": 50.0,
            "NAVIGATOR_SECTION_HEIGHT": 66.0,
            "NAVIGATOR_BORDER_LEFT": 5,
            "NAVIGATOR_BORDER_RIGHT": 15,
            "NAVIGATOR_SLIDER_VOFFSET_ABOVE": 6,
            "NAVIGATOR_ICON1_VOFFSET": 0,
            "NAVIGATOR_ICON2_VOFFSET": 10,
            "NAVIGATOR_ICON3_VOFFSET": 20,
            "NAVIGATOR_ICONS_H_OFFSET": 5,
            "NAVIGATOR_ICON_WIDTH": 8,
            "HSPACE_FROM_NEXT_BUTTON_TO_RHS": 5,
            "VSPACE_FROM_NEXT_BUTTON_TO_BOTTOM": 5,
            "HSPACE_FROM_LHS_TO_PREV_BUTTON": 5,
            "HSPACE_BETWEEN_ADD_AND_NEXT_BUTTONS": 5,
            // Help panel and moving help
            "HELP_PANEL_TITLE_HEIGHT": 12.35,
            "HELP_PANEL_WIDTH": 100.00,
            "HELP_PANEL_HEADER_FONT_HEIGHT": 4.29,
            "HELP_PANEL_BEFORE_TOP_TEXT_VSPACE": 3.0,
            "HELP_PANEL_AFTER_TOP_TEXT_VSPACE": 5.0,
            "HELP_PANEL_HSPACE_BEFORE": 5.0,
            "HELP_PANEL_BEFORE_BOTTOM_TEXT_VSPACE": 5.0,
            "HELP_PANEL_AFTER_BOTTOM_TEXT_VSPACE": 5.0,
            "HELP_PANEL_BETWEEN_SECTIONS_HEIGHT": 1.0,
            "HELP_PANEL_TEXT_INSET": 5.0,
            "HELP_PANEL_IMAGE_Y": 35.0,
            "HELP_PANEL_SECTION_HEIGHT": 12.35,
            "MOVING_HELP_HORZ_MARGIN": 5.0,
            "MOVING_HELP_WIDTH": 105.0,
            "MOVING_HELP_TOP_MARGIN": 5.0,
            "MOVING_HELP_VSPACE_BEFORE_TEXT": 15.0,
            "MOVING_HELP_VSPACE_BEFORE_BULLET": 75.0,
            "MOVING_HELP_BOTTOM_MARGIN": 5.0,
            "MOVING_HELP_NEXT_PREV_SIZE": 3.38,
            "MOVING_HELP_BULLET_RADIUS": 2,
            "MOVING_HELP_CLOSE_OFFSET": 3.0,
            "MOVING_HELP_TEXT_HEIGHT_MIN": 30,
            "MOVING_HELP_VSPACE_UNDER_TEXT": 5,
            "MOVING_HELP_BELOW_TEXT_SPACE": 5
        }
    }

    // Per-language replacements of single values.
    function _overrides(language_code) {
        var all = {
            "de": { "HOME_SCREEN_LOAD_NEW_WIDTH": 145, "HSPACE_BEFORE_SLIDER": 54,
                    "HOME_SCREEN_TIPS_SECTION_WIDTH": 160 },
            "es": { "HOME_SCREEN_LOAD_NEW_WIDTH": 114, "HSPACE_BEFORE_SLIDER": 80,
                    "PANEL_WIDTH": 140 },
            "fr": { "HOME_SCREEN_LOAD_NEW_WIDTH": 130, "HSPACE_BEFORE_SLIDER": 68,
                    "HOME_SCREEN_TIPS_SECTION_WIDTH": 160 },
            "it": { "HOME_SCREEN_LOAD_NEW_WIDTH": 130, "HSPACE_BEFORE_SLIDER": 80,
                    "PANEL_WIDTH": 140 }
        }
        return all.hasOwnProperty(language_code) ? all[language_code] : {}
    }

    function _language_code() {
        if (typeof language_manager === "undefined" || language_manager === null)
            return ""
        return "" + language_manager.inq_language_code()
    }

    // The defaults with the given language's overrides over them.
    function build_table(language_code) {
        var table = _defaults()
        var overrides = _overrides(language_code)
        for (var key in overrides) {
            console.assert(table.hasOwnProperty(key), "Override is not a valid property: " + key)
            if (table.hasOwnProperty(key))
                table[key] = overrides[key]
        }
        return table
    }

    function _ensure_table() {
        if (_cache.table === null)
            _cache.table = build_table(_language_code())
        return _cache.table
    }

    // The value of a key; undefined for an unknown key.
    function get(key) {
        return _ensure_table()[key]
    }

    // The whole table.
    function properties() {
        return _ensure_table()
    }
}
