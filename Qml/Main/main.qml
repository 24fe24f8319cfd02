import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Window 2.15
import Qt.labs.settings 1.0
import com.nimbrel.kybody 1.0
import "../Controls"
import "../Dialogs"
import "../HomePage"
import "../Menus"
import "../../JavaScript/FileUtils.js" as FileUtils

ApplicationWindow {
    id: mainWindow
    objectName: "main_window"

    width: 640
    height: 480
    minimumWidth: 400
    minimumHeight: 300
    visible: false
    color: properties.get("BACKGROUND_COLOR")

    property bool force_close: false
    property bool modified: false
    property string filename_string: ""
    property string modified_string: modified ? " *" : ""

    title: "Kelvary Body" + filename_string + modified_string

    property var component_map: ({ "MenuBar": menuBar, "MainUI": mainUI })
    readonly property alias window_settings: settings

    // The window's view of the native state, kept current by the hub.
    readonly property bool plugin_mode: typeof ky_main !== "undefined" && ky_main !== null && ky_main.inqPluginMode()
    property bool home_page_visible: !plugin_mode
    property bool in_session: false
    property bool in_tutorial: false
    property bool processing: false
    property bool can_undo: false
    property bool can_redo: false
    property bool animating: false
    property bool already_edited: false
    readonly property bool markup_open: mainUI.control_column_markup_open
    readonly property bool modal_showing: mainUI.modalDialogShowing

    // Not a property of the settings element: that one would be stored and
    // read back first on the next start, before the values it guards.
    property bool _settings_completed: false
    function settings_ready() { return _settings_completed }

    // The gender question never stays open over the home page.
    onHome_page_visibleChanged: {
        if (home_page_visible) {
            mainUI.close_male_female_dialog()
            mainUI.close_moving_help()
        }
    }

    function show_home_page() { home_page_visible = true }
    function hide_home_page() { home_page_visible = false }

    // Plug-in mode: the picture goes back to the host program, and the
    // window closes only when that worked.
    function return_to_plugin_host() {
        if (!ky_main.savePluginImage())
            return
        force_close = true
        close()
    }

    function open_startup_file() {
        hide_home_page()
        ky_main.loadCommandLineFile()
    }

    // Start-up: the stored visibility, then the start-up file or the home
    // page. An autosave of unsaved work is never deleted unasked: with a
    // start-up file its question comes first (plug-in mode leaves it).
    function initialisation_completed() {
        if (settings.window_visibility === Window.Maximized || settings.window_visibility === Window.FullScreen)
            fit_to_available_screen()
        visibility = settings.window_visibility
        visible = true
        if (ky_main.inqCommandLineFile()) {
            if (!plugin_mode && session.autosave_file_exists()) {
                dialogs.open_autosave_available_dialog(true)
                return
            }
            open_startup_file()
        } else {
            show_home_page()
            if (session.autosave_file_exists())
                dialogs.open_autosave_available_dialog()
        }
    }

    // Before a maximised start: where no window manager honours the state
    // (Xvfb, a kiosk session) the window keeps the size it has, so it takes
    // the screen's available area first, and at least 1024 x 700 where the
    // screen is that large.
    function fit_to_available_screen() {
        // The window's screen (the attached Screen is empty until it shows).
        var on = mainWindow.screen ? mainWindow.screen
                : (Qt.application.screens.length > 0 ? Qt.application.screens[0] : null)
        if (!on || !(on.width > 0 && on.height > 0))
            return
        var free_w = on.desktopAvailableWidth > 0 ? Math.min(on.width, on.desktopAvailableWidth) : on.width
        var free_h = on.desktopAvailableHeight > 0 ? Math.min(on.height, on.desktopAvailableHeight) : on.height
        x = on.virtualX
        y = on.virtualY
        width = Math.max(free_w, Math.min(1024, on.width))
        height = Math.max(free_h, Math.min(700, on.height))
    }

    function update_title_bar_filename(filenameString) {
        filename_string = " - " + FileUtils.strip_file_name(filenameString)
    }

    // A dropped file: the save question first when the open one is modified.
    function file_dropped(filename) {
        if (in_session && session.inq_modified())
            dialogs.maybe_save_dialog_open_known(filename)
        else
            dialogs.open_file(filename)
    }

    // Whether a close may go ahead: unsaved changes ask the quit question
    // first (which closes the window itself when answered).
    function accept_close() {
        if (!force_close && session.inq_modified()) {
            dialogs.maybe_save_before_close_application_dialog_open()
            return false
        }
        session.close()
        return true
    }

    onClosing: close.accepted = accept_close()

    // Moving the window tells the controller; moving or resizing it ends
    // the moving help.
    onXChanged: if (visible) { ky_main.setMainWindowPosition(x, y); mainUI.close_moving_help() }
    onYChanged: if (visible) { ky_main.setMainWindowPosition(x, y); mainUI.close_moving_help() }
    onWidthChanged: if (visible) mainUI.close_moving_help()
    onHeightChanged: if (visible) mainUI.close_moving_help()
    onVisibilityChanged: {
        if (visible && visibility !== Window.Minimized && visibility !== Window.Hidden)
            settings.window_visibility = visibility
    }

    ApplicationProperties {
        id: properties
    }

    KYBodyScaling {
        id: dpi
        qmlScaling: settings.qmlScaling
        screen_limit: Screen.height / (4.0 * properties.get("NAVIGATOR_SECTION_HEIGHT") * pixel_density)
    }

    Settings {
        id: settings
        property int no_times_run: 0
        property real qmlScaling: (Math.min(1.3, Screen.height / (5.0 * properties.get("NAVIGATOR_SECTION_HEIGHT")
                                                                  * dpi.pixel_density)) + 0.6) / 2.0
        property url dialog_path: ""
        property alias window_width: mainWindow.width
        property alias window_height: mainWindow.height
        property alias window_x: mainWindow.x
        property alias window_y: mainWindow.y
        property int window_visibility: Window.Maximized
        property int no_recent_files_image: 0
        property string recent_file_image_0: ""
        property string recent_file_image_1: ""
        property string recent_file_image_2: ""
        property string recent_file_image_3: ""
        property string recent_file_image_4: ""
        property string recent_file_image_5: ""
        property string recent_file_image_6: ""
        property string recent_file_image_7: ""
        property string rf_icon_file_0: ""
        property string rf_icon_file_1: ""
        property string rf_icon_file_2: ""
        property string rf_icon_file_3: ""
        property string rf_icon_file_4: ""
        property string rf_icon_file_5: ""
        property string rf_icon_file_6: ""
        property string rf_icon_file_7: ""
        property bool doneMarkupTutorial: false
        property bool prompted_to_try_tutorial: false
        property bool showHelpWindow: true
        property bool showHomePageGettingStarted: true
        property bool showHomePageRecentFiles: true
        property bool showHomePageLearnMore: true
        property bool showHomePageTips: true
        property int jpeg_quality: 90
        property string feedback_email: ""

        Component.onCompleted: {
            // A stored scale of 0, a negative one, NaN or a huge one would
            // make every size 0 or the window unusable.
            qmlScaling = dpi.clamped_scaling(qmlScaling)
            if (("" + dialog_path) === "" && typeof DOCUMENTS_DIRECTORY !== "undefined")
                dialog_path = DOCUMENTS_DIRECTORY
            // Every object of the window exists by now, completed or not.
            dialogs.set_open_dialog_folders(dialog_path)
            mainWindow._settings_completed = true
        }
        Component.onDestruction: no_times_run = no_times_run + 1
    }

    KYBodyRecentFilesImageModel {
        id: recentFilesModelImage
        store: mainWindow._settings_completed ? settings : null
    }

    menuBar: MenuBar {
        id: menuBar
        property var component_map: ({ "MenuFile": menuFile, "MenuEdit": menuEdit,
                                       "MenuView": menuView, "MenuHelp": menuHelp })
        KYBodyMenuFile { id: menuFile }
        KYBodyMenuEdit { id: menuEdit }
        KYBodyMenuView { id: menuView }
        KYBodyMenuHelp { id: menuHelp }
    }

    // Takes the focus and every key press, so the menu shortcuts work.
    FocusScope {
        id: mainColumn
        anchors.fill: parent
        focus: true
        Keys.onPressed: event.accepted = true

        KYBodyMainUI {
            id: mainUI
            anchors.fill: parent
            root_object: mainWindow
        }

        // While no document is open.
        HomePage {
            id: homePage
            anchors.fill: parent
            visible: mainWindow.home_page_visible
            store: settings
            recent_files: recentFilesModelImage
            shell_dialogs: dialogs
        }
    }

    KYBodyDialogs {
        id: dialogs
        canvasStates: mainUI.canvasStates
    }

    KYBodyFileDragDrop {
        id: dragDrop
        objectName: "drag_drop"
        anchors.fill: parent
        onDropped: mainWindow.file_dropped(filename)
    }

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        function onInitialisationCompleted() { mainWindow.initialisation_completed() }
        function onUpdateTitleBarFilename(filenameString) { mainWindow.update_title_bar_filename(filenameString) }
        function onUpdateTitleBarModified(modified) { mainWindow.modified = modified }
        function onUpdateUndoRedo(can_undo, can_redo) {
            mainWindow.can_undo = can_undo
            mainWindow.can_redo = can_redo
        }
        function onProjectOpenedOrClosed() {
            mainWindow.in_session = session.inq_file_is_open()
            mainWindow.in_tutorial = session.using_tutorial()
        }
        function onSessionStarted() { mainWindow.in_tutorial = session.using_tutorial() }
        function onSetAnimating(selected_from_core) { mainWindow.animating = selected_from_core }
        function onSetAlreadyEditedFlag(already_edited_flag) { mainWindow.already_edited = already_edited_flag }
        function onShowHomePage() { mainWindow.show_home_page() }
        function onResetQMLAfterProjectClose() { mainWindow.already_edited = false }
    }

    Connections {
        target: typeof progress !== "undefined" ? progress : null
        function onProcessing_changed() { mainWindow.processing = progress.inq_processing() }
    }
}
